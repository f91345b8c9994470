/*
 * Builds the lines of a terminal recording as JSON text. castHeader and castOutput frame a line
 * and pass their text arguments through jsonString, which copies plain characters, escapes control
 * bytes and asks utf8Length about each sequence that starts at 0x80 or above. No state is kept
 * between calls, so a UTF-8 sequence split over two castOutput calls comes out as replacement
 * characters in both.
 */
#include "host/demo/asciicast.h"

namespace host::demo {

namespace {

// The length of the well-formed UTF-8 sequence at the start of s, or 0.
std::size_t utf8Length(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    std::size_t n;
    char32_t cp;
    // C0 and C1 could only begin overlong two-byte forms, so starting at C2 spares n == 2 a check
    // below.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC takes cp from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

std::string jsonString(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            if (const std::size_t n = utf8Length(text.substr(i))) {
                out.append(text.substr(i, n));
                i += n;
            } else {
                out += "\xEF\xBF\xBD";  // U+FFFD
                // Skips one byte only, so a good character after a broken sequence survives: E2 82
                // 78 gives two U+FFFD and then x.
                ++i;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

std::string castHeader(int width, int height, std::string_view title, std::string_view term) {
    return "{\"version\": 2, \"width\": " + std::to_string(width) +
           ", \"height\": " + std::to_string(height) + ", \"title\": " + jsonString(title) +
           ", \"env\": {\"TERM\": " + jsonString(term) + "}}\n";
}

std::string castOutput(std::uint64_t ms, std::string_view bytes) {
    std::string fraction = std::to_string(ms % 1000);
    // The remainder has one to three digits, so the count of zeros cannot drop below 0; 12007 ms
    // becomes 12.007.
    fraction.insert(0, 3 - fraction.size(), '0');
    return "[" + std::to_string(ms / 1000) + "." + fraction + ", \"o\", " + jsonString(bytes) + "]\n";
}

}  // namespace host::demo
