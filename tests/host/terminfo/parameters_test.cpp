// Terminfo's parameter notation as terminfo(5) gives it, and defined for
// every input: arithmetic that wraps round as 32-bit two's complement, a
// division by 0 that gives 0, and fields no wider than kMostField.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminfo/parameters.h"

namespace host::terminfo {
namespace {

struct Case {
    const char* name;
    std::string cap;
    std::vector<int> params;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string expanded(const std::string& cap, const std::vector<int>& p) {
    std::string out;
    const auto at = [&](std::size_t i) { return i < p.size() ? p[i] : 0; };
    EXPECT_TRUE(expand(out, cap, {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8)})) << cap;
    return out;
}

class Notation : public ::testing::TestWithParam<Case> {};

TEST_P(Notation, ExpandsAsTerminfoSays) {
    const Case& c = GetParam();
    EXPECT_EQ(expanded(c.cap, c.params), c.expected) << c.cap;
}

constexpr int kLeast = -2147483647 - 1;

INSTANTIATE_TEST_SUITE_P(
    Parameters, Notation,
    ::testing::Values(
        Case{"decimal", "\033[%p1%dC", {5}, "\033[5C"},
        Case{"cupPlusOne", "\033[%i%p1%d;%p2%dH", {0, 9}, "\033[1;10H"},
        Case{"secondThenFirst", "%p2%d,%p1%d", {1, 2}, "2,1"},
        Case{"zeroPadded", "%p1%02d|%p1%03d", {7}, "07|007"},
        Case{"leftAligned", "%p1%:-4d|", {7}, "7   |"},
        Case{"signedWithColon", "%p1%:+d", {7}, "+7"},
        Case{"hex", "%p1%x %p1%X %p1%#x %p1%o", {255}, "ff FF 0xff 377"},
        Case{"precision", "%p1%4.2X|%p1%.3d", {10}, "  0A|010"},
        Case{"stringConversionPrintsTheNumber", "%p1%s", {42}, "42"},
        Case{"character", "%p1%c", {65}, "A"},
        Case{"nulCharacterSentAs0x80", "%p1%c", {0}, "\x80"},
        Case{"offsetCharacter", "%p1%' '%+%c%p2%{32}%+%c", {1, 2}, "!\""},
        Case{"condition", "%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;", {3}, "33"},
        Case{"conditionElse", "%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;", {12}, "94"},
        Case{"elseIf", "%?%p1%{1}%=%tone%e%p1%{2}%=%ttwo%eother%;", {2}, "two"},
        Case{"nestedCondition", "%?%p1%t%?%p2%tA%eB%;%eC%;", {1, 0}, "B"},
        Case{"variables", "%p1%Pa%p2%Pb%gb%d%ga%d", {3, 4}, "43"},
        Case{"percent", "100%%", {}, "100%"},
        Case{"logic", "%p1%p2%A%d%p1%p2%O%d%p1%!%d%p1%~%d", {1, 0}, "010-2"},
        Case{"bits", "%p1%p2%&%d,%p1%p2%|%d,%p1%p2%^%d", {12, 10}, "8,14,6"},
        Case{"comparisons", "%p1%p2%<%d%p1%p2%>%d%p1%p2%=%d", {1, 2}, "100"},
        Case{"anEmptyStackGivesZeros", "%d%+%d", {}, "00"},
        // Every quotient and product defined: the crash and the overflows of
        // crafted entries.
        Case{"leastByMinusOneWraps", "%{0}%{2147483647}%-%{1}%-%{0}%{1}%-%/%d", {}, "-2147483648"},
        Case{"leastModuloMinusOne", "%{0}%{2147483647}%-%{1}%-%{0}%{1}%-%m%d", {}, "0"},
        Case{"byZero", "%p1%{0}%/%d,%p1%{0}%m%d", {5}, "0,0"},
        Case{"sumWraps", "%{2147483647}%{1}%+%d", {}, "-2147483648"},
        Case{"differenceWraps", "%p1%{1}%-%d", {kLeast}, "2147483647"},
        Case{"productWraps", "%{999999999}%{10}%*%d", {}, "1410065398"},
        Case{"literalWraps", "%{4294967297}%d", {}, "1"},
        Case{"incrementWraps", "%i%p1%d,%p2%d", {2147483647, kLeast}, "-2147483648,-2147483647"},
        Case{"widestField", "%p1%64d", {1}, std::string(63, ' ') + "1"},
        Case{"mostPrecise", "%p1%.64d", {1}, std::string(63, '0') + "1"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(Notation, AFieldWiderThanAnyTerminalNeedsIsRefusedAndNothingAppended) {
    for (const char* cap : {"%p1%200000000d", "%p1%65d", "%p1%.65d", "%p1%:-99999999999999999999d",
                            "\033[%p1%dH%p2%1.100x"}) {
        std::string out = "kept";
        EXPECT_FALSE(expand(out, cap, {1, 2})) << cap;
        EXPECT_EQ(out, "kept") << cap;
    }
}

TEST(Notation, DeepStacksAndUnreadableStringsExpandAsFarAsTheyGo) {
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "%{1}";
    deep += "%d%d";
    EXPECT_EQ(expanded(deep, {}), "11");
    // A lone %, an unknown letter, an unclosed literal: skipped.
    EXPECT_EQ(expanded("a%", {}), "a");
    EXPECT_EQ(expanded("a%zb", {}), "ab");
    EXPECT_EQ(expanded("%{12", {}), "");
    EXPECT_EQ(expanded("%p1%", {3}), "");
}

}  // namespace
}  // namespace host::terminfo
