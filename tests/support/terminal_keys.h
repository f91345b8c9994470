// The key decoder and its queue driven as the terminal host drives them,
// for the tests and the fuzz target that check them: an input decoded whole,
// key after key, and reads coming on a clock of the test's own, the queue
// drained as the game reads it. Header only, so that the fuzz build (which
// has no test folders) takes it as it is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "host/keyboard/key_decoder.h"

namespace support {

using KeyBytes = std::vector<unsigned char>;

// The bytes of every key of in, read whole (nothing more is coming). Each
// key is shown to see(rest, key) first, rest being the input from the key
// on. A key that takes nothing or more than rest holds stops the decoding
// there (a complete input allows neither; see is told of it first).
template <class See>
KeyBytes decodeWhole(std::span<const unsigned char> in, See&& see) {
    KeyBytes out;
    std::size_t at = 0;
    while (at < in.size()) {
        const std::span<const unsigned char> rest = in.subspan(at);
        const host::keyboard::DecodedKey k = host::keyboard::decodeKey(rest, true);
        see(rest, k);
        if (k.used == 0 || k.used > rest.size()) break;
        out.insert(out.end(), k.bytes, k.bytes + k.count);
        at += k.used;
    }
    return out;
}

// A terminal's keys as the host reads them, on a clock of milliseconds that
// moves only when told: each read is fed at the clock's time and the queue
// settled at once, as the host does after every read; time passing settles
// it again. The game's side takes every key byte as soon as it is ready.
class TerminalKeys {
public:
    explicit TerminalKeys(std::int64_t startMs = 0) : now_(startMs) {}

    // Bytes that came in one read, now.
    void read(std::span<const unsigned char> bytes) {
        queue_.feed(bytes, now_);
        settle();
    }
    // ms pass with nothing read.
    void wait(std::int64_t ms) {
        now_ += ms;
        settle();
    }

    // Every key byte the game has taken so far, in order.
    const KeyBytes& keys() const { return keys_; }
    // While a partial sequence waits: when it times out.
    std::optional<std::int64_t> deadline() const { return queue_.deadline(); }

private:
    void settle() {
        queue_.settle(now_);
        while (!queue_.empty()) {
            keys_.push_back(queue_.front());
            queue_.pop();
        }
    }

    host::keyboard::KeyQueue queue_;
    std::int64_t now_;
    KeyBytes keys_;
};

}  // namespace support
