// Writes a key script as a game reads its keys: the runner's format, one
// line "TIME TOKEN..." per moment and "TIME end" where the game was left,
// so that `gobbla-headless --keys` and `gobbla --replay` play it back.
//
// Each line goes out whole in one write, straight to the system
// (host/script/line_file.h): a program ended by a signal at any moment
// leaves every line written so far and never half of one. A line that
// cannot be written (a full disk, a file size limit, a pipe whose reader has
// gone) stops the recording there, with every whole line kept; the game goes
// on.
//
// The same lines may be kept in memory too, with or without a file: the
// player's own copy of the game (the best game's recording), bounded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/script/line_file.h"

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
    // A file opened and never begun goes as it came: one that open() made
    // is removed again.
    ~KeyScriptWriter();
    KeyScriptWriter(const KeyScriptWriter&) = delete;
    KeyScriptWriter& operator=(const KeyScriptWriter&) = delete;

    // Called by the program before the terminal is touched;
    // opens the file at path without changing it (a file standard input,
    // output or error uses is refused), so that a game that cannot start
    // leaves it as it was. Returns an empty string, or why the file cannot
    // be written.
    std::string open(const std::string& path);

    // Called before begin(), with or without open(); keeps every line in
    // memory as well, up to most bytes in all. A script that would grow
    // past that is dropped whole (outgrew()); the file, if any, goes on.
    void keepInMemory(std::size_t most);

    // Called once the game is sure to start;
    // empties the file and writes header, the script's first line. False
    // when that fails: the recording stops before its first key (memory's
    // copy begins all the same).
    bool begin(std::string_view header);

    // Called for each moment the game reads keys;
    // appends one line. False once a line has failed.
    bool write(std::uint64_t time, std::span<const unsigned char> bytes);

    // Called once, where the game was left (game time);
    // appends the end mark and closes the file. False once a line of the
    // file has failed (a writer without a file has none to fail).
    bool end(std::uint64_t time);

    // Once end() wrote the end mark: the whole script as memory kept it;
    // else (none kept, not ended, or outgrown) nothing.
    const std::string* kept() const { return memoryEnded_ && !outgrew_ ? &memory_ : nullptr; }
    // The script kept in memory would have grown past its bound.
    bool outgrew() const { return outgrew_; }

    // Once a line has failed: the game time of that line (where the
    // recording stops) and why it failed.
    bool failed() const { return stoppedAt_.has_value(); }
    std::optional<std::uint64_t> stoppedAt() const { return stoppedAt_; }
    const std::string& failure() const { return failure_; }

    void close();

private:
    bool put(std::uint64_t time, std::string_view line);

    LineFile file_;
    bool begun_ = false;
    bool toFile_ = false;  // a file was open when the script began
    // The copy in memory: asked for (keepInMemory), its bound, the text.
    bool inMemory_ = false;
    std::size_t most_ = 0;
    std::string memory_;
    bool outgrew_ = false;
    bool memoryEnded_ = false;
    std::optional<std::uint64_t> stoppedAt_;
    std::string failure_;
};

}  // namespace host::script
