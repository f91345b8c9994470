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
    // creates the recording's file. Returns an empty string, or why not.
    std::string openRecording(const DemoOptions& options);

    // Called by main once the terminal is taken over;
    // returns the host to put in front of inner, or nothing when neither
    // option was given. atEnd is called when a replay's keys are used up
    // and the game waits for one more.
    device::Host* front(device::Host& inner, std::function<void()> atEnd);

    // Called by main when the game has ended;
    // true when a line of the recording could not be written (a full disk):
    // the recording stops there, the game goes on.
    bool recordingFailed() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The line a replay shows once its keys are used up.
inline constexpr const char* kEndOfRecording = "End of the recording: press Ctrl-C to leave";

}  // namespace programs::gobbla
