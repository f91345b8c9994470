// Key scripts: what each line gives, and which lines are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "host/script/key_script.h"

namespace {

using host::script::KeyEvent;

std::vector<KeyEvent> parse(const std::string& text, std::string* error = nullptr) {
    std::istringstream in(text);
    std::vector<KeyEvent> events;
    std::string why;
    const bool ok = host::script::parseKeyScript(in, events, why);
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
        {"1000000000000000 1", {{1000000000000000ull, 1}}},  // the latest time; no final newline
        {"7 65#x\n8 66 #\n", {{7, 65}, {8, 66}}},  // a comment may touch a key
        {"\v\f7\v1\f\r", {{7, 1}}},
        // Leading zeros, however many, are still the same number.
        {"0000000000000000000000000000000000000007 0x0000000000000000000000000000000000000041 "
         "000000000000000000000000000000000000000066\n",
         {{7, 0x41}, {7, 66}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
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
        // Past the latest time: refused, so the clock can never wrap.
        {"1000000000000001 1\n", "line 1: '1000000000000001' is not a time"},
        {"18446744073709551615 enter\n", "line 1: '18446744073709551615' is not a time"},
        {"99999999999999999999999999999 enter\n", "line 1: '99999999999999999999999999999' is not"},
        // Bytes that would act on a terminal are shown quoted.
        {"0 \x1b[2J\x07\n", "line 1: '\\x1b[2J\\x07' is not a key"},
        {"0 a\\b\n", "line 1: 'a\\\\b' is not a key"},
        {"0 \xff\n", "line 1: '\\xff' is not a key"},
        {"0 0x0000000000000000000000000000000000000100\n", "line 1: '0x000000000000000000000000000000...' is not a key"},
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
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().byte, 0xEE) << "accepted";
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// A file cut while it was written ends in part of a line: that part is left
// out, with a warning, and every whole line before it is read. A good last
// line without its line end is read as before.
TEST(KeyScript, ALastLineCutShortIsLeftOut) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<KeyEvent> events;
        bool warned;
    };
    const Case cases[] = {
        {"cut in a name", "0 enter\n6927 lef", {{0, 13}}, true},
        {"cut after a key: the line's keys go too", "0 enter\n15 65 ent", {{0, 13}}, true},
        {"cut after the time", "0 enter\n8277", {{0, 13}}, true},
        {"cut after the space", "0 enter\n8277 ", {{0, 13}}, true},
        {"cut in a hex byte", "0 enter\n9 0x", {{0, 13}}, true},
        {"cut in a time", "0 enter\n82x7", {{0, 13}}, true},
        {"bad before its last word", "0 enter\n8x 7 up", {{0, 13}}, true},
        {"a second end cut short", "0 end\n0 end", {}, true},
        {"whole but without line end", "0 enter\n9177 right", {{0, 13}, {9177, 224}, {9177, 77}}, false},
        {"a comment without line end", "0 enter\n# the e", {{0, 13}}, false},
        {"nothing but the cut line", "12", {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<KeyEvent> events;
        host::script::KeyScriptReader r(events);
        ASSERT_TRUE(r.feed(c.script));
        EXPECT_TRUE(r.finish()) << r.error();
        EXPECT_EQ(events, c.events);
        const std::string line = "line " + std::to_string(std::count(c.script.begin(), c.script.end(), '\n') + 1);
        if (c.warned)
            EXPECT_EQ(r.warning().rfind(line + " has no line end", 0), 0u) << r.warning();
        else
            EXPECT_EQ(r.warning(), "");
    }
    // With its line end, the same line is bad, as any other.
    std::string error;
    EXPECT_EQ(parse("0 enter\n6927 lef\n", &error).back().byte, 0xEE);
    EXPECT_EQ(error.rfind("line 2: 'lef' is not a key", 0), 0u) << error;
}

// "TIME end" marks where a recording ended: alone after its time, once, no
// key later than it; lines may still come in any order.
TEST(KeyScript, TheEndMark) {
    struct Case {
        const char* script;
        std::optional<std::uint64_t> end;
        std::vector<KeyEvent> keys;
        const char* error;  // start of the message; "" when good
    };
    const Case cases[] = {
        {"0 enter\n9000 end\n", 9000, {{0, 13}}, ""},
        {"0 end\n", 0, {}, ""},
        {"# a game left at the title\n2500 end # Ctrl-C\n", 2500, {}, ""},
        {"500 end\n500 enter\n", 500, {{500, 13}}, ""},  // a key at the very end
        {"9000 end\n0 enter\n", 9000, {{0, 13}}, ""},   // any order
        {"0 enter\n9000 end", 9000, {{0, 13}}, ""},      // no line end, and whole
        {"0 enter\n9000 en", {}, {{0, 13}}, ""},         // cut short: no end
        {"0 enter\n", {}, {{0, 13}}, ""},                // no mark: none
        {"100 end enter\n", {}, {}, "line 1: 'end' stands alone after its time"},
        {"100 enter end\n", {}, {}, "line 1: 'end' stands alone after its time"},
        {"100 end end\n", {}, {}, "line 1: 'end' stands alone after its time"},
        {"end 100\n", {}, {}, "line 1: 'end' is not a time"},
        {"100 END\n", {}, {}, "line 1: 'END' is not a key"},
        {"100 end\n\n200 end\n", {}, {}, "line 3: a second end mark (the first is on line 1)"},
        {"0 enter\n100 end\n150 left\n", {}, {}, "line 3: a key at 150 comes after the end at 100 on line 2"},
        {"150 left\n0 enter\n100 end\n", {}, {}, "line 3: the end at 100 comes before the key at 150 on line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::istringstream in(c.script);
        host::script::KeyScript script;
        std::string error;
        const bool ok = host::script::parseKeyScript(in, script, error);
        if (*c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
            continue;
        }
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(script.end, c.end);
        EXPECT_EQ(script.keys, c.keys);
    }
}

TEST(KeyScript, MessagesStayShortWhateverTheToken) {
    // A megabyte of escape bytes gives a line of message, not a megabyte:
    // the first 32 bytes, quoted, then "...".
    std::string error;
    const auto events = parse("0 " + std::string(1 << 20, '\x1b') + "\n", &error);
    EXPECT_EQ(events.back().byte, 0xEE);
    std::string shown;
    for (int i = 0; i < 32; ++i) shown += "\\x1b";
    EXPECT_EQ(error.rfind("line 1: '" + shown + "...' is not a key", 0), 0u) << error;
    EXPECT_LT(error.size(), 300u);
}

TEST(KeyScript, LineNumbersCountEveryLine) {
    std::string text(100000, '\n');
    text += "0 bad\n";
    std::string error;
    parse(text, &error);
    EXPECT_EQ(error.rfind("line 100001: ", 0), 0u) << error;
}

TEST(KeyScript, AnySplitIntoPiecesReadsTheSame) {
    const std::string script =
        "# steer\n0 enter\n5500   up 0x4B\t77 # turn\r\n\n7000 down 255\n9000 right";
    std::vector<KeyEvent> whole;
    host::script::KeyScriptReader once(whole);
    ASSERT_TRUE(once.feed(script));
    ASSERT_TRUE(once.finish());
    ASSERT_EQ(whole.size(), 10u);
    for (std::size_t a = 0; a <= script.size(); ++a) {
        for (std::size_t b = a; b <= script.size(); b += 3) {
            std::vector<KeyEvent> pieces;
            host::script::KeyScriptReader r(pieces);
            ASSERT_TRUE(r.feed(std::string_view(script).substr(0, a)));
            ASSERT_TRUE(r.feed(std::string_view(script).substr(a, b - a)));
            ASSERT_TRUE(r.feed(std::string_view(script).substr(b)));
            ASSERT_TRUE(r.finish());
            ASSERT_EQ(pieces, whole) << a << " " << b;
        }
    }
}

TEST(KeyScript, TheLargestScriptIsAcceptedAndOneByteMoreIsNot) {
    std::string text = "0 1\n";
    text.resize(host::script::kMostScriptBytes, ' ');
    std::string error;
    EXPECT_EQ(parse(text, &error), (std::vector<KeyEvent>{{0, 1}})) << error;
    text += ' ';
    parse(text, &error);
    EXPECT_NE(error.find("longer than 16777216 bytes"), std::string::npos) << error;
}

TEST(KeyScript, TheMostKeyBytesAreAcceptedAndOneMoreIsNot) {
    std::string text = "0";
    for (std::size_t i = 0; i < host::script::kMostKeyBytes; ++i) text += " 1";
    std::string error;
    EXPECT_EQ(parse(text, &error).size(), host::script::kMostKeyBytes) << error;
    text += "\n1 2\n";
    parse(text, &error);
    EXPECT_EQ(error, "line 2: more than 4194304 key bytes, the most a script may give");
}

TEST(KeyScript, EndlessInputStopsAtTheLimit) {
    // As --keys /dev/zero: no line end ever comes. The reader holds no
    // line, and stops once the limit is passed.
    std::vector<KeyEvent> events;
    host::script::KeyScriptReader r(events);
    const std::string zeros(1 << 16, '\0');
    std::uint64_t fed = 0;
    while (r.feed(zeros)) fed += zeros.size();
    EXPECT_EQ(fed, host::script::kMostScriptBytes);
    EXPECT_TRUE(events.empty());
    EXPECT_NE(r.error().find("16 MiB"), std::string::npos) << r.error();
}

}  // namespace
