// Writes a key script as a game reads its keys: the runner's format, one
// line "TIME TOKEN..." per moment, so that `gobbla-headless --keys` and
// `gobbla --replay` play it back.
//
// Each line goes out whole in one write(2), straight to the kernel: a
// program ended by a signal at any moment leaves every line written so far
// and never half of one.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace host::script {

// Called by the writer, and by anything else that wants a script line;
// returns "TIME TOKEN...\n": the runner's names where the bytes are exactly
// a named key (224 then 72, 80, 75 or 77 as up, down, left, right; 13, 27
// and 32 as enter, esc and space), decimal bytes otherwise.
std::string keyScriptLine(std::uint64_t time, std::span<const unsigned char> bytes);

// Returns the script's first line: a comment naming the program, its
// version, and how to play the script back.
std::string keyScriptHeader(std::string_view program, std::string_view version);

class KeyScriptWriter {
public:
    KeyScriptWriter() = default;
    ~KeyScriptWriter();
    KeyScriptWriter(const KeyScriptWriter&) = delete;
    KeyScriptWriter& operator=(const KeyScriptWriter&) = delete;

    // Called by the program before the game runs;
    // creates (or empties) the file at path and writes the header line.
    // Returns an empty string, or why the file cannot be written.
    std::string open(const std::string& path, std::string_view header);

    // Called for each moment the game reads keys;
    // appends one line. False once a write has failed (the disk is full,
    // say): the recording then stops, the game goes on.
    bool write(std::uint64_t time, std::span<const unsigned char> bytes);

    bool failed() const { return failed_; }
    void close();

private:
    bool writeWhole(std::string_view line);

    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace host::script
