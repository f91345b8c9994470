// A fresh console for each test: a new console device, the headless host reset, buffer
// mode and wrap off as construction leaves them, an empty key script at time 0.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/console_device.h"
#include "host/headless/headless_host.h"
#include "console/ic.h"
#include "console/platform.h"
#include "tests/support/device_text.h"
#include "tests/support/headless_host.h"

namespace ic {

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(device::ConsoleModel()); }

    void fresh(const device::ConsoleModel& m) {
        device::consoleDevice() = m;
        if (ic::con->isWndBufMode()) ic::con->disableWndBufMode();
        device::consoleDevice() = m;
        host().reset();
        // Construction leaves output processed, without wrap.
        model().setOutputMode(device::kProcessedOutput);
        host().setFrames(host::headless::Frames::none);
        host().setMaxMs(std::nullopt);
        host().setSink([this](std::string_view s) { records += s; });
        device::resetRand();
    }

    static host::headless::HeadlessHost& host() { return support::headlessHost(); }
    static device::ConsoleModel& model() { return device::consoleDevice(); }

    // The characters of row y from column x, n cells, as code page 437 bytes.
    static std::string rowText(int x, int y, int n) { return support::cellsAt(x, y, n); }

    std::string records;
};

}  // namespace ic
