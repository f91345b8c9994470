// Terminfo's parameter notation (%p1%d, %i, %?...%t...%e...%;), expanded
// without the terminfo library, so that the screen writer stays pure and
// its tests can give it capability strings of their own.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace host::screen {

// Called by the screen writer for its motions;
// appends cap to out with the integer parameters (up to nine, the rest 0)
// put in as terminfo's rules say. Padding ($<...>) is not this function's
// business: the terminfo part has resolved it before. A malformed string
// expands as far as it can be read.
void expand(std::string& out, std::string_view cap, std::initializer_list<int> params);

}  // namespace host::screen
