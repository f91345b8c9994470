// The key-script writer: lines in the runner's grammar that its reader gives
// back byte for byte, names only where the bytes are exactly a named key,
// and a file that holds every line written, whole.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "host/script/key_script_writer.h"
#include "host/script/key_script.h"

namespace {

using host::script::KeyEvent;
using host::script::keyScriptHeader;
using host::script::keyScriptLine;
using host::script::KeyScriptWriter;

std::vector<KeyEvent> parsed(const std::string& text) {
    std::istringstream in(text);
    std::vector<KeyEvent> events;
    std::string error;
    EXPECT_TRUE(host::script::parseKeyScript(in, events, error)) << error << "\n" << text;
    return events;
}

TEST(KeyScriptLine, NamesWhereTheBytesMatch) {
    struct Case {
        std::uint64_t time;
        std::vector<unsigned char> bytes;
        const char* line;
    };
    const Case cases[] = {
        {0, {13}, "0 enter\n"},
        {5, {27}, "5 esc\n"},
        {7, {32}, "7 space\n"},
        {150, {224, 72}, "150 up\n"},
        {300, {224, 80}, "300 down\n"},
        {450, {224, 75}, "450 left\n"},
        {600, {224, 77}, "600 right\n"},
        // Extended keys without a name, a lone prefix, a second byte alone.
        {10, {224, 71}, "10 224 71\n"},
        {11, {0, 59}, "11 0 59\n"},
        {12, {224}, "12 224\n"},
        {13, {75}, "13 75\n"},
        // The arrow codes are letters too: 'H' alone is no arrow.
        {14, {72, 77}, "14 72 77\n"},
        {15, {65, 13, 224, 77, 0, 255}, "15 65 enter right 0 255\n"},
        {18446744073709551615ull, {1}, "18446744073709551615 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(keyScriptLine(c.time, c.bytes), c.line);
    }
}

TEST(KeyScriptLine, ReadsBackAsTheSameBytes) {
    // Every byte value, alone and after each prefix, at a few times.
    std::string script = keyScriptHeader("gobbla", "9.9.9");
    std::vector<KeyEvent> want;
    std::uint64_t t = 0;
    for (int b = 0; b < 256; ++b) {
        for (const std::vector<unsigned char>& bytes :
             {std::vector<unsigned char>{static_cast<unsigned char>(b)},
              std::vector<unsigned char>{224, static_cast<unsigned char>(b)},
              std::vector<unsigned char>{0, static_cast<unsigned char>(b)}}) {
            script += keyScriptLine(t, bytes);
            for (unsigned char x : bytes) want.push_back(KeyEvent{t, x});
            t += 17;
        }
    }
    EXPECT_EQ(parsed(script), want);
}

TEST(KeyScriptHeader, IsOneCommentLineNamingProgramAndVersion) {
    const std::string h = keyScriptHeader("gobbla", "1.2.3");
    EXPECT_EQ(h.rfind("# gobbla 1.2.3 ", 0), 0u) << h;
    EXPECT_EQ(h.find('\n'), h.size() - 1);
    EXPECT_TRUE(parsed(h).empty());
}

class WriterFile : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/gobbla-writer-XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path_ = name;
    }
    void TearDown() override { std::remove(path_.c_str()); }
    std::string contents() const {
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string path_;
};

TEST_F(WriterFile, EveryLineIsInTheFileAsSoonAsItIsWritten) {
    {
        std::ofstream old(path_);
        old << "999 stale contents that must go\n";
    }
    KeyScriptWriter w;
    ASSERT_EQ(w.open(path_, "# head\n"), "");
    EXPECT_EQ(contents(), "# head\n");
    const unsigned char enter[] = {13};
    const unsigned char left[] = {224, 75};
    ASSERT_TRUE(w.write(1500, enter));
    // Not buffered in the process: a signal now would leave this line.
    EXPECT_EQ(contents(), "# head\n1500 enter\n");
    ASSERT_TRUE(w.write(8100, left));
    EXPECT_EQ(contents(), "# head\n1500 enter\n8100 left\n");
    w.close();
    EXPECT_FALSE(w.write(9000, enter));  // closed: nothing more
    EXPECT_EQ(contents(), "# head\n1500 enter\n8100 left\n");
}

TEST_F(WriterFile, AFileThatCannotBeMadeIsExplained) {
    KeyScriptWriter w;
    EXPECT_NE(w.open("/nonexistent-folder/x.keys", "# h\n"), "");
    EXPECT_NE(w.open("/tmp", "# h\n"), "");  // a folder
    const unsigned char enter[] = {13};
    EXPECT_FALSE(w.write(0, enter));
}

TEST_F(WriterFile, AFileThatTakesNoBytesIsRefusedAtOnce) {
    KeyScriptWriter w;
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    // /dev/full takes the open and refuses every write with ENOSPC.
    EXPECT_NE(w.open("/dev/full", "# h\n"), "");
}

}  // namespace
