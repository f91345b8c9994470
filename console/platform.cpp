#include "console/platform.h"

#include <cstdint>
#include <iostream>

#include "console/host/host.h"

namespace ic::platform {
namespace {

// Whatever the game wrote is on the device before it waits or pauses.
host::Host& presented() {
    std::cout.flush();
    host::Host& h = consoleHost();
    h.present();
    return h;
}

std::uint32_t randState = 1;

}  // namespace

int _kbhit() { return consoleHost().keyWaiting() ? 1 : 0; }

int _getch() { return presented().readKey(host::KeyRead::getch); }

int _getche() {
    host::Host& h = presented();
    const int c = h.readKey(host::KeyRead::getche);
    if (h.screen().write(static_cast<unsigned char>(c))) h.bell();
    return c;
}

bool Beep(unsigned long freq, unsigned long duration) {
    if (freq < 37 || freq > 32767) return false;
    presented().tone(freq, duration);
    return true;
}

void Sleep(unsigned long ms) { presented().pause(ms); }

int rand() {
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 0x7FFF);
}

void resetRand() { randState = 1; }

HANDLE GetStdHandle(int which) {
    return which == STD_OUTPUT_HANDLE ? &consoleHost().screen() : nullptr;
}

bool SetConsoleCursorInfo(HANDLE console, const CONSOLE_CURSOR_INFO* info) {
    return console && info && console->setCursorInfo(info->size, info->visible);
}

}  // namespace ic::platform
