// Terminfo's padding by terminfo(5)'s rules, on lines of the tests' own: a
// delay of ms milliseconds is ms * baud / 9000 pad characters (9 bits a
// character), made when it is mandatory (/), for the bell, or without flow
// control at or above the padding speed; never where there is no pad
// character or no known speed; a mark is never sent as text.
#include <gtest/gtest.h>

#include <string>

#include "host/terminfo/padding.h"

namespace host::terminfo {
namespace {

Line line(long baud, bool xon = false, int padBaud = -1, char pad = '*', bool noPadChar = false) {
    Line l;
    l.baud = baud;
    l.xon = xon;
    l.padBaud = padBaud;
    l.pad = pad;
    l.noPadChar = noPadChar;
    return l;
}

struct Case {
    const char* name;
    Line line;
    std::string s;
    bool notation, always;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Padding : public ::testing::TestWithParam<Case> {};

TEST_P(Padding, ResolvesAsTheRulesSay) {
    const Case& c = GetParam();
    std::string out = "<";
    ASSERT_TRUE(resolve(c.line, c.s, out, c.notation, c.always));
    EXPECT_EQ(out, "<" + c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, Padding,
    ::testing::Values(
        Case{"NoMarkIsCopied", line(9600), "\033[H", false, false, "\033[H"},
        // 5 ms at 9600 baud: 5.33 characters, so 5.
        Case{"AWholeDelay", line(9600), "a$<5>b", false, false, "a*****b"},
        // Tenths count, but the delay's milliseconds are whole: 3.5 ms is 3.
        Case{"TenthsOfAMillisecond", line(9000), "$<3.5>", false, false, "***"},
        Case{"AMarkWithoutDigitsIsDropped", line(9000), "a$<x>b", false, false, "ab"},
        Case{"AnUnclosedMarkIsDroppedToTheEnd", line(9000), "a$<5", false, false, "a*****"},
        Case{"FlowControlNeedsNoDelay", line(9000, true), "$<5>", false, false, ""},
        Case{"ProportionalIsNotMandatory", line(9000, true), "$<5*>", false, false, ""},
        Case{"MandatoryDespiteFlowControl", line(9000, true), "$<5/>", false, false, "*****"},
        Case{"MandatoryAndProportional", line(9000, true), "$<2*/>", false, false, "**"},
        Case{"TheBellAlwaysWaits", line(9000, true), "\a$<4>", false, true, "\a****"},
        Case{"BelowThePaddingSpeed", line(9600, false, 19200), "$<5>", false, false, ""},
        Case{"AtThePaddingSpeed", line(9000, false, 9000), "$<1>", false, false, "*"},
        Case{"BelowThePaddingSpeedMandatory", line(9600, false, 19200), "$<5/>", false, false, "*****"},
        Case{"NoPadCharacterNeverPads", line(9000, false, -1, '*', true), "$<5/>", false, true, ""},
        Case{"NoKnownSpeedNeverPads", line(0), "$<5/>", false, true, ""},
        Case{"APercentPadIsDoubledInNotation", line(9000, false, -1, '%'), "%p1%d$<2/>", true, false, "%p1%d%%%%"},
        Case{"APercentPadAsItIsOtherwise", line(9000, false, -1, '%'), "x$<2/>", false, false, "x%%"},
        Case{"TheDefaultPadIsNul", line(9000, false, -1, '\0'), "$<2/>", false, false, std::string(2, '\0')}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

TEST(Padding, RefusesDelaysLongerThanAnyTerminalNeeds) {
    // 10^8 ms at 9600 baud: far more than kMostSequence characters, and a
    // delay so long that its count would overflow.
    for (const char* s : {"$<100000000/>", "$<99999999999999999999999/>"}) {
        std::string out;
        EXPECT_FALSE(resolve(line(9600), s, out, false)) << s;
    }
    // Short delays that add up past the bound are refused too.
    std::string many;
    for (int i = 0; i < 8; ++i) many += "$<1000/>";  // 1067 characters each at 9600
    std::string out;
    EXPECT_TRUE(resolve(line(9600), many, out, false));
    out.clear();
    for (int i = 0; i < 7; ++i) many += many;  // 1024 of them
    EXPECT_FALSE(resolve(line(9600), many, out, false));
}

}  // namespace
}  // namespace host::terminfo
