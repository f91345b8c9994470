// The terminal host on a pseudo-terminal of the test's own, with a console
// model of the test's own: it takes the terminal it is given, sends a frame
// when the device is presented and nothing when nothing changed, reads keys
// as a Windows console gives them, repaints after a resize, and gives the
// terminal back as it found it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <sys/wait.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>

#include "device/console_model.h"
#include "host/terminal/terminal_host.h"

namespace host::terminal {
namespace {

using namespace std::chrono_literals;

// A pseudo-terminal of 100 by 40, its output collected as it comes, so
// that the host never waits on a full buffer.
class Pty {
public:
    Pty() {
        winsize ws{};
        ws.ws_row = 40;
        ws.ws_col = 100;
        if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) std::abort();
        reader_ = std::thread([this] {
            while (!stop_) {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0) continue;
                char b[4096];
                const ssize_t n = ::read(master_, b, sizeof b);
                if (n <= 0) break;
                std::lock_guard<std::mutex> lock(m_);
                out_.append(b, static_cast<std::size_t>(n));
                log_.append(b, static_cast<std::size_t>(n));
                if (honour_) honour(std::string_view(b, static_cast<std::size_t>(n)));
            }
        });
    }
    ~Pty() {
        stop_ = true;
        reader_.join();
        ::close(slave_);
        ::close(master_);
    }
    int slave() const { return slave_; }
    // From now on a terminal that takes xterm's request for a size (CSI 8 ;
    // rows ; cols t): its size set and SIGWINCH sent, as a terminal's
    // window does.
    void honourResizes() { honour_ = true; }
    // Everything sent since the start, none of it taken.
    std::string log() {
        std::lock_guard<std::mutex> lock(m_);
        return log_;
    }
    void type(const std::string& keys) const {
        [[maybe_unused]] const ssize_t n = ::write(master_, keys.data(), keys.size());
    }
    void resize(int cols, int rows) const {
        winsize ws{};
        ws.ws_row = static_cast<unsigned short>(rows);
        ws.ws_col = static_cast<unsigned short>(cols);
        ::ioctl(master_, TIOCSWINSZ, &ws);
    }
    // Everything sent so far; taken, so that the next call has only what
    // comes after.
    std::string take() {
        std::lock_guard<std::mutex> lock(m_);
        std::string s;
        s.swap(out_);
        return s;
    }
    // Waits until what has come holds text (generously: a slow machine
    // only makes it slower); takes it all.
    std::string takeOnce(const std::string& text) {
        std::string got;
        for (int i = 0; i < 500 && got.find(text) == std::string::npos; ++i) {
            got += take();
            if (got.find(text) == std::string::npos) std::this_thread::sleep_for(10ms);
        }
        return got;
    }
    // Everything the host wrote before this call: a marker written on the
    // terminal's side comes out behind every byte written before it, so no
    // byte still on its way through the terminal is missed.
    std::string sync() {
        static const std::string kMarker = "\x1f<sync>\x1f";
        [[maybe_unused]] const ssize_t n = ::write(slave_, kMarker.data(), kMarker.size());
        std::string got = takeOnce(kMarker);
        const auto at = got.find(kMarker);
        if (at == std::string::npos) return got;
        {
            // Whatever came after the marker is the next call's.
            std::lock_guard<std::mutex> lock(m_);
            out_.insert(0, got.substr(at + kMarker.size()));
        }
        got.erase(at);
        return got;
    }

private:
    void honour(std::string_view chunk) {
        static const std::regex ask("\033\\[8;([0-9]+);([0-9]+)t");
        pending_.append(chunk);
        std::smatch m;
        while (std::regex_search(pending_, m, ask)) {
            resize(std::stoi(m[2]), std::stoi(m[1]));
            ::kill(::getpid(), SIGWINCH);
            pending_.erase(0, static_cast<std::size_t>(m.position(0) + m.length(0)));
        }
        if (pending_.size() > 32) pending_.erase(0, pending_.size() - 32);
    }

    int master_ = -1, slave_ = -1;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> honour_{false};
    std::mutex m_;
    std::string out_, log_, pending_;
};

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void print(device::ConsoleModel& m, int x, int y, const std::string& text) {
    m.setCursorPosition(x, y);
    for (const char ch : text) m.write(static_cast<unsigned char>(ch));
}

class HostOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TERM", "xterm-256color", 1);
        ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
        model.setCursorInfo(25, false);
    }
    Pty pty;
    termios before{};
    device::ConsoleModel model;
};

TEST_F(HostOnPty, SendsAFrameWhenPresentedAndNothingWhenNothingChanged) {
    TerminalHost host;
    ASSERT_EQ(host.start(pty.slave(), pty.slave()), "");
    print(model, 3, 2, "Hello");
    host.present(model);
    const std::string first = pty.sync();
    EXPECT_NE(first.find("Hello"), std::string::npos);
    EXPECT_NE(first.find("\033[?1049h"), std::string::npos);  // the alternate screen

    // Presented again, the same: not one byte. Then one cell: only it.
    host.present(model);
    host.pause(30);
    host.present(model);
    host.pause(30);
    EXPECT_EQ(pty.sync(), "");
    print(model, 4, 2, "a");
    host.present(model);
    const std::string change = pty.sync();
    EXPECT_NE(change.find("a"), std::string::npos);
    EXPECT_EQ(change.find("Hello"), std::string::npos);
    EXPECT_LT(change.size(), 20u) << change;

    host.finish();
    pty.takeOnce("\033[?1049l");
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_TRUE(sameSettings(before, after));
}

// The host copies only the device's rows changed since it last looked:
// every way the picture can change must still reach the terminal.
TEST_F(HostOnPty, EveryWayTheDeviceChangesReachesTheTerminal) {
    TerminalHost host;
    ASSERT_EQ(host.start(pty.slave(), pty.slave()), "");
    print(model, 3, 2, "Hello");
    host.present(model);
    ASSERT_NE(pty.sync().find("Hello"), std::string::npos);

    // Another row: only it.
    print(model, 3, 10, "World");
    host.present(model);
    std::string got = pty.sync();
    EXPECT_NE(got.find("World"), std::string::npos) << got;
    EXPECT_EQ(got.find("Hello"), std::string::npos) << got;

    // A scroll moves every row up: both words show again, a row higher.
    model.scrollUp();
    host.present(model);
    got = pty.sync();
    EXPECT_NE(got.find("Hello"), std::string::npos) << got;
    EXPECT_NE(got.find("World"), std::string::npos) << got;

    // The window moves down the buffer: no cell changed, the picture did.
    ASSERT_TRUE(model.setWindow(device::Rect{0, 1, 79, 25}));
    host.present(model);
    got = pty.sync();
    EXPECT_NE(got.find("Hello"), std::string::npos) << got;

    // The device is given other contents whole (the window where it was,
    // and fewer changes counted than the device had).
    device::ConsoleModel other;
    other.setCursorInfo(25, false);
    ASSERT_TRUE(other.setWindow(device::Rect{0, 1, 79, 25}));
    print(other, 3, 3, "Other");
    model = other;
    host.present(model);
    got = pty.sync();
    EXPECT_NE(got.find("Other"), std::string::npos) << got;

    // Another device, then the first one again.
    device::ConsoleModel second;
    second.setCursorInfo(25, false);
    print(second, 3, 2, "Again");
    host.present(second);
    EXPECT_NE(pty.sync().find("Again"), std::string::npos);
    host.present(model);
    got = pty.sync();
    EXPECT_NE(got.find("Other"), std::string::npos) << got;
}

TEST_F(HostOnPty, KeysArriveAsAWindowsConsoleGivesThem) {
    TerminalHost host;
    ASSERT_EQ(host.start(pty.slave(), pty.slave()), "");
    host.present(model);
    pty.type("\033[Aq\r");
    EXPECT_EQ(host.readKey(false), 224);
    EXPECT_EQ(host.readKey(false), 72);
    EXPECT_EQ(host.readKey(false), 'q');
    EXPECT_EQ(host.readKey(false), 13);
    EXPECT_FALSE(host.keyWaiting());
    // A byte that comes during a pause is read by it, and waits.
    pty.type("x");
    for (int i = 0; i < 500 && !host.keyWaiting(); ++i) host.pause(10);
    ASSERT_TRUE(host.keyWaiting());
    EXPECT_EQ(host.readKey(false), 'x');
}

