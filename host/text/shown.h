// Text from outside the program (an argument, a path, a key script's word,
// a terminal's name) as a message may show it: whoever wrote it, it cannot
// reach the user's terminal raw, nor make a message of any length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host::text {

// Called by every message that repeats outside text (the key scripts, the
// programs' options, the terminal host, the web page's program); returns
// the bytes with printable ASCII as it is, a backslash doubled and any other
// byte as \xNN; past most bytes, the rest is cut and "..." added.
std::string shownForMessage(std::string_view bytes, std::size_t most = 32);

}  // namespace host::text
