// The key names, three ways: the bytes a terminal's key decodes to, the
// bytes a script's name reads as, and the name the writer gives those
// bytes. Where they disagree, a recorded game replays as another.
#include <gtest/gtest.h>

#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "host/keyboard/key_decoder.h"
#include "host/script/key_script.h"
#include "host/script/key_script_writer.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Each name of the runner's key scripts, a terminal's sequence for that key,
// and the bytes a Windows console's _getch gives for it.
struct Named {
    const char* name;
    const char* terminal;
    Bytes bytes;
};
const Named kNamed[] = {
    {"up", "\x1b[A", {224, 72}},   {"down", "\x1b[B", {224, 80}}, {"left", "\x1b[D", {224, 75}},
    {"right", "\x1b[C", {224, 77}}, {"enter", "\r", {13}},        {"esc", "\x1b", {27}},
    {"space", " ", {32}},
};

Bytes decoded(const std::string& in) {
    // Complete: a lone Esc is the Esc key.
    const Bytes raw(in.begin(), in.end());
    const host::keyboard::DecodedKey k = host::keyboard::decodeKey(raw, true);
    EXPECT_EQ(k.used, raw.size()) << "one key";
    return Bytes(k.bytes, k.bytes + k.count);
}

Bytes read(const std::string& script) {
    std::istringstream in(script);
    std::vector<host::script::KeyEvent> events;
    std::string error;
    EXPECT_TRUE(host::script::parseKeyScript(in, events, error)) << error;
    Bytes bytes;
    for (const auto& e : events) bytes.push_back(static_cast<unsigned char>(e.byte));
    return bytes;
}

TEST(KeyNames, DecoderReaderAndWriterAgreeOnEveryName) {
    for (const Named& n : kNamed) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(decoded(n.terminal), n.bytes);
        EXPECT_EQ(read(std::string("0 ") + n.name + "\n"), n.bytes);
        EXPECT_EQ(host::script::keyScriptLine(0, n.bytes), std::string("0 ") + n.name + "\n");
    }
}

TEST(KeyNames, TheScriptsNamesAreExactlyTheseWithTheirBytes) {
    ASSERT_EQ(std::size(host::script::kKeyNames), std::size(kNamed));
    for (const host::script::KeyName& k : host::script::kKeyNames) {
        SCOPED_TRACE(std::string(k.name));
        const Named* match = nullptr;
        for (const Named& n : kNamed)
            if (k.name == n.name) match = &n;
        ASSERT_NE(match, nullptr) << "a name the key scripts' rules do not give";
        EXPECT_EQ(Bytes(k.bytes, k.bytes + k.count), match->bytes);
    }
}

TEST(KeyNames, ABadTokensMessageListsEveryName) {
    std::istringstream in("0 upp\n");
    std::vector<host::script::KeyEvent> events;
    std::string error;
    ASSERT_FALSE(host::script::parseKeyScript(in, events, error));
    EXPECT_NE(error.find("one of up, down, left, right, enter, esc, space"), std::string::npos) << error;
}

}  // namespace