TEST_F(HostOnPty, APauseNeverEndsEarly) {
    TerminalHost host;
    ASSERT_EQ(host.start(pty.slave(), pty.slave()), "");
    host.present(model);
    const auto t0 = std::chrono::steady_clock::now();
    host.pause(120);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 120ms);
}

// A slow signal handler of the program's own: it takes 40 ms of the
// processor each time.
extern "C" void slowHandler(int) {
    const auto until = std::chrono::steady_clock::now() + 40ms;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Signals during a tone (a storm of SIGWINCH or SIGCONT, here ten signals
// whose handler takes 40 ms each) stretch it not at all: it sleeps to its
// end, not for what was left of it after each handler, which would add the
// 400 ms the handlers took to its second.
TEST_F(HostOnPty, SignalsDuringAToneStretchItNot) {
    struct sigaction slow {}, before {};
    slow.sa_handler = slowHandler;
    sigemptyset(&slow.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &slow, &before), 0);  // the host leaves a handled signal alone
    TerminalHost host;
    ASSERT_EQ(host.start(pty.slave(), pty.slave()), "");
    host.present(model);
    const pthread_t self = pthread_self();
    std::thread signals([&] {
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(90ms);
            pthread_kill(self, SIGUSR1);
        }
    });
    const auto t0 = std::chrono::steady_clock::now();
    host.tone(440, 1000);
    const auto took = std::chrono::steady_clock::now() - t0;
    signals.join();
    host.finish();
    sigaction(SIGUSR1, &before, nullptr);
    EXPECT_GE(took, 1000ms);
    EXPECT_LT(took, 1200ms) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
}

TEST_F(HostOnPty, AResizeRepaintsEverythingAtTheNewSize) {
    TerminalHost host;
    ASSERT_EQ(host.start(pty.slave(), pty.slave()), "");
    print(model, 0, 0, "Corner");
    host.present(model);
    pty.sync();
    // The window (80 by 25) centred in 90 by 30: its top left at column 5
    // of row 2, five black cells into the row.
    pty.resize(90, 30);
    raise(SIGWINCH);
    host.pause(10);
    const std::string again = pty.sync();
    EXPECT_NE(again.find("\033[H\033[2J"), std::string::npos);  // cleared, then whole
    const std::size_t row = again.find("\033[3;1H     ");
    ASSERT_NE(row, std::string::npos) << again;
    EXPECT_EQ(again.find("Corner"), again.find("Corner", row)) << again;
}

// A terminal that says it is 65535 by 65535 costs what a large one does:
// the host keeps and sends only the part the game can use (a frame of
// 1024 by 512 cells at most, some half a megabyte on its first write).
TEST_F(HostOnPty, AHugeTerminalCostsWhatALargeOneDoes) {
    pty.resize(65535, 65535);
    TerminalHost host;
    ASSERT_EQ(host.start(pty.slave(), pty.slave()), "");
    print(model, 3, 2, "Hello");
    host.present(model);
    const std::string first = pty.sync();
    EXPECT_NE(first.find("Hello"), std::string::npos);
    EXPECT_LT(first.size(), 2u * 1024 * 512);
    host.finish();
}

// NO_COLOR's look: on a terminal of 256 colours, not one colour code, and
// bright text bold, as on a terminal without colours.
TEST_F(HostOnPty, MonochromeSendsNoColourAndBrightTextBold) {
    // A colour of 16, of 256, or the terminal's own back (xterm's op).
    const std::regex colour("\033\\[(3|4|9|10)[0-9]m|\033\\[[34]8;5;|\033\\[39;49m");
    for (const bool monochrome : {false, true}) {
        TerminalHost host;
        host.setMonochrome(monochrome);
        ASSERT_EQ(host.start(pty.slave(), pty.slave()), "");
        model.setAttribute(0x0C);  // light red
        print(model, 3, 2, "Hello");
        model.setAttribute(0x01);  // dark blue
        print(model, 3, 3, "World");
        host.present(model);
        const std::string frame = pty.sync();
        EXPECT_NE(frame.find("World"), std::string::npos);
        EXPECT_EQ(std::regex_search(frame, colour), !monochrome) << monochrome;
        // Bright text bold only where there are no colours to show it.
        EXPECT_EQ(frame.find("\033[1mHello") != std::string::npos, monochrome) << frame;
        host.finish();
        EXPECT_EQ(std::regex_search(pty.sync(), colour), !monochrome);  // the user's colours: op
    }
}

