// Code page 437 as the record stream shows it: one Unicode code point per byte.
#pragma once

#include <string>

namespace model {

char32_t glyph(unsigned char byte);
std::string utf8(const std::u32string& s);

}  // namespace model
