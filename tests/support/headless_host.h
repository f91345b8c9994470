// The headless host a test program's games run on when a test calls the
// game's routines in its own process.
#pragma once

#include "device/console_device.h"
#include "host/headless/headless_host.h"

namespace support {

// Returns the test program's one headless host, attached to the console
// device (again, should a test have attached another meanwhile).
inline host::headless::HeadlessHost& headlessHost() {
    static host::headless::HeadlessHost instance;
    device::attach(&instance);
    return instance;
}

}  // namespace support