// --mute: a tone keeps its length, and the terminal is heard meanwhile.
TEST_F(HostOnPty, AMutedToneKeepsItsLength) {
    TerminalHost host;
    host.setMuted(true);
    ASSERT_EQ(host.start(pty.slave(), pty.slave()), "");
    host.present(model);
    const auto t0 = std::chrono::steady_clock::now();
    host.tone(440, 150);
    host.tone(440, 150);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 300ms);
    pty.type("k");
    host.tone(440, 50);
    EXPECT_TRUE(host.keyWaiting());
}

TEST_F(HostOnPty, AnUnknownTerminalTypeIsRefusedUntouched) {
    setenv("TERM", "no-such-terminal", 1);
    TerminalHost host;
    EXPECT_NE(host.start(pty.slave(), pty.slave()).find("no-such-terminal"), std::string::npos);
    host.finish();
    EXPECT_EQ(pty.sync(), "");
    termios after{};
    ASSERT_EQ(tcgetattr(pty.slave(), &after), 0);
    EXPECT_TRUE(sameSettings(before, after));
}

// A terminal smaller than the console window is asked to grow, only then
// and only as far as the window needs (a dimension already large enough
// kept), once for a size, and given its start's size back on the way out,
// after the rest of the giving back. Never inside tmux or screen, nor when
// the program says no: there, as where the terminal does not grow, the
// notice until the player enlarges it.
struct Grow {
    const char* name;
    int cols, rows;          // the terminal at start
    int width, height;       // the console window
    bool honoured;           // the terminal takes the request
    const char* ask;         // the request sent, or null for none
    bool allowed = true;     // setGrow
    const char* tmux = nullptr;
    const char* sty = nullptr;
    const char* term = "xterm-256color";
};

void PrintTo(const Grow& g, std::ostream* os) { *os << g.name; }

const Grow kGrows[] = {
    {"title_on_80x24", 80, 24, 50, 25, true, "\033[8;25;80t"},
    {"level_on_80x24", 80, 24, 30, 31, true, "\033[8;31;80t"},
    {"narrow_and_tall", 40, 40, 50, 25, true, "\033[8;40;50t"},
    {"both_too_small", 20, 10, 50, 31, true, "\033[8;31;50t"},
    {"large_enough", 100, 40, 50, 31, true, nullptr},
    {"exactly_enough", 50, 31, 50, 31, true, nullptr},
    {"refused", 80, 24, 50, 25, false, "\033[8;25;80t"},
    {"no_resize", 80, 24, 50, 25, true, nullptr, false},
    {"in_tmux", 80, 24, 50, 25, true, nullptr, true, "/tmp/tmux-0/default,1,0", nullptr, "xterm-256color"},
    {"in_screen", 80, 24, 50, 25, true, nullptr, true, nullptr, "1.pts-0.host", "xterm-256color"},
    {"tmux_term", 80, 24, 50, 25, true, nullptr, true, nullptr, nullptr, "tmux-256color"},
    {"screen_term", 80, 24, 50, 25, true, nullptr, true, nullptr, nullptr, "screen.xterm-256color"},
    {"empty_tmux_is_unset", 80, 24, 50, 25, true, "\033[8;25;80t", true, "", "", "xterm-256color"},
};

class GrowOnPty : public ::testing::TestWithParam<Grow> {
protected:
    void SetUp() override {
        const Grow& g = GetParam();
        const auto put = [](const char* name, const char* value) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        };
        put("TMUX", g.tmux);
        put("STY", g.sty);
        put("TERM", g.term);
    }
    void TearDown() override {
        unsetenv("TMUX");
        unsetenv("STY");
    }
    Pty pty;
};

