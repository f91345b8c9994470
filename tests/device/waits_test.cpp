// The waiting half of the boundary on the host attached: which calls show
// the device first, what each asks of the host, and a wait without a host.
#include "device/waits.h"

#include <gtest/gtest.h>

#include <string>

#include "console/win32.h"
#include "device/console_device.h"

namespace {

using namespace ic::win32;

// Writes down every call, a present as "show".
class Calls final : public device::Host {
public:
    void present(const device::ConsoleModel& device) override {
        log += "show ";
        shown = &device;
    }
    bool keyWaiting() override {
        log += "ask ";
        return true;
    }
    int readKey(bool echoed) override {
        log += echoed ? "read-echoed " : "read ";
        return 'e';
    }
    void pause(unsigned long ms) override { log += "pause:" + std::to_string(ms) + " "; }
    void tone(unsigned long hz, unsigned long ms) override {
        log += "tone:" + std::to_string(hz) + ":" + std::to_string(ms) + " ";
    }

    std::string log;
    const device::ConsoleModel* shown = nullptr;
};

class Waits : public ::testing::Test {
protected:
    void SetUp() override { before = device::attach(&calls); }
    void TearDown() override {
        device::attach(before);
        device::showBeforeWaits(&device::consoleDevice());
    }

    Calls calls;
    device::Host* before = nullptr;
};

TEST_F(Waits, EveryWaitShowsTheDeviceFirstButAskingForAKey) {
    EXPECT_EQ(_kbhit(), 1);
    Sleep(40);
    EXPECT_TRUE(Beep(440, 90));
    EXPECT_EQ(_getch(), 'e');
    EXPECT_EQ(_getche(), 'e');
    EXPECT_EQ(calls.log, "ask show pause:40 show tone:440:90 show read show read-echoed ");
    EXPECT_EQ(calls.shown, &device::consoleDevice());
}

TEST_F(Waits, OnlyTheTonesABeepCanSoundAreSoundedOthersRefusedUnshown) {
    struct Case {
        DWORD hz;
        bool sounded;
    };
    for (const Case& k : {Case{0, false}, Case{36, false}, Case{37, true}, Case{32767, true}, Case{32768, false}}) {
        calls.log.clear();
        EXPECT_EQ(Beep(k.hz, 10), k.sounded ? TRUE : FALSE) << k.hz;
        EXPECT_EQ(calls.log, k.sounded ? "show tone:" + std::to_string(k.hz) + ":10 " : "") << k.hz;
    }
}

TEST_F(Waits, GetcheEchoesThroughTheConsolesOwnWrite) {
    device::ConsoleModel& m = device::consoleDevice();
    m = device::ConsoleModel();
    ASSERT_TRUE(m.setCursorPosition(3, 2));
    m.setAttribute(0x1E);
    EXPECT_EQ(_getche(), 'e');
    EXPECT_EQ(m.cell(3, 2).ch, 'e');
    EXPECT_EQ(m.cell(3, 2).attr, 0x1E);
    EXPECT_EQ(m.cursorX(), 4);
}

TEST_F(Waits, WithNothingToShowTheWaitsOnlyWait) {
    // As on Windows, where the console shows itself.
    device::showBeforeWaits(nullptr);
    Sleep(5);
    EXPECT_EQ(_getch(), 'e');
    EXPECT_EQ(calls.log, "pause:5 read ");
}

TEST_F(Waits, AttachGivesBackTheHostBefore) {
    Calls other;
    EXPECT_EQ(device::attach(&other), &calls);
    Sleep(1);
    EXPECT_EQ(calls.log, "");
    EXPECT_EQ(device::attach(&calls), &other);
}

using WaitsDeathTest = Waits;

TEST_F(WaitsDeathTest, AWaitWithoutAHostIsAProgramsFault) {
    device::attach(nullptr);
    EXPECT_DEATH(Sleep(1), "has no host: a program attaches one before the game runs");
    EXPECT_DEATH(_kbhit(), "has no host");
}

}  // namespace
