// A player's name for the hall: Unicode as given, checked, never changed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace programs::hall::names {

inline constexpr std::size_t kMostCharacters = 32;

// Called by the server for every submission; returns "" when the name may
// stand as given, else why not, in words for the player: not UTF-8, empty
// or blank, longer than kMostCharacters characters (code points), or
// holding a control, format or other invisible character (refused, never
// stripped).
std::string problem(std::string_view name);

}  // namespace programs::hall::names
