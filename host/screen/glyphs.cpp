#include "host/screen/glyphs.h"

#include "device/cp437.h"

namespace host::screen {

namespace {

// Where the locale cannot show the code page 437 picture. The tables start
// at 0xB3 (box drawing, as VT100 line-drawing letters), at 0x80 (accented
// letters) and at 0xE0 (Greek letters and signs).
constexpr char kBoxAsAcs[] = "xuuukkuxkjjjk" "mvwtqnttmlvwtqnv" "vwwmmllnnjl";
constexpr char kLettersAsAscii[] = "CueaaaaceeeiiiAA" "EaAooouuyOUcLYPf" "aiounNao?--24!<>";
constexpr char kSymbolsAsAscii[] = "aBGpSsutFTOd8fen" "=+><()/~o..vn2# ";  // from 0xE0

std::string standIn(unsigned char b, const LineDrawing& e) {
    if (b >= 0x20 && b < 0x7F) return std::string(1, static_cast<char>(b));
    // acsc pairs each VT100 letter with what the terminal wants sent for it.
    auto acs = [&](char letter, char plain) {
        if (!e.on.empty())
            for (std::size_t i = 0; i + 1 < e.pairs.size(); i += 2)
                if (e.pairs[i] == letter) return e.on + e.pairs[i + 1] + e.off;
        return std::string(1, plain);
    };
    if (b >= 0xB3 && b <= 0xDA) {
        const char letter = kBoxAsAcs[b - 0xB3];
        return acs(letter, letter == 'x' ? '|' : letter == 'q' ? '-' : '+');
    }
    // The solid block is no VT100 line-drawing character: terminals that
    // claim it in their alternate set do not all draw it, so walls are '#'.
    if (b >= 0xDB && b <= 0xDF) return "#";
    if (b >= 0xB0 && b <= 0xB2) return acs('a', '#');  // shades
    if (b >= 0xE0) return std::string(1, kSymbolsAsAscii[b - 0xE0]);
    if (b >= 0x80) return std::string(1, kLettersAsAscii[b - 0x80]);  // to 0xAF
    switch (b) {
    case 0x01: return "@";  // the smileys: letters that read as faces
    case 0x02: return "G";
    case 0x10: case 0x1A: return ">";
    case 0x11: case 0x1B: return "<";
    case 0x18: case 0x1E: return "^";
    case 0x19: case 0x1F: return "v";
    case 0x12: case 0x17: return "|";
    case 0x1D: return "-";
    case 0x16: return "_";
    case 0x13: return "!";
    case 0x07: case 0x08: case 0x09: case 0x0A: return "o";
    case 0x7F: return "^";
    case 0x00: return " ";
    default: return "*";
    }
}

}  // namespace

std::array<std::string, 256> glyphTable(bool utf8, const LineDrawing& acs, bool (*oneCell)(char32_t)) {
    std::array<std::string, 256> glyph;
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const char32_t cp = device::cp437Shown(byte);
        // Every glyph must take one cell, or the picture would shear.
        if (utf8 && oneCell(cp)) device::appendUtf8(glyph[b], cp);
        else glyph[b] = standIn(byte, acs);
    }
    return glyph;
}

std::array<std::string, 256> utf8Glyphs() {
    std::array<std::string, 256> glyph;
    for (int b = 0; b < 256; ++b) device::appendUtf8(glyph[b], device::cp437Shown(static_cast<unsigned char>(b)));
    return glyph;
}

std::string titleBytes(std::string_view title, bool utf8) {
    std::string t;
    for (const char ch : title) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F) continue;  // would end the sequence early
        if (b < 0x80) t += ch;
        else if (utf8) device::appendUtf8(t, device::kCp437ToUnicode[b]);
        else t += '?';
    }
    return t;
}

}  // namespace host::screen
