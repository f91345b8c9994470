#include "tmux_session.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace support {

namespace {

constexpr auto kPollEvery = std::chrono::milliseconds(100);

// Terminal colours have red in bit 0 and blue in bit 2, the console the reverse; green and bright
// stay put. So bright red 9 (1001) becomes 12 (1100).
int swapRedBlue(int c) { return (c & 0b1010) | ((c & 1) << 2) | ((c >> 2) & 1); }

// Applies one SGR sequence's parameters to the pen.
void applySgr(const std::string& params, PaneCell& pen) {
    std::vector<int> p;
    std::stringstream in(params);
    std::string item;
    while (std::getline(in, item, ';')) p.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
    // A bare ESC[m has no parameters and means a reset, the same as 0.
    if (p.empty()) p.push_back(0);
    // Parameters apply left to right, so "0;1;34" resets first and then leaves bold with
    // foreground 4.
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int v = p[i];
        if (v == 0) pen = PaneCell{};
        else if (v == 1) pen.bold = true;
        else if (v == 22) pen.bold = false;
        else if (v >= 30 && v <= 37) pen.fg = v - 30;
        else if (v == 39) pen.fg = -1;
        else if (v >= 40 && v <= 47) pen.bg = v - 40;
        else if (v == 49) pen.bg = -1;
        else if (v >= 90 && v <= 97) pen.fg = v - 90 + 8;
        else if (v >= 100 && v <= 107) pen.bg = v - 100 + 8;
        else if ((v == 38 || v == 48) && i + 1 < p.size()) {
            int colour = -2;  // a colour outside the palette
            // In 38;5;n the two extra numbers are consumed here, or n would be read as a code of
            // its own: 38;5;1 would turn on bold.
            if (p[i + 1] == 5 && i + 2 < p.size()) {
                colour = p[i + 2];
                i += 2;
            } else if (p[i + 1] == 2) {
                // Skips the 2 and the three colour components of 38;2;r;g;b; the colour stays -2,
                // which the console colour functions report as -1.
                i += 4;
            }
            (v == 38 ? pen.fg : pen.bg) = colour;
        }
    }
    pen.ch = " ";
}

}  // namespace

PaneScreen::PaneScreen(int cols, int rows, const std::string& captured)
    : cols_(cols), rows_(rows), cells_(static_cast<std::size_t>(cols * rows)) {
    // Cells never written keep the terminal's default colours.
    PaneCell pen;
    int row = 0, col = 0;
    std::size_t i = 0;
    // The pen carries over from row to row: a newline resets only the column. Rows past the grid
    // are not read.
    while (i < captured.size() && row < rows_) {
        const unsigned char b = static_cast<unsigned char>(captured[i]);
        if (b == '\n') {
            ++row;
            col = 0;
            ++i;
        } else if (b == 0x1B) {
            std::size_t j = i + 1;
            if (j < captured.size() && captured[j] == '[') {
                ++j;
                const std::size_t start = j;
                // Parameters end at the first byte from 0x40 to 0x7E. Only a final m changes the
                // pen; other sequences are skipped whole. When the input ends first, i lands past
                // the end and the loop stops.
                while (j < captured.size() &&
                       !(captured[j] >= 0x40 && captured[j] <= 0x7E))
                    ++j;
                if (j < captured.size() && captured[j] == 'm')
                    applySgr(captured.substr(start, j - start), pen);
                i = j + 1;
            } else {
                i = j + 1;  // other escapes carry no cell
            }
        } else {
            std::size_t len = 1;
            if (b >= 0xF0) len = 4;
            else if (b >= 0xE0) len = 3;
            else if (b >= 0xC0) len = 2;
            // Characters beyond the right edge are counted but not stored, so they cannot spill
            // into the next row's cells.
            if (col < cols_) {
                PaneCell c = pen;
                c.ch = captured.substr(i, len);
                cells_[static_cast<std::size_t>(row * cols_ + col)] = c;
            }
            ++col;
            i += len;
        }
    }
}

// Outside the grid this gives a blank default cell, so text() can run past an edge and read
// spaces. Inside, the reference lives only as long as the screen does.
const PaneCell& PaneScreen::at(int col, int row) const {
    static const PaneCell outside;
    if (col < 0 || row < 0 || col >= cols_ || row >= rows_) return outside;
    return cells_[static_cast<std::size_t>(row * cols_ + col)];
}

std::string PaneScreen::text(int col, int row, int n) const {
    std::string s;
    for (int x = col; x < col + n; ++x) s += at(x, row).ch;
    return s;
}

std::optional<std::pair<int, int>> PaneScreen::find(const std::string& wanted) const {
    for (int y = 0; y < rows_; ++y) {
        const std::string line = text(0, y, cols_);
        const std::size_t pos = line.find(wanted);
        if (pos == std::string::npos) continue;
        // Count cells, not bytes, up to the match.
        int col = 0;
        // With "│ab" and "ab" wanted, the match is at byte 3, but the first character takes all
        // three bytes, so the column is 1.
        for (std::size_t k = 0; k < pos;) {
            const unsigned char b = static_cast<unsigned char>(line[k]);
            k += b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            ++col;
        }
        return std::pair(col, y);
    }
    return std::nullopt;
}

std::vector<std::string> PaneScreen::textRows() const {
    std::vector<std::string> rows;
    for (int y = 0; y < rows_; ++y) {
        std::string t = text(0, y, cols_);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        // Blank rows are left out, so an index into the result is not a screen row.
        if (!t.empty()) rows.push_back(t);
    }
    return rows;
}

