// SHA-256 against the test vectors of FIPS 180-2, whole and in pieces.
#include <gtest/gtest.h>

#include <string>

#include "programs/hall/sha256.h"

namespace {

using programs::hall::Sha256;
using programs::hall::sha256Hex;

TEST(Sha256, GivesTheStandardsVectors) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Every size of piece, across every place the padding can fall (55, 56
// and 64 bytes are where a second block of padding begins or not).
TEST(Sha256, GivesTheSameInPiecesOfAnySize) {
    std::string message;
    for (int i = 0; i < 200; ++i) message += static_cast<char>('a' + i % 26);
    for (std::size_t length : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 200u}) {
        const std::string m = message.substr(0, length);
        const std::string whole = sha256Hex(m);
        for (std::size_t piece = 1; piece <= 70; ++piece) {
            Sha256 hash;
            for (std::size_t at = 0; at < m.size(); at += piece) hash.update(std::string_view(m).substr(at, piece));
            EXPECT_EQ(hash.finishHex(), whole) << length << " bytes in pieces of " << piece;
        }
    }
    // The million a's in pieces of 997: FIPS 180-2's third vector again.
    Sha256 hash;
    const std::string piece(997, 'a');
    std::size_t left = 1000000;
    for (; left >= piece.size(); left -= piece.size()) hash.update(piece);
    hash.update(std::string(left, 'a'));
    EXPECT_EQ(hash.finishHex(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