// xterm's request for a size, whatever the size.
const std::regex kAnyAsk("\033\\[8;[0-9]+;[0-9]+t");

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_P(GrowOnPty, AsksOnlyWhenTooSmallOnlyAsFarAsNeededAndGivesTheSizeBack) {
    const Grow& g = GetParam();
    pty.resize(g.cols, g.rows);
    if (g.honoured) pty.honourResizes();
    device::ConsoleModel model;
    ASSERT_TRUE(model.setWindow({0, 0, g.width - 1, g.height - 1}));
    print(model, 1, 1, "Corner");
    TerminalHost host;
    host.setGrow(g.allowed);
    ASSERT_EQ(host.start(pty.slave(), pty.slave()), "");
    // Where the terminal stays small, the player enlarges it once the
    // notice shows.
    std::atomic<bool> done{false};
    std::thread player([&] {
        for (int i = 0; i < 1000 && !done; ++i) {
            if (pty.log().find("Enlarge the terminal") != std::string::npos) {
                pty.resize(std::max(g.cols, g.width), std::max(g.rows, g.height));
                ::kill(::getpid(), SIGWINCH);
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    });
    host.present(model);
    host.pause(10);  // held until the window fits
    done = true;
    player.join();
    const std::string during = pty.sync();
    const std::string log = pty.log();
    EXPECT_NE(during.find("Corner"), std::string::npos);
    if (g.ask) {
        EXPECT_EQ(count(log, g.ask), 1u) << log;
        // A terminal that grows never shows the notice.
        EXPECT_EQ(log.find("Enlarge") == std::string::npos, g.honoured) << log;
    } else {
        EXPECT_FALSE(std::regex_search(log, kAnyAsk)) << log;
        EXPECT_EQ(log.find("Enlarge") == std::string::npos, g.cols >= g.width && g.rows >= g.height) << log;
    }
    host.finish();
    const std::string after = pty.sync();
    const std::string back = "\033[8;" + std::to_string(g.rows) + ";" + std::to_string(g.cols) + "t";
    if (g.ask) {
        // After the alternate screen and the title are given back.
        const auto at = after.find(back);
        ASSERT_NE(at, std::string::npos) << after;
        EXPECT_GT(at, after.find("\033[?1049l")) << after;
        EXPECT_EQ(at + back.size(), after.size()) << after;
    } else {
        EXPECT_FALSE(std::regex_search(after, kAnyAsk)) << after;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GrowOnPty, ::testing::ValuesIn(kGrows),
                         [](const auto& info) { return std::string(info.param.name); });

// The ways out that signals take give the size back too: the host's own
// (SIGTERM, answered in its wait) and a fault's handler, whose restore
// has the bytes ready before the terminal is asked for another size.
class SizeBackOnSignal : public ::testing::TestWithParam<int> {};

TEST_P(SizeBackOnSignal, GivesTheStartsSizeBack) {
    unsetenv("TMUX");
    unsetenv("STY");
    setenv("TERM", "xterm-256color", 1);
    Pty pty;
    pty.resize(80, 24);
    const int sig = GetParam();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        device::ConsoleModel m;
        m.setWindow({0, 0, 49, 24});
        TerminalHost host;
        if (host.start(pty.slave(), pty.slave()) != "") ::_exit(3);
        // The terminal does not grow: the signal comes while the game waits,
        // from a timer, not a thread: a thread started in a child forked
        // from a process of threads can wait for ever on a lock that one of
        // the parent's threads held at the fork.
        sigevent ev{};
        ev.sigev_notify = SIGEV_SIGNAL;
        ev.sigev_signo = sig;
        timer_t timer{};
        const itimerspec in200ms{{0, 0}, {0, 200'000'000}};
        if (::timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0 || ::timer_settime(timer, 0, &in200ms, nullptr) != 0)
            ::_exit(5);
        host.present(m);
        host.pause(50);
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    const std::string all = pty.sync();
    const auto asked = all.find("\033[8;25;80t");
    ASSERT_NE(asked, std::string::npos) << all;
    EXPECT_NE(all.find("\033[8;24;80t", asked), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(Signals, SizeBackOnSignal, ::testing::Values(SIGTERM, SIGSEGV),
                         [](const auto& info) { return info.param == SIGTERM ? "sigterm" : "fault"; });

}  // namespace
}  // namespace host::terminal