std::string PaneScreen::dump() const {
    std::string s;
    for (int y = 0; y < rows_; ++y) s += "|" + text(0, y, cols_) + "|\n";
    return s;
}

int consoleTextColour(const PaneCell& c) {
    if (c.fg < 0 || c.fg > 15) return -1;
    int ansi = c.fg;
    // Bold brightens only the colours 0 to 7: bold blue is 4, then 12, which swaps to 9.
    if (ansi < 8 && c.bold) ansi += 8;
    return swapRedBlue(ansi);
}

int consoleBackColour(const PaneCell& c) {
    if (c.bg < 0 || c.bg > 15) return -1;
    return swapRedBlue(c.bg);
}

TmuxSession::TmuxSession(int cols, int rows, const std::string& script)
    : cols_(cols), rows_(rows) {
    // The process id separates test programs running at once, the counter the sessions within one.
    static std::atomic<int> counter{0};
    socket_ = "gobbla-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    // Should the test itself be killed before its destructor runs, the
    // server ends by itself, and the game with it (its terminal hangs up).
    const std::string watchdog =
        "(sleep 600; tmux -L '" + socket_ + "' kill-server) >/dev/null 2>&1 &\n";
    dir_.write("script.sh", watchdog + script);
    // The server stays after this call: it must not hold our output open.
    ProgramIo detached;
    detached.quiet = true;
    runProgram({"env", "-u", "TMUX", "tmux", "-L", socket_, "-f", "/dev/null", "new-session", "-d",
                "-x", std::to_string(cols), "-y", std::to_string(rows), "sh " + dir_.file("script.sh")},
               detached);
}

TmuxSession::~TmuxSession() { tmux({"kill-server"}); }

std::string TmuxSession::tmux(const std::vector<std::string>& args) const {
    // A test run from inside tmux must not reach the user's server.
    std::vector<std::string> argv = {"env", "-u", "TMUX", "tmux", "-L", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv).out;
}

PaneScreen TmuxSession::capture() const {
    // -e keeps the colour sequences and -N the trailing spaces, which may carry a background
    // colour.
    return PaneScreen(cols_, rows_, tmux({"capture-pane", "-p", "-e", "-N"}));
}

void TmuxSession::keys(const std::vector<std::string>& names) const {
    std::vector<std::string> args = {"send-keys"};
    args.insert(args.end(), names.begin(), names.end());
    tmux(args);
}

void TmuxSession::hexKeys(const std::vector<std::string>& bytes) const {
    std::vector<std::string> args = {"send-keys", "-H"};
    args.insert(args.end(), bytes.begin(), bytes.end());
    tmux(args);
}

void TmuxSession::resize(int cols, int rows) {
    tmux({"resize-window", "-x", std::to_string(cols), "-y", std::to_string(rows)});
    // capture() sizes its grid from these, so they must follow the pane.
    cols_ = cols;
    rows_ = rows;
}

std::string TmuxSession::display(const std::string& format) const {
    std::string s = tmux({"display-message", "-p", format});
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

bool TmuxSession::waitFor(const std::function<bool(const PaneScreen&)>& ready,
                          std::chrono::seconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The check comes before the clock, so even a zero timeout looks at the screen once.
        if (ready(capture())) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(kPollEvery);
    }
}

std::optional<std::string> TmuxSession::waitForFile(const std::string& name,
                                                    std::chrono::seconds timeout) const {
    // Whole lines only: a shell's `echo $? > status` makes the file before
    // it writes the line, and a look in between would read it empty.
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        auto s = dir_.read(name);
        if (s && !s->empty() && s->back() == '\n') return s;
        if (std::chrono::steady_clock::now() > end) return s;
        std::this_thread::sleep_for(kPollEvery);
    }
}

long TmuxSession::programPid() const {
    const auto pid = waitForFile("pid");
    return pid ? std::atol(pid->c_str()) : -1;
}

bool TmuxSession::signal(int sig) const {
    const long pid = programPid();
    // The test on pid matters: kill() takes -1 as every process it may signal and 0 as the
    // caller's own group.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), sig) == 0;
}

bool TmuxSession::waitForDisplay(const std::string& format, const std::string& want,
                                 std::chrono::seconds timeout) const {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (display(format) == want) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(kPollEvery);
    }
}

std::string gameScript(const std::string& program, const std::string& env, const std::string& redirect) {
    // The shell outlives Ctrl-C and Ctrl-\ (a trap, which the program does
    // not inherit) to report the status; no core files from SIGQUIT or SIGABRT.
    std::string s;
    s += "trap : INT QUIT\n";
    s += "ulimit -c 0\n";
    s += "cd \"$(dirname \"$0\")\"\n";
    s += "printf '\\033]2;user-title\\007'\n";
    s += "stty -g > before\n";
    // exec keeps the process id, so the $$ written beforehand is the program's. The rename lets
    // waitForFile() see "pid" only once it is complete. The spliced words sit inside single quotes
    // and so must contain none.
    s += "sh -c 'echo $$ > pid.part; mv pid.part pid; exec env XDG_STATE_HOME=\"$PWD/state\" " + env + " " + program + " " + redirect + "'\n";
    // The status is saved first because stty would overwrite $?.
    s += "s=$?; stty -g > after\n";
    // Written after "after", so a test that has seen "status" can read the final terminal settings
    // too.
    s += "echo $s > status.part; mv status.part status\n";
    s += "exec sleep 1000\n";
    return s;
}

}  // namespace support
