// `--record FILE` and `--replay FILE` (and the web page's replay): what they
// need made ready before the console is touched (the recording's file open,
// the replay's script read and checked), the host each puts in front of the
// platform's, and the recording's end. The game played is recorded in
// memory as well when the player asks (keepGame): the same lines, by the
// same recording host, with or without --record's file.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "device/host.h"

namespace host::demo {
class ReplayHost;
}
namespace host::script {
class ScriptedKeys;
}

namespace programs::player {

class Demo {
public:
    Demo();
    ~Demo();

    // Called by the player first of all, console or not;
    // reads and checks the replay's script in file. Returns an empty
    // string, or the runner's message for a script it would refuse;
    // warning is set when the script's last line was cut short.
    std::string readReplay(const std::string& file, std::string& warning);

    // Called by the player for a replay whose keys are at hand (the web
    // page's, from its address).
    void replay(host::script::ScriptedKeys keys);

    // Called by the player once standard input and output are known to be
    // the console's, before it is touched;
    // opens the recording's file without changing it. Returns an empty
    // string, or why not.
    std::string openRecording(const std::string& file);

    // Called by the player before front() for a game whose score is kept;
    // records the game in memory too, up to most bytes (then none).
    void keepGame(std::size_t most);

    // Called by the player once finish() has ended the recording; the game's
    // whole recording in memory, a key script with its end mark, or nothing
    // (none kept, or it outgrew its bound: gameOutgrew()).
    const std::string* game() const;
    bool gameOutgrew() const;

    // Called by the player once the console is taken over;
    // begins the recording (the file emptied, its first line written), and
    // returns the host to put in front of inner, or nothing when there is
    // neither a recording nor a replay (nor a game kept in memory). atEnd is called where a replay ends
    // (its end mark, or its keys used up while the game waits for one
    // more); the replay then shows the last screen until a key or Ctrl-C.
    device::Host* front(device::Host& inner, std::function<void()> atEnd);

    // The replay's host, once front() made it; else nothing.
    host::demo::ReplayHost* replayHost() const;

    // Called by the player in place of the entry point;
    // runs entry and returns its result, or 0 when a replay was left at its
    // end by a key.
    int play(int (*entry)());

    // Called by the player once the game has been left, right after the
    // console is given back: at the end of the game and on the way out
    // after Ctrl-C, SIGTERM or a hang-up alike; ends the recording with its
    // end mark where the game was left. Returns an empty string, or the
    // line that says where the recording stops and why (a line could not be
    // written: a full disk, a file size limit, a pipe whose reader has
    // gone). Only the first call does anything.
    std::string finish();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

// The line a replay shows where the recording ends.
inline constexpr const char* kEndOfRecording = "End of the recording: any key leaves";

}  // namespace programs::player
