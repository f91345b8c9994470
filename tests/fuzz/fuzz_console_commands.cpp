// The console's commands: of any text, only the five it knows change the
// console; anything else is refused (1) and leaves every cell, the cursor,
// the window, the attribute and the mode as they were.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/console_device.h"
#include "host/headless/headless_host.h"
#include "console/platform.h"
#include "tests/support/headless_host.h"

namespace {

using device::ConsoleModel;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_console_commands: %s\n", what);
    std::abort();
}

const char* const kCommands[] = {
    "@mode con cols=50 lines=25", "@mode con cols=30 lines=31", "CLS", "Color 08", "Color 0E",
};

bool same(const ConsoleModel& a, const ConsoleModel& b) {
    return a.cells() == b.cells() && a.bufferWidth() == b.bufferWidth() &&
           a.bufferHeight() == b.bufferHeight() && a.window() == b.window() &&
           a.cursorX() == b.cursorX() && a.cursorY() == b.cursorY() &&
           a.attribute() == b.attribute() && a.outputMode() == b.outputMode() &&
           a.title() == b.title() && a.cursorSize() == b.cursorSize() &&
           a.cursorVisible() == b.cursorVisible();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    host::headless::HeadlessHost& host = support::headlessHost();
    host.reset();
    host.setFrames(host::headless::Frames::none);
    host.setSink([](std::string_view) {});

    // A console in one of the states the game leaves it in, with a mark to
    // show any change: the first byte picks the commands run before.
    ConsoleModel& device = device::consoleDevice();
    device = ConsoleModel();
    device.setCursorPosition(3, 2);
    device.write('#');
    const unsigned pick = data[0];
    for (int i = 0; i < 5; ++i)
        if (pick & (1u << i)) ic::platform::system(kCommands[i]);
    device.write('*');

    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const ConsoleModel before = device;
    const int result = ic::platform::system(text.c_str());
    bool known = false;
    for (const char* c : kCommands) known = known || std::strcmp(text.c_str(), c) == 0;
    if (known) {
        check(result == 0, "a known command was refused");
    } else {
        check(result == 1, "an unknown command was not refused");
        check(same(before, device), "an unknown command changed the console");
    }
    return 0;
}
