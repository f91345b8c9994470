// Plays the test jingle on the default sound device, as the terminal host
// does behind Beep, with real sleeps for the pauses. Prints, in
// microseconds, for the tests to read:
//   tone HZ CALLED RETURNED   (both since the jingle's start)
//   pause MS OVERSLEPT      (the caller's own sleep, late by OVERSLEPT)
//   jingle LENGTH
//   last HZ CALLED RETURNED  (with "last": one more tone, straight after)
//   close LENGTH
// Usage: tone_jingle [TIMES [last]]
#include "host/sound/tone_player.h"
#include "tests/host/sound/test_jingle.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>

namespace {

long long micros(std::chrono::steady_clock::duration d) {
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    using clock = std::chrono::steady_clock;
    const int times = argc > 1 ? std::atoi(argv[1]) : 1;
    host::sound::TonePlayer player;
    for (int i = 0; i < times; ++i) {
        const auto start = clock::now();
        host::sound::playJingle(
            [&](unsigned long hz, unsigned long ms) {
                const auto called = clock::now();
                player.play(hz, ms);
                const auto returned = clock::now();
                std::printf("tone %lu %lld %lld\n", hz, micros(called - start), micros(returned - start));
            },
            [](unsigned long ms) {
                const auto from = clock::now();
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                std::printf("pause %lu %lld\n", ms, micros(clock::now() - from - std::chrono::milliseconds(ms)));
            });
        std::printf("jingle %lld\n", micros(clock::now() - start));
    }
    if (argc > 2 && std::string_view(argv[2]) == "last") {
        // Closing straight after a tone, as a game ending does.
        const auto start = clock::now();
        player.play(880, rules::kJingleToneMs);
        std::printf("last 880 0 %lld\n", micros(clock::now() - start));
    }
    const auto from = clock::now();
    player.close();
    std::printf("close %lld\n", micros(clock::now() - from));
    return 0;
}
