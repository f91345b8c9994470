// `gobbla --record FILE` and `gobbla --replay FILE`: the options, and what
// they need made ready before the terminal is touched (the recording's file
// open, the replay's script read and checked). Kept apart from the other
// options so that each reads alone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/host.h"

namespace programs::gobbla {

struct DemoOptions {
    std::optional<std::string> record;  // --record FILE
    std::optional<std::string> replay;  // --replay FILE
};

// Called by main with its arguments after the program name;
// takes --record FILE and --replay FILE (or --record=FILE...) out of args,
// leaving the rest for the other options. Returns an empty string, or the
// message for a bad use (a missing file name, both at once).
std::string takeDemoOptions(std::vector<std::string>& args, DemoOptions& demo);

// Called by main first of all, before any file is opened;
// opens /dev/null on whichever of the descriptors 0 to 2 is closed, so that
// no file opened later (the recording above all) takes a standard stream's
// number and receives what the program says there.
void keepStandardDescriptors();

class Demo {
public:
    Demo();
    ~Demo();

    // Called by main first of all, terminal or not;
    // reads and checks the replay's script. Returns an empty string, or the
    // runner's message for a script it would refuse.
    std::string readReplay(const DemoOptions& options);

    // Called by main once standard input and output are known to be a
    // terminal, before it is touched;
    // opens the recording's file without changing it. Returns an empty
    // string, or why not.
    std::string openRecording(const DemoOptions& options);

    // Called by main once the terminal is taken over;
    // begins the recording (the file emptied, its first line written), and
    // returns the host to put in front of inner, or nothing when neither
    // option was given. atEnd is called where a replay ends (its end mark,
    // or its keys used up while the game waits for one more); the replay
    // then shows the last screen until a key or Ctrl-C.
    device::Host* front(device::Host& inner, std::function<void()> atEnd);

    // Called by main in place of the entry point;
    // runs entry and returns its result, or 0 when a replay was left at its
    // end by a key.
    int play(int (*entry)());

    // Called by main once the game has been left, right after the terminal
    // is given back: at the end of the game and on the way out after
    // Ctrl-C, SIGTERM or a hang-up alike (the terminal host's after-finish
    // function); ends the recording with its end mark where the game was
    // left. Returns an empty string, or the line that says where the
    // recording stops and why (a line could not be written: a full disk, a
    // file size limit, a pipe whose reader has gone). Only the first call
    // does anything.
    std::string finish();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The line a replay shows where the recording ends.
inline constexpr const char* kEndOfRecording = "End of the recording: any key leaves";

}  // namespace programs::gobbla
