// A route that clears a level: Enter on the title screen, then one steering
// byte per tick, all waiting from the start and read one per tick.
#pragma once

#include <string>

namespace game {

// The capital letters that deliver the steering bytes (H 72 up, P 80 down,
// K 75 left, M 77 right). The route eats all 224 dots of a level without a
// loss; its last byte is read by the tick that eats the last dot. It was
// found by a search over the game's rules; the ghosts draw the same numbers
// in every run, and the first level played is the same whatever its number
// (the levels share one maze and the ghosts' numbers do not depend on the
// level), so it clears any level it starts on.
inline constexpr const char* kClearingRoute =
    "MHHPHMKMMKMMHPMKMMKMMHPPPPPMKMMKMMHHPHMKMMHHPHKKKKKHHHHHHHHHHHHHHHHHPHKK"
    "KKKKPHPPHPPHPPHPKKKHHHHPHKKKKKKPHKKKKKPHPPHPPHPPHPPHMKPPHPPHPMKMMKMMKMMK"
    "MMHHHHHHPPPKKKKMMMMMKMMKMMPHMKPPHPPHPMKMMKMMPHPPHHKKKHHHMMKMMMMMMKMMKMMK"
    "MMKMMKMMHPPPPMKMMKMMKMMKMMHHPHHPHHPKKKKKKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKM"
    "KMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKMKM"
    "KMKMKKHMHMHHHHMMKMMKMMKMMPHPHPPHPPPKKKKKKKKPHPPHPPHPKKKPPKKKKKKPPPKKKHHH"
    "HHPPPPPPHPPHPPHPPHPPHPPHKKKKKPHPPHPMKMMPHPPHPKKPHPPHPMKMMKMMKMMKMMKMMKMM"
    "KMMKMMKMMKMMHHPHKKKHHPHKKKHHMKMMKMMHPMKMMKMMPHPPHPKKKKKKPHPPHPKKKMMMHHMM"
    "MMMMMMMMKMMKMMPHMKPPHPKKKPHPPHPKKKMMMMKMMKMMKMMKMMKMMKMMKMMKMMKMMKMMHHPH"
    "KKKKKHHKK";

// Ticks the route steers: one per byte.
inline std::size_t clearingRouteTicks() { return std::char_traits<char>::length(kClearingRoute); }

// The route as a key script: Enter and every byte at 0, then the lines of
// later (each "TIME TOKEN...\n").
inline std::string clearingScript(const std::string& later = "") {
    std::string s = "0 13";
    for (const char* c = kClearingRoute; *c; ++c) s += " " + std::to_string(static_cast<int>(*c));
    return s + "\n" + later;
}

}  // namespace game
