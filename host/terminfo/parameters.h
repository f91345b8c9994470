// Terminfo's parameter notation (%p1%d, %i, %?...%t...%e...%;), expanded
// without the terminfo library, so that the screen writer stays pure and
// its tests can give it capability strings of their own. Beside it,
// padding.h: the other half of terminfo's notation.
//
// Any string and any parameters expand without a trap and within bounds:
// the arithmetic wraps round as 32-bit two's complement (a division by 0
// gives 0), a stack that runs dry gives 0s, and no field is wider or more
// precise than kMostField, so the expansion is never longer than
// mostExpanded() of the string's length.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace host::terminfo {

// The widest field (and the most digits of precision) a string may ask
// for: terminals' entries ask for 16 at most.
inline constexpr int kMostField = 64;

// Called by the screen writer for its motions, and by the terminal host
// for every string it sends;
// appends cap to out with the integer parameters (up to nine, the rest 0)
// put in as terminfo's rules say, and returns true. A string that asks for
// a field wider or more precise than kMostField is refused: false, and out
// is left as it was. Padding ($<...>) is not this function's business:
// resolve() (padding.h) has worked it out before. A malformed string otherwise
// expands as far as it can be read.
bool expand(std::string& out, std::string_view cap, std::initializer_list<int> params = {});

// Terminfo's static variables (%PA..%PZ) live from one expansion to the
// next, as in terminfo, for the strings that keep a terminal's state in
// them; this clears them all, as before the first expansion.
void clearStaticVariables();

// The longest expansion a string of length n can have.
constexpr std::size_t mostExpanded(std::size_t n) {
    // Each two bytes of notation give at most one field (kMostField, a
    // sign and a base's prefix) or one number of 11 characters.
    return n + (n / 2) * static_cast<std::size_t>(kMostField + 3);
}

}  // namespace host::terminfo
