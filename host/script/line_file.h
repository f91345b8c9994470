// The file a recording goes to, written a whole line at a time: the writer's
// few system calls, one file a system (line_file_posix.cpp,
// line_file_windows.cpp), and what they share (line_file.cpp). A line goes out in one write, straight to the
// system, so a program ended at any moment leaves every line written so far;
// a write that fails (a full disk, a file size limit, a pipe whose reader
// has gone) takes back whatever part of its line it wrote, where the file
// lets it (a regular file), and never ends the program by a signal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host::script {

class LineFile {
public:
    LineFile() = default;
    ~LineFile() { close(false); }
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;

    // Opens the file at path for writing, changing nothing in it yet (it is
    // made empty when missing). Refuses a terminal, a FIFO nobody reads,
    // and a file, pipe or socket that standard input, output or error
    // already uses. Returns an empty string, or why not.
    std::string open(const std::string& path);

    // Empties the file (where it can be emptied: a regular file). Returns an
    // empty string, or why not.
    std::string empty();

    // Writes line whole, or nothing of it. A pipe whose reader leaves it
    // full is waited for a bounded time only (half a second, less when a
    // signal comes). Returns an empty string, or why it could not be
    // written.
    std::string append(std::string_view line);

    bool isOpen() const { return fd_ >= 0; }

    // Closes the file; with removeIfMade, removes it when open() made it.
    void close(bool removeIfMade);

private:
    // Called by each system's open once its file is open and allowed (the
    // shared tail, line_file.cpp); keeps what the other calls need and
    // returns open's answer, an empty string.
    std::string opened(int fd, bool regular, bool made, const std::string& path);

    int fd_ = -1;
    bool regular_ = false;   // a regular file: a part line can be taken back
    bool made_ = false;      // open() made the file
    std::string path_;
    std::uint64_t whole_ = 0;  // the bytes of whole lines in the file
};

}  // namespace host::script
