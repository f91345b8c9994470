// A fresh console for each test: a new console device, the headless host reset, buffer
// mode and wrap off as construction leaves them, an empty key script at time 0.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_device.h"
#include "console/host/headless_host.h"
#include "console/ic.h"
#include "console/platform.h"
#include "tests/support/device_text.h"

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { fresh(ic::ConsoleModel()); }

    void fresh(const ic::ConsoleModel& m) {
        ic::consoleDevice() = m;
        if (ic::con->isWndBufMode()) ic::con->disableWndBufMode();
        ic::consoleDevice() = m;
        host().reset();
        // Construction leaves output processed, without wrap.
        model().setOutputMode(ic::kProcessedOutput);
        host().setFrames(ic::host::Frames::none);
        host().setMaxMs(std::nullopt);
        host().setSink([this](std::string_view s) { records += s; });
        ic::resetRand();
    }

    static ic::host::HeadlessHost& host() { return ic::host::headless(); }
    static ic::ConsoleModel& model() { return ic::consoleDevice(); }

    // The characters of row y from column x, n cells, as code page 437 bytes.
    static std::string rowText(int x, int y, int n) { return support::cellsAt(x, y, n); }

    std::string records;
};
