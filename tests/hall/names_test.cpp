// A player's name: what stands as given, and what is refused, with why.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "programs/hall/names.h"

namespace {

using programs::hall::names::kMostCharacters;
using programs::hall::names::problem;

struct Case {
    const char* what;
    std::string name;
    const char* refusal;  // a piece of the reason; nullptr: the name stands
};

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

const Case kCases[] = {
    // Names that stand, as given.
    {"Latin", "Ada Lovelace", nullptr},
    {"Latin with accents, precomposed", "Jos\xC3\xA9 M\xC3\xBCller", nullptr},
    {"a combining accent after its letter", "Jose\xCC\x81", nullptr},
    {"CJK", "\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E", nullptr},
    {"Hangul", "\xED\x95\x9C\xEA\xB8\x80", nullptr},
    {"Cyrillic and digits", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD 42", nullptr},
    {"an emoji outside the first plane", "\xF0\x9F\x91\xBB hunter", nullptr},
    {"an emoji family joined by U+200D",
     "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", nullptr},
    {"a joined emoji after a skin tone", "\xF0\x9F\x91\xA9\xF0\x9F\x8F\xBD\xE2\x80\x8D\xF0\x9F\x92\xBB", nullptr},
    {"spaces between words", "a  b", nullptr},
    {"one character", "x", nullptr},
    {"exactly the most characters", std::string(kMostCharacters, 'x'), nullptr},
    {"the most characters, each of four bytes", repeat("\xF0\x9F\x91\xBB", kMostCharacters), nullptr},

    // Not UTF-8.
    {"a stray continuation byte", "ab\x80", "not valid UTF-8"},
    {"a lead byte without its continuation", "ab\xC3", "not valid UTF-8"},
    {"a lead byte before ASCII", "\xE2\x82x", "not valid UTF-8"},
    {"an overlong slash", "\xC0\xAF", "not valid UTF-8"},
    {"an overlong three-byte NUL", "\xE0\x80\x80", "not valid UTF-8"},
    {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", "not valid UTF-8"},
    {"a surrogate", "\xED\xA0\x80", "not valid UTF-8"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "not valid UTF-8"},
    {"a byte never in UTF-8", "\xFF", "not valid UTF-8"},

    // Empty, blank, too long.
    {"empty", "", "empty"},
    {"a space", " ", "blank"},
    {"spaces of several kinds", " \xC2\xA0\xE3\x80\x80", "blank"},
    {"one character too many", std::string(kMostCharacters + 1, 'x'), "longer than 32"},
    {"too many four-byte characters", repeat("\xF0\x9F\x91\xBB", kMostCharacters + 1), "longer than 32"},

    // Controls, formats, separators.
    {"NUL", std::string("a\0b", 3), "control character (U+0000)"},
    {"a tab", "a\tb", "control character (U+0009)"},
    {"a line feed", "a\nb", "control character"},
    {"DEL", "a\x7F", "control character (U+007F)"},
    {"a C1 control", "a\xC2\x85", "control character (U+0085)"},
    {"the soft hyphen", "a\xC2\xAD", "format character (U+00AD)"},
    {"a zero width space", "a\xE2\x80\x8B" "b", "format character (U+200B)"},
    {"a zero width non-joiner", "a\xE2\x80\x8C" "b", "format character (U+200C)"},
    {"a right-to-left mark", "a\xE2\x80\x8F", "format character (U+200F)"},
    {"a right-to-left override", "\xE2\x80\xAEgnp.exe", "format character (U+202E)"},
    {"a word joiner", "a\xE2\x81\xA0" "b", "format character (U+2060)"},
    {"an isolate", "a\xE2\x81\xA6" "b", "format character (U+2066)"},
    {"the byte order mark", "\xEF\xBB\xBF" "a", "format character (U+FEFF)"},
    {"the Arabic letter mark", "a\xD8\x9C", "format character (U+061C)"},
    {"a line separator", "a\xE2\x80\xA8" "b", "line or paragraph separator (U+2028)"},
    {"a paragraph separator", "a\xE2\x80\xA9" "b", "line or paragraph separator (U+2029)"},

    // Private use, noncharacters.
    {"private use", "a\xEE\x80\x80", "private-use character (U+E000)"},
    {"supplementary private use", "a\xF3\xB0\x80\x80", "private-use character (U+F0000)"},
    {"U+FFFE", "a\xEF\xBF\xBE", "noncharacter (U+FFFE)"},
    {"U+FDD0", "a\xEF\xB7\x90", "noncharacter (U+FDD0)"},
    {"U+1FFFF", "a\xF0\x9F\xBF\xBF", "noncharacter (U+1FFFF)"},
    {"U+10FFFF", "a\xF4\x8F\xBF\xBF", "noncharacter (U+10FFFF)"},

    // Characters that show as nothing.
    {"the Hangul choseong filler", "\xE1\x85\x9F", "invisible character (U+115F)"},
    {"the Hangul jungseong filler", "a\xE1\x85\xA0", "invisible character (U+1160)"},
    {"the Hangul filler", "\xE3\x85\xA4", "invisible character (U+3164)"},
    {"the halfwidth Hangul filler", "\xEF\xBE\xA0", "invisible character (U+FFA0)"},
    {"the blank Braille pattern", "\xE2\xA0\x80", "invisible character (U+2800)"},
    {"a variation selector", "a\xEF\xB8\x8F", "invisible character (U+FE0F)"},
    {"a supplementary variation selector", "a\xF3\xA0\x84\x80", "invisible character (U+E0100)"},
    {"a tag", "a\xF3\xA0\x80\xA1", "U+E0021"},
    {"a gap among the invisible operators", "a\xE2\x81\xA5", "invisible character (U+2065)"},
    {"a gap before the specials", "a\xEF\xBF\xB0", "invisible character (U+FFF0)"},
    {"the combining grapheme joiner", "a\xCD\x8F", "invisible character (U+034F)"},

    // Marks and the joiner out of place.
    {"a combining mark first", "\xCC\x81" "a", "begins with a combining mark (U+0301)"},
    {"an enclosing mark first", "\xE2\x83\x9D", "begins with a combining mark (U+20DD)"},
    {"a Devanagari sign first", "\xE0\xA4\x82", "begins with a combining mark (U+0902)"},
    {"a joiner between letters", "a\xE2\x80\x8D" "b", "zero width joiner"},
    {"a joiner first", "\xE2\x80\x8D\xF0\x9F\x91\xBB", "zero width joiner"},
    {"a joiner last", "\xF0\x9F\x91\xBB\xE2\x80\x8D", "zero width joiner"},
    {"a joiner alone", "\xE2\x80\x8D", "zero width joiner"},
};

class HallNames : public testing::TestWithParam<Case> {};

TEST_P(HallNames, StandAsGivenOrAreRefusedWithWhy) {
    const Case& c = GetParam();
    const std::string why = problem(c.name);
    if (!c.refusal) {
        EXPECT_EQ(why, "") << c.what;
    } else {
        EXPECT_NE(why.find(c.refusal), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(why.rfind("the name ", 0), 0u) << why;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HallNames, testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char ch : std::string(info.param.what))
        name += (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ? ch : '_';
    return name;
});

}  // namespace
