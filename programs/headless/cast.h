// gobbla-headless --cast FILE: the run written as an asciicast v2 recording.
// cast.cpp draws it with the terminal's compositor and screen writer, the
// same on every system.
#pragma once

#include <string>

#include "host/headless/headless_host.h"

namespace programs::headless::cast {

// Called by the runner's main before the run;
// creates the file and watches every present of host. Returns an empty
// string, or the message for why there will be no cast.
std::string start(host::headless::HeadlessHost& host, const std::string& path);

// Called by the runner's main when the run has ended;
// writes the cast. Returns an empty string, or the message for a failure.
std::string finish();

}  // namespace programs::headless::cast
