// Outside text as a message shows it: nothing raw reaches the terminal,
// and nothing runs past its length.
#include "host/text/shown.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using host::text::shownForMessage;

TEST(ShownForMessage, EveryByteIsPrintableAndTheTextIsCut) {
    struct Case {
        std::string in;
        std::size_t most;
        std::string shown;
    };
    const Case cases[] = {
        {"", 32, ""},
        {"plain words, 0-9 ~", 32, "plain words, 0-9 ~"},
        {"a\\b", 32, "a\\\\b"},                       // a backslash is doubled, so \x stays unambiguous
        {"\x1b[2J", 32, "\\x1b[2J"},                  // a terminal's control sequence, defused
        {std::string("\0\t\n\x7f\x80\xff", 6), 32, "\\x00\\x09\\x0a\\x7f\\x80\\xff"},
        {"abcdef", 6, "abcdef"},                       // exactly the most: whole
        {"abcdefg", 6, "abcdef..."},                   // one more: cut
        {std::string(100, 'x'), 32, std::string(32, 'x') + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(shownForMessage(c.in, c.most), c.shown);
    }
}

TEST(ShownForMessage, ShowsThirtyTwoBytesUnlessToldOtherwise) {
    EXPECT_EQ(shownForMessage(std::string(33, 'y')), std::string(32, 'y') + "...");
}

}  // namespace
