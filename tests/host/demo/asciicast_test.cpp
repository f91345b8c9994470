// The asciicast writer: JSON strings any JSON reader takes, with control
// bytes escaped and UTF-8 kept; times in seconds, exact to the millisecond.
#include <gtest/gtest.h>

#include "host/demo/asciicast.h"

namespace {

using host::demo::castHeader;
using host::demo::castOutput;
using host::demo::jsonString;

TEST(JsonString, EscapesWhatJsonMustAndKeepsTheRest) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"Score:90", "\"Score:90\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\\b", "\"a\\\\b\""},
        {"\x1b[31m", "\"\\u001b[31m\""},
        {"\r\n\t\b\f", "\"\\r\\n\\t\\b\\f\""},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
        {"\x1b]0;Gobbla\x07", "\"\\u001b]0;Gobbla\\u0007\""},
        // UTF-8 as it is: two, three and four bytes.
        {"\xC3\xA9 \xE2\x96\x88\xE2\x98\xBA \xF0\x9F\x99\x82", "\"\xC3\xA9 \xE2\x96\x88\xE2\x98\xBA \xF0\x9F\x99\x82\""},
        // Not UTF-8: a lone continuation byte, a cut sequence, an overlong
        // form, a surrogate, past U+10FFFF, a byte no UTF-8 has.
        {"a\x80z", "\"a\xEF\xBF\xBDz\""},
        {"\xE2\x96", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xE0\x80\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xFF", "\"\xEF\xBF\xBD\""},
        {"\xE2\x96\x88\x1b", "\"\xE2\x96\x88\\u001b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(jsonString(c.in), c.out);
    }
}

TEST(CastOutput, SecondsExactToTheMillisecond) {
    struct Case {
        std::uint64_t ms;
        const char* line;
    };
    const Case cases[] = {
        {0, "[0.000, \"o\", \"x\"]\n"},
        {7, "[0.007, \"o\", \"x\"]\n"},
        {150, "[0.150, \"o\", \"x\"]\n"},
        {1000, "[1.000, \"o\", \"x\"]\n"},
        {5071227, "[5071.227, \"o\", \"x\"]\n"},
        {18446744073709551615ull, "[18446744073709551.615, \"o\", \"x\"]\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(castOutput(c.ms, "x"), c.line);
}

TEST(CastHeader, NamesVersionSizeAndTerminal) {
    EXPECT_EQ(castHeader(50, 31, "Gobbla \"demo\"", "xterm-256color"),
              "{\"version\": 2, \"width\": 50, \"height\": 31, \"title\": \"Gobbla \\\"demo\\\"\", "
              "\"env\": {\"TERM\": \"xterm-256color\"}}\n");
}

}  // namespace
