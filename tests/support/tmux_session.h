// The real `gobbla` in a tmux pane on a private server: start it at a size
// with a TERM, send keys and signals, read what the pane shows (characters
// and colours), and what tmux says of the terminal (cursor, alternate
// screen, title, keypad mode). Waits poll the screen with generous
// timeouts, never fixed sleeps, so a slow machine only makes them slower.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace support {

// One cell as tmux shows it: the character (UTF-8) and its colours as
// terminal colour numbers (-1 for the terminal's default).
struct PaneCell {
    std::string ch = " ";
    int fg = -1, bg = -1;
    bool bold = false;
};

class PaneScreen {
public:
    PaneScreen(int cols, int rows, const std::string& captured);
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    const PaneCell& at(int col, int row) const;
    // The characters of a row from col on, n cells.
    std::string text(int col, int row, int n) const;
    // Where text starts on the screen, searching row by row.
    std::optional<std::pair<int, int>> find(const std::string& text) const;
    // The rows that hold text, top to bottom, trailing blanks cut.
    std::vector<std::string> textRows() const;
    std::string dump() const;  // for failure messages

private:
    int cols_, rows_;
    std::vector<PaneCell> cells_;
};

// The console colour (0 to 15: bit 0 blue, bit 2 red, bit 3 bright) that a
// cell's text shows, read back from the terminal's colours: bright either as
// colours 8 to 15 or, on 8-colour terminals, as bold. -1 for the default.
int consoleTextColour(const PaneCell& c);
int consoleBackColour(const PaneCell& c);

class TmuxSession {
public:
    // Starts a private tmux server with one cols by rows pane running the
    // shell script text (run by /bin/sh).
    TmuxSession(int cols, int rows, const std::string& script);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Runs tmux on this session's server with args; returns its output.
    std::string tmux(const std::vector<std::string>& args) const;
    PaneScreen capture() const;
    void keys(const std::vector<std::string>& names) const;  // send-keys
    void hexKeys(const std::vector<std::string>& bytes) const;  // send-keys -H
    void resize(int cols, int rows);
    std::string display(const std::string& format) const;
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    const ScratchDir& dir() const { return dir_; }

    // Polls the pane until ready(screen) holds; false after the timeout.
    bool waitFor(const std::function<bool(const PaneScreen&)>& ready,
                 std::chrono::seconds timeout = std::chrono::seconds(60)) const;
    // Polls until the scratch file name holds a whole line (or more); its
    // content, or what it holds at the timeout, or nothing.
    std::optional<std::string> waitForFile(
        const std::string& name, std::chrono::seconds timeout = std::chrono::seconds(60)) const;
    // The program's process id, once the script has written it ("pid");
    // -1 when it never does.
    long programPid() const;
    // Sends the program signal sig; false when there was none to send it to.
    bool signal(int sig) const;
    // Polls until display(format) gives want.
    bool waitForDisplay(const std::string& format, const std::string& want,
                        std::chrono::seconds timeout = std::chrono::seconds(30)) const;

private:
    ScratchDir dir_{"terminal"};
    std::string socket_;
    int cols_, rows_;
};

// A shell script for a pane that runs program, the game under test (the
// build's gobbla, the installed one, gobbla.exe): records the terminal
// settings before and after, the program's pid (in "pid", the program itself
// by exec) and exit status (in "status"), sets the pane title to
// "user-title" first, and then idles so the pane stays for inspection. env
// is put before the program ("TERM=xterm LC_ALL=C.UTF-8"); redirect after it
// ("> out"); both are shell words, spliced as they are.
// The script runs in the session's scratch folder, which is also the
// program's XDG_STATE_HOME (its best score in "state/gobbla/best-score"), so
// no test touches a real home.
std::string gameScript(const std::string& program, const std::string& env, const std::string& redirect = "");

}  // namespace support
