// A whole run on the headless host, as gobbla-headless makes it and as tests
// that play a game in their own process make it too.
#pragma once

#include "host/headless/headless_host.h"

namespace programs::headless {

// Called by gobbla-headless's main, and by tests;
// attaches host (or front, a host in front of it) to the console device,
// runs entry to its end and closes host's record stream: the device
// presented once more, the last frame and the end record with entry's
// result, or the reason the run was ended (no key left, past max-ms, the
// script's end mark). The host attached before is attached again after.
void play(host::headless::HeadlessHost& host, int (*entry)(), device::Host* front = nullptr);

}  // namespace programs::headless
