// The key decoder and its queue, on any bytes split into reads of any size:
// the same key bytes come out whatever the split, and every key is one a
// Windows console's _getch could give: a plain byte, or 0 or 224 and then a
// scan code of a key it has.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "host/keyboard/key_decoder.h"
#include "tests/support/terminal_keys.h"

namespace {

using Bytes = support::KeyBytes;
using host::keyboard::DecodedKey;
using host::keyboard::kEscapeDelayMs;

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_key_decoder: %s\n", what);
    std::abort();
}

// The scan codes of the console keys a terminal can send (arrows, Home,
// End, PgUp, PgDn, Ins, Del, F11, F12 after 224; F1 to F10, Shift-Tab and
// Ctrl-@ after 0).
bool consoleKey(unsigned char prefix, unsigned char code) {
    if (prefix == 224) {
        switch (code) {
        case 71: case 72: case 73: case 75: case 77: case 79: case 80: case 81: case 82: case 83:
        case 133: case 134:
            return true;
        default:
            return false;
        }
    }
    if (prefix == 0) return (code >= 59 && code <= 68) || code == 15 || code == 3;
    return false;
}

// The input read whole, nothing more to come.
Bytes decodeWhole(const Bytes& in) {
    return support::decodeWhole(in, [](std::span<const unsigned char> rest, const DecodedKey& k) {
        check(k.used >= 1 && k.used <= rest.size(), "a complete input must be taken, within its length");
        check(k.count >= 0 && k.count <= 2, "a key has at most two bytes");
        if (k.count == 2) check(consoleKey(k.bytes[0], k.bytes[1]), "a pair no console gives");
        if (k.count == 1) check(k.bytes[0] != 0, "a lone 0 starts a pair on a console");
        if (k.count == 0) check(rest[0] == 0x1B && k.used >= 2, "only a whole sequence may give nothing");
        // With more input possibly to come, a key decodes the same or waits.
        const DecodedKey waiting = host::keyboard::decodeKey(rest, false);
        if (waiting.used != 0) {
            check(waiting.used == k.used && waiting.count == k.count &&
                      waiting.bytes[0] == k.bytes[0] && waiting.bytes[1] == k.bytes[1],
                  "a key decoded differently for want of a timeout");
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider fdp(data, size);
    std::vector<std::size_t> pieces(fdp.ConsumeIntegralInRange<std::size_t>(0, 16));
    for (std::size_t& p : pieces) p = fdp.ConsumeIntegralInRange<std::size_t>(1, 40);
    const Bytes in = fdp.ConsumeRemainingBytes<unsigned char>();

    const Bytes whole = decodeWhole(in);

    // One read, then the delay passes.
    support::TerminalKeys once;
    once.read(in);
    once.wait(kEscapeDelayMs);
    check(!once.deadline().has_value(), "bytes left waiting after the delay");
    check(once.keys() == whole, "one read differs from the input decoded whole");

    // The same bytes in many reads, each within the delay of the last.
    support::TerminalKeys split(1000);
    std::size_t at = 0;
    for (std::size_t i = 0; at < in.size(); ++i) {
        const std::size_t n = std::min(in.size() - at, i < pieces.size() ? pieces[i] : in.size());
        split.read(std::span<const unsigned char>(in).subspan(at, n));
        at += n;
        split.wait(kEscapeDelayMs - 1);
    }
    split.wait(kEscapeDelayMs);
    check(split.keys() == whole, "the split into reads changed the keys");
    return 0;
}
