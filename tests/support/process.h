// Scratch folders and programs run to their end, for every test that starts
// a process of its own (gobbla-headless, tmux, the jingle player) or needs
// files of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace support {

// A folder of the test's own under the system's temporary folder, made
// fresh ("gobbla-TAG-XXXXXX") and removed with all it holds when the object
// goes. Throws std::runtime_error when it cannot be made.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag = "test");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // The content of file name, or nothing when it cannot be read.
    std::optional<std::string> read(const std::string& name) const;
    void write(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

// The whole content of a file; "" when it cannot be read.
std::string readFile(const std::string& path);

struct ProgramIo {
    std::string input;                // standard input
    std::vector<std::string> env;     // over this environment: "NAME=VALUE" sets, "NAME" unsets
    bool quiet = false;               // output and errors go nowhere, unread: for a program that
                                      // leaves a daemon behind (the tmux server)
    std::uint64_t maxOutputBytes = 0;  // if not 0, the most an output may hold: past it the
                                       // program is stopped (SIGXFSZ)
};

struct ProgramRun {
    int status = -1;  // exit status; 128 + N if signal N ended it; -1 if it did not start
    std::string out, err;
};

// Runs argv (no shell; a name without '/' is looked up on PATH) to its end.
ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramIo& io = {});

}  // namespace support
