// Key scripts: what each line gives, and which lines are refused.
#include <gtest/gtest.h>

#include <sstream>

#include "console/host/key_script.h"

namespace {

using ic::host::KeyEvent;

// Reads one script into a list of events. A refusal appends the marker event after whatever was
// read before it, so a refused script gives a list that is never empty. The message is copied out
// on success as well, when the caller asks for it.
std::vector<KeyEvent> parse(const std::string& text, std::string* error = nullptr) {
    std::istringstream in(text);
    std::vector<KeyEvent> events;
    std::string why;
    const bool ok = ic::host::parseKeyScript(in, events, why);
    if (error) *error = why;
    if (!ok) events.push_back({999999, 0xEE});  // marks a refusal
    return events;
}

TEST(KeyScript, GoodScripts) {
    struct Case {
        const char* script;
        std::vector<KeyEvent> events;
    };
    const Case cases[] = {
        {"0 enter\n", {{0, 13}}},
        {"100 up down left right\n",
         {{100, 224}, {100, 72}, {100, 224}, {100, 80}, {100, 224}, {100, 75}, {100, 224}, {100, 77}}},
        {"5 esc space 0x4B 0X4d 72 0 255 0xff\n",
         {{5, 27}, {5, 32}, {5, 75}, {5, 77}, {5, 72}, {5, 0}, {5, 255}, {5, 255}}},
        {"# a comment\n\n   \n7 65 # trailing comment\n", {{7, 65}}},
        {"900 66\n300 65\n", {{900, 66}, {300, 65}}},  // kept in script order
        {"10\tenter\r\n", {{10, 13}}},
        {"18446744073709551615 1", {{18446744073709551615ull, 1}}},  // no final newline
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // One comparison covers acceptance, order, count and values. The empty script relies on
        // this too: it expects no events, so the marker of a refusal would make the lists differ.
        EXPECT_EQ(parse(c.script), c.events);
    }
}

TEST(KeyScript, BadLinesAreNamed) {
    struct Case {
        const char* script;
        const char* error;  // start of the message
    };
    const Case cases[] = {
        {"0 enter\nup 0\n", "line 2: 'up' is not a time"},
        {"-5 enter\n", "line 1: '-5' is not a time"},
        {"1.5 enter\n", "line 1: '1.5' is not a time"},
        {"18446744073709551616 1\n", "line 1: '18446744073709551616' is not a time"},
        {"0 256\n", "line 1: '256' is not a key"},
        {"0 -1\n", "line 1: '-1' is not a key"},
        {"0 0x\n", "line 1: '0x' is not a key"},
        {"0 0x100\n", "line 1: '0x100' is not a key"},
        {"\n\n0 UP\n", "line 3: 'UP' is not a key"},
        {"0 enter\n0 upp\n", "line 2: 'upp' is not a key"},
        {"0 +1\n", "line 1: '+1' is not a key"},
        {"12\n", "line 1: no key after the time 12"},
        {"12 # only a comment\n", "line 1: no key after the time 12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::string error;
        const auto events = parse(c.script, &error);
        // Calling back() on an empty vector is undefined, so the test has to stop here if nothing
        // came back.
        ASSERT_FALSE(events.empty());
        // A value cut to eight bits could not pass for the marker: 256 and 0x100 would give 0, and
        // -1 would give 255.
        EXPECT_EQ(events.back().byte, 0xEE) << "accepted";
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the message is free to change.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

}  // namespace
