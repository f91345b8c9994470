#include "host/text/shown.h"

#include <algorithm>

namespace host::text {

std::string shownForMessage(std::string_view bytes, std::size_t most) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    const std::size_t n = std::min(bytes.size(), most);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    if (bytes.size() > most) out += "...";
    return out;
}

}  // namespace host::text
