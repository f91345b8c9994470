// SHA-256 (FIPS 180-4), for the hall's game digests: fed in pieces of any
// size, so a recording's canonical form is hashed as it is made.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace programs::hall {

class Sha256 {
public:
    Sha256();
    // Called by digest() (and the tests): the next bytes of the message.
    void update(std::string_view bytes);
    // Called by digest(), once, after the last update: the 32-byte digest.
    // The object is spent afterwards.
    std::array<std::uint8_t, 32> finish();
    // The same, as 64 lowercase hex digits.
    std::string finishHex();

private:
    void block(const std::uint8_t* p);

    std::uint32_t h_[8];
    std::uint8_t buffer_[64] = {};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes so far
};

// Called by the tests: the hex digest of one whole message.
std::string sha256Hex(std::string_view message);

}  // namespace programs::hall
