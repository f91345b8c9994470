// gobbla-headless --cast FILE: the run written as an asciicast v2 recording.
// cast.cpp draws it with the terminal's compositor and screen writer, the
// same on every system.
//
// The cast is written as the run goes into a file of its own beside FILE,
// which takes FILE's place only when the run has succeeded: a run that
// fails leaves an older cast of that name as it was. A FILE that is no
// regular file (a pipe, /dev/null) is written straight away.
#pragma once

#include <optional>
#include <string>

#include "host/headless/headless_host.h"

namespace programs::headless::cast {

// Called by the runner's main before the run, once the key script is read
// (from keys, or standard input when none);
// refuses a FILE that is the key script's file, or the file standard
// output or error goes to; opens the cast's file. Returns an empty string,
// or the message for why there will be no cast.
std::string start(const std::string& path, const std::optional<std::string>& keys);

// Called by the runner's main once the cast is started;
// returns the host to put in front of host, which draws every present into
// the cast at host's virtual time.
device::Host& front(host::headless::HeadlessHost& host);

// Called by the runner's main when the run has ended (at virtual time ms)
// and its records are all written; completes the cast and puts it in
// place. Returns an empty string, or the message for a failure (the cast
// is then not made).
std::string finish(std::uint64_t ms);

// Called by the runner's main when the run has failed; removes what was
// written of the cast.
void discard();

}  // namespace programs::headless::cast
