// Terminal key sequences as the bytes a Windows console's _getch gives.
// A terminal sends a key such as the up arrow as "ESC [ A" (or "ESC O A" in
// application mode); the game expects 224 then 72. The decoder is a pure
// function over a byte buffer that answers "need more" for a partial
// sequence instead of waiting, so the terminal host alone owns the clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

namespace host::keyboard {

// How long an Esc waits for the rest of a sequence before it counts as the
// Esc key: long enough for a sequence split across two reads, short enough
// that a player does not notice.
inline constexpr std::int64_t kEscapeDelayMs = 50;

struct DecodedKey {
    // Bytes of the input this key took; 0 means the input starts with a
    // sequence that is not complete yet ("need more").
    std::size_t used = 0;
    // The key's bytes for the game: none for a sequence no console key
    // matches, one for a plain byte, two for an extended key.
    unsigned char bytes[2] = {0, 0};
    int count = 0;
};

// Decodes the key at the start of in. timedOut says that no more bytes came
// within kEscapeDelayMs: a partial sequence then counts as the Esc key (27),
// and the bytes after it are decoded afresh, so nothing is lost or reordered.
DecodedKey decodeKey(std::span<const unsigned char> in, bool timedOut);

// The bytes read from the terminal, with the time they came, turned into key
// bytes for the game in order. Times are milliseconds of a monotonic clock;
// the caller reads the clock, so the queue itself is pure.
class KeyQueue {
public:
    // Bytes just read from the terminal at time now.
    void feed(std::span<const unsigned char> bytes, std::int64_t now);
    // Decodes every complete key; a partial sequence whose last byte came
    // kEscapeDelayMs or more before now is decoded as single bytes.
    void settle(std::int64_t now);

    bool empty() const { return ready_.empty(); }
    unsigned char front() const { return ready_.front(); }
    void pop() { ready_.pop_front(); }

    // While a partial sequence waits: when it times out. Never otherwise.
    std::optional<std::int64_t> deadline() const;

private:
    std::deque<unsigned char> raw_;    // read, not yet decoded
    std::deque<unsigned char> ready_;  // key bytes for the game
    std::int64_t lastArrival_ = 0;
};

}  // namespace host::keyboard
