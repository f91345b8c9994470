// The key decoder: terminal byte sequences in, the bytes a Windows console's
// _getch gives out. Expected pairs are the console's scan codes: 224 then
// up 72, left 75, right 77, down 80, Home 71, End 79, PgUp 73, PgDn 81,
// Ins 82, Del 83, F11 133, F12 134; 0 then 59 to 68 for F1 to F10.
#include "host/keyboard/key_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/terminal_keys.h"

namespace host::keyboard {
namespace {

using Bytes = support::KeyBytes;
using support::TerminalKeys;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Everything the decoder gives for in, key after key, as a complete read
// (timedOut true: nothing more is coming).
Bytes decodeAll(const Bytes& in) {
    return support::decodeWhole(in, [](std::span<const unsigned char>, const DecodedKey& k) {
        if (k.used == 0) ADD_FAILURE() << "need more, though the input is complete";
    });
}

struct Case {
    const char* name;
    std::string in;
    Bytes out;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EveryForm : public ::testing::TestWithParam<Case> {};

TEST_P(EveryForm, GivesTheConsoleBytes) {
    const Case& c = GetParam();
    EXPECT_EQ(decodeAll(bytesOf(c.in)), c.out) << c.name;
    // A whole sequence is one key: taken in one go, also when more may come.
    const Bytes in = bytesOf(c.in);
    const DecodedKey k = decodeKey(in, false);
    const bool oneKey = c.out.empty() || c.out[0] != 27;
    if (c.in.size() > 1 && c.in[0] == '\x1b' && oneKey) {
        EXPECT_EQ(k.used, in.size()) << c.name;
    }
}

const Case kForms[] = {
    // Arrows: normal mode and application mode.
    {"up csi", "\x1b[A", {224, 72}},
    {"down csi", "\x1b[B", {224, 80}},
    {"right csi", "\x1b[C", {224, 77}},
    {"left csi", "\x1b[D", {224, 75}},
    {"up ss3", "\x1bOA", {224, 72}},
    {"down ss3", "\x1bOB", {224, 80}},
    {"right ss3", "\x1bOC", {224, 77}},
    {"left ss3", "\x1bOD", {224, 75}},
    // Modifiers do not change the key.
    {"ctrl up", "\x1b[1;5A", {224, 72}},
    {"shift left", "\x1b[1;2D", {224, 75}},
    // Home and End in each terminal's form.
    {"home csi", "\x1b[H", {224, 71}},
    {"home ss3", "\x1bOH", {224, 71}},
    {"home vt220", "\x1b[1~", {224, 71}},
    {"home rxvt", "\x1b[7~", {224, 71}},
    {"end csi", "\x1b[F", {224, 79}},
    {"end ss3", "\x1bOF", {224, 79}},
    {"end vt220", "\x1b[4~", {224, 79}},
    {"end rxvt", "\x1b[8~", {224, 79}},
    // Editing keys.
    {"insert", "\x1b[2~", {224, 82}},
    {"delete", "\x1b[3~", {224, 83}},
    {"page up", "\x1b[5~", {224, 73}},
    {"page down", "\x1b[6~", {224, 81}},
    {"ctrl delete", "\x1b[3;5~", {224, 83}},
    // Function keys: xterm, vt220 and the Linux console.
    {"f1 ss3", "\x1bOP", {0, 59}},
    {"f2 ss3", "\x1bOQ", {0, 60}},
    {"f3 ss3", "\x1bOR", {0, 61}},
    {"f4 ss3", "\x1bOS", {0, 62}},
    {"f1 vt220", "\x1b[11~", {0, 59}},
    {"f4 vt220", "\x1b[14~", {0, 62}},
    {"f1 modified", "\x1b[1;2P", {0, 59}},
    {"f1 linux", "\x1b[[A", {0, 59}},
    {"f5 linux", "\x1b[[E", {0, 63}},
    {"f5", "\x1b[15~", {0, 63}},
    {"f6", "\x1b[17~", {0, 64}},
    {"f7", "\x1b[18~", {0, 65}},
    {"f8", "\x1b[19~", {0, 66}},
    {"f9", "\x1b[20~", {0, 67}},
    {"f10", "\x1b[21~", {0, 68}},
    {"f11", "\x1b[23~", {224, 133}},
    {"f12", "\x1b[24~", {224, 134}},
    {"shift tab", "\x1b[Z", {0, 15}},
    // Numeric keypad in application mode gives what its keys show.
    {"keypad 0", "\x1bOp", {'0'}},
    {"keypad 9", "\x1bOy", {'9'}},
    {"keypad enter", "\x1bOM", {13}},
    {"keypad minus", "\x1bOm", {'-'}},
    // Plain bytes.
    {"enter cr", "\r", {13}},
    {"enter lf", "\n", {13}},
    {"backspace del", "\x7f", {8}},
    {"backspace bs", "\b", {8}},
    {"capital h steers", "H", {'H'}},
    {"small letter", "a", {'a'}},
    {"tab", "\t", {9}},
    {"ctrl at", std::string(1, '\0'), {0, 3}},
    {"high byte", "\xe4", {0xe4}},
    // Esc alone, and Esc before an ordinary key (Alt held, or two keys).
    {"lone esc", "\x1b", {27}},
    {"esc esc", "\x1b\x1b", {27, 27}},
    {"alt x", "\x1bx", {27, 'x'}},
    {"esc then arrow", "\x1b\x1b[A", {27, 224, 72}},
    // Sequences of keys a console does not have: taken, nothing given.
    {"keypad 5", "\x1b[E", {}},
    {"unknown tilde", "\x1b[99~", {}},
    {"paste start", "\x1b[200~", {}},
    {"mouse report", "\x1b[<0;10;5M", {}},
    {"intermediate", "\x1b[2$~", {}},
    // Numbers too long for any key: no overflow, and no wrapping round to a
    // key (2^32 + 3 would otherwise read as Delete).
    {"huge tilde", "\x1b[99999999999~", {}},
    {"wraps to delete", "\x1b[4294967299~", {}},
    {"huge modified", "\x1b[99999999999999999999;5~", {}},
    {"huge letter", "\x1b[99999999999A", {224, 72}},
};

INSTANTIATE_TEST_SUITE_P(Keys, EveryForm, ::testing::ValuesIn(kForms),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

TEST(KeyDecoder, KeysInOneReadComeOutInOrder) {
    // A held arrow key, Enter and a letter read together.
    EXPECT_EQ(decodeAll(bytesOf("\x1b[A\x1bOA\r\x1b[Dq")),
              (Bytes{224, 72, 224, 72, 13, 224, 75, 'q'}));
}

TEST(KeyDecoder, PartialSequencesNeedMoreUntilTimedOut) {
    const std::string partials[] = {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[1;", "\x1b[1;5",
                                    "\x1b[[", "\x1b[2", "\x1b[24"};
    for (const std::string& p : partials) {
        const Bytes in = bytesOf(p);
        EXPECT_EQ(decodeKey(in, false).used, 0u) << "waiting: " << p.size() << " bytes";
        // Timed out, the Esc is a key of its own; nothing after it is taken.
        const DecodedKey k = decodeKey(in, true);
        EXPECT_EQ(k.used, 1u);
        ASSERT_EQ(k.count, 1);
        EXPECT_EQ(k.bytes[0], 27);
    }
}

TEST(KeyDecoder, NothingIsLostAfterAnEscThatTimedOut) {
    // Esc, then "[" and "A" typed slowly: three keys, none dropped.
    EXPECT_EQ(decodeAll(bytesOf(std::string("\x1b[A").substr(0, 2))), (Bytes{27, '['}));
    EXPECT_EQ(decodeAll(bytesOf("\x1bO")), (Bytes{27, 'O'}));
}

TEST(KeyDecoder, MalformedSequenceGivesBackItsBytes) {
    // A control byte where the sequence should end: the Esc counts alone,
    // the rest is decoded as it comes.
    EXPECT_EQ(decodeAll(bytesOf("\x1b[1\r")), (Bytes{27, '[', '1', 13}));
    // Too long to be a key: the bytes come through, not swallowed.
    const std::string endless = "\x1b[" + std::string(40, '1') + "~";
    const Bytes out = decodeAll(bytesOf(endless));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front(), 27);
    EXPECT_EQ(out.size(), endless.size());
}

TEST(KeyDecoder, EmptyInputNeedsMore) {
    EXPECT_EQ(decodeKey({}, true).used, 0u);
    EXPECT_EQ(decodeKey({}, false).used, 0u);
}

// The queue with its clock: how the host uses the decoder between reads.
TEST(KeyQueue, SequenceSplitOverTwoReadsWithinTheDelay) {
    TerminalKeys term(1000);
    term.read(bytesOf("\x1b["));
    term.wait(kEscapeDelayMs - 1);
    EXPECT_TRUE(term.keys().empty());
    ASSERT_TRUE(term.deadline().has_value());
    EXPECT_EQ(*term.deadline(), 1000 + kEscapeDelayMs);
    term.read(bytesOf("A"));
    EXPECT_EQ(term.keys(), (Bytes{224, 72}));
    EXPECT_FALSE(term.deadline().has_value());
}

TEST(KeyQueue, EscAloneArrivesAfterTheDelay) {
    TerminalKeys term(500);
    term.read(bytesOf("\x1b"));
    EXPECT_TRUE(term.keys().empty());
    term.wait(kEscapeDelayMs - 1);
    EXPECT_TRUE(term.keys().empty());
    term.wait(1);
    EXPECT_EQ(term.keys(), (Bytes{27}));
    // The delay is tens of milliseconds, not the second curses waits.
    EXPECT_GE(kEscapeDelayMs, 10);
    EXPECT_LE(kEscapeDelayMs, 100);
}

TEST(KeyQueue, BytesAfterTheDelayAreSeparateKeys) {
    TerminalKeys term;
    term.read(bytesOf("\x1b"));
    term.wait(kEscapeDelayMs + 10);
    term.read(bytesOf("[A"));
    EXPECT_EQ(term.keys(), (Bytes{27, '[', 'A'}));
}

TEST(KeyQueue, ReadingNeverDropsOrReorders) {
    // Many keys fed in pieces; each byte is read once, in order.
    TerminalKeys term;
    const std::string stream = "\x1b[A\x1b[B" "ab\r\x1bOC\x1b[5~\x7f";
    for (char ch : stream) {
        const unsigned char b = static_cast<unsigned char>(ch);
        term.read(std::span<const unsigned char>(&b, 1));
        term.wait(1);
    }
    term.wait(kEscapeDelayMs);
    EXPECT_EQ(term.keys(), (Bytes{224, 72, 224, 80, 'a', 'b', 13, 224, 77, 224, 73, 8}));
}

TEST(KeyQueue, FrontDoesNotConsume) {
    KeyQueue q;
    const Bytes k = bytesOf("x");
    q.feed(k, 0);
    q.settle(0);
    ASSERT_FALSE(q.empty());
    EXPECT_EQ(q.front(), 'x');
    EXPECT_EQ(q.front(), 'x');
    q.pop();
    EXPECT_TRUE(q.empty());
}

}  // namespace
}  // namespace host::keyboard
