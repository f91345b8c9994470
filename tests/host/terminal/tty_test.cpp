// The terminal taken over and given back: the raw settings the game plays
// in (the signal keys kept), the order of the strings that start and stop
// the terminal, and Ctrl-Z's hold on a pseudo-terminal of the test's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "host/terminal/tty.h"

namespace host::terminal {
namespace {

TEST(Tty, RawModeKeepsTheSignalKeysAndNothingElseOfCookedMode) {
    termios cooked{};
    cooked.c_iflag = ICRNL | IXON | BRKINT | ISTRIP | INLCR | IGNCR | PARMRK | IGNBRK | IUTF8;
    cooked.c_oflag = OPOST | ONLCR;
    cooked.c_lflag = ISIG | ICANON | ECHO | ECHONL | IEXTEN | ECHOE;
    cooked.c_cflag = CS7 | PARENB | CREAD;
    cooked.c_cc[VINTR] = 3;
    cooked.c_cc[VSUSP] = 26;
    const termios raw = tty::rawFrom(cooked);
    // Ctrl-C, Ctrl-Z and Ctrl-\ stay signals, on the user's keys.
    EXPECT_TRUE(raw.c_lflag & ISIG);
    EXPECT_EQ(raw.c_cc[VINTR], 3);
    EXPECT_EQ(raw.c_cc[VSUSP], 26);
    // Bytes as they come, one at a time, unechoed and untranslated.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ECHONL | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | BRKINT | ISTRIP | INLCR | IGNCR | PARMRK | IGNBRK), 0u);
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
    // Output as sent, eight bits a character.
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_EQ(raw.c_cflag & (CSIZE | PARENB), static_cast<tcflag_t>(CS8));
    // The rest as the user had it.
    EXPECT_TRUE(raw.c_iflag & IUTF8);
    EXPECT_TRUE(raw.c_cflag & CREAD);
    EXPECT_TRUE(raw.c_lflag & ECHOE);
}

TEST(Tty, TheStartAndStopStringsInTheirOrder) {
    TerminalEntry e;
    e.enterCa = "<ca>";
    e.exitCa = "</ca>";
    e.pushTitle = "<push>";
    e.popTitle = "<pop>";
    e.keypadOn = "<kx>";
    e.keypadOff = "</kx>";
    e.enableAcs = "<acs>";
    e.origPair = "<op>";
    e.screen.reset = "<sgr0>";
    e.screen.cursorOn = "<cnorm>";
    e.screen.clear = "<clear>";
    EXPECT_EQ(tty::takeOverBytes(e), "<ca><push><kx><acs>");
    // The game's screen goes with the alternate screen, the title last.
    EXPECT_EQ(tty::giveBackBytes(e), "</kx><sgr0><op><cnorm></ca><pop>");
    // Without one, the screen is cleared so that the game is not left behind.
    e.enterCa.clear();
    e.exitCa.clear();
    EXPECT_EQ(tty::takeOverBytes(e), "<push><kx><acs>");
    EXPECT_EQ(tty::giveBackBytes(e), "</kx><sgr0><op><cnorm><clear><pop>");
}

class Hold : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios saved{};
        tcgetattr(slave, &saved);
        tty::prepareRestore(slave, slave, saved, "");
        const termios raw = tty::rawFrom(saved);
        tcsetattr(slave, TCSANOW, &raw);
    }
    void TearDown() override {
        if (master >= 0) close(master);
        close(slave);
    }
    int master = -1, slave = -1;
};

TEST_F(Hold, AKeyGoesOnAndNeitherItNorTheRestOfItsSequenceReachesTheGame) {
    int answered = 0;
    ASSERT_EQ(write(master, "\033[A", 3), 3);  // one key: an arrow
    EXPECT_TRUE(tty::holdForKey([&] { ++answered; }));
    EXPECT_GE(answered, 1);  // the picture painted (and signals answered) first
    pollfd p{slave, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);  // nothing left for the game
}

TEST_F(Hold, TheTerminalGoneEndsTheHold) {
    close(master);
    master = -1;
    EXPECT_FALSE(tty::holdForKey([] {}));
}

}  // namespace
}  // namespace host::terminal
