#include "programs/hall/replay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include "host/script/key_script.h"
#include "programs/hall/sha256.h"

namespace programs::hall {

namespace {

using Clock = std::chrono::steady_clock;

// ---- The recording, read as the runner reads it.

struct Reading {
    bool ok = false;
    std::string error;  // "line N: why", when not ok
    std::vector<host::script::KeyEvent> keys;
    std::optional<std::uint64_t> end;
};

Reading read(std::string_view recording) {
    Reading r;
    host::script::KeyScriptReader reader(r.keys);
    r.ok = reader.feed(recording) && reader.finish();
    if (!r.ok) {
        r.error = reader.error();
        r.keys.clear();
    }
    r.end = reader.end();
    return r;
}

std::string errorText(int error) { return std::generic_category().message(error); }

std::string duration(std::chrono::milliseconds ms) {
    const auto n = ms.count();
    return n % 1000 == 0 ? std::to_string(n / 1000) + " s" : std::to_string(n) + " ms";
}

std::string bytesText(std::size_t n) {
    if (n >= (1u << 30) && n % (1u << 30) == 0) return std::to_string(n >> 30) + " GiB";
    if (n >= (1u << 20) && n % (1u << 20) == 0) return std::to_string(n >> 20) + " MiB";
    return std::to_string(n) + " bytes";
}

// ---- The runner's records, read as they stream: of a frame only its
// header and the rows that say what the game reached; nothing is kept but
// those few rows.
//
// The screen rows come from the game: level setup draws the maze on a
// console of 30 by 31 with " Score:" on row 28 and " Level:" on row 29,
// the numbers from column 7 (and redraws the score every tick); the game
// over screen, on the same console, has "Game Over!" at column 10 of row
// 14 and "Score: N" at column 8 of row 16. The kill screen's "Score:"
// row holds no number, and the title (50 by 25) no such row at all.
class Records {
public:
    // The next bytes of standard output. False once they are not records.
    bool feed(const char* p, std::size_t n) {
        while (n != 0 && !bad_) {
            const void* lf = std::memchr(p, '\n', n);
            const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : n;
            if (keeping()) {
                if (line_.size() + take > kLongestKept) return fail();
                line_.append(p, take);
            }
            if (!lf) return true;
            endLine();
            line_.clear();
            p += take + 1;
            n -= take + 1;
        }
        return !bad_;
    }
    // At the end of the stream: whether it closed with its end record.
    bool complete() const { return !bad_ && ended_ && line_.empty() && rowsLeft_ == 0; }

    std::int64_t endMs() const { return endMs_; }
    // What the game reached: the last score and level the HUD showed (0
    // and 0 before the first level: the game's own level count starts at
    // 0), the game over screen's score when the game ended there.
    int score() const { return gameOverScore_ ? *gameOverScore_ : hudScore_.value_or(0); }
    int level() const { return hudLevel_.value_or(0); }

private:
    static constexpr std::size_t kLongestKept = 512;
    static constexpr int kPlayWidth = 30, kPlayHeight = 31;
    static constexpr int kScoreRow = 28, kLevelRow = 29;
    static constexpr int kGameOverRow = 14, kGameOverScoreRow = 16;

    bool fail() {
        bad_ = true;
        return false;
    }

    // Whether the line being read matters: a record's first line, or a row
    // of a play-sized frame that says something.
    bool keeping() const {
        if (rowsLeft_ == 0) return true;
        if (!playSized_ || row_ >= kPlayHeight) return false;
        return row_ == kScoreRow || row_ == kLevelRow || row_ == kGameOverRow || row_ == kGameOverScoreRow;
    }

    // Digits at the start of text, as a number (at most 9 of them), or none.
    static std::optional<int> number(std::string_view text) {
        int value = 0, digits = 0;
        while (digits < static_cast<int>(text.size()) && text[static_cast<std::size_t>(digits)] >= '0' &&
               text[static_cast<std::size_t>(digits)] <= '9') {
            if (++digits > 9) return std::nullopt;
            value = value * 10 + (text[static_cast<std::size_t>(digits - 1)] - '0');
        }
        if (digits == 0) return std::nullopt;
        return value;
    }
    static std::optional<int> after(std::string_view line, std::string_view prefix) {
        if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
        return number(line.substr(prefix.size()));
    }

    void endLine() {
        if (rowsLeft_ != 0) {
            row(line_);
            ++row_;
            --rowsLeft_;
            return;
        }
        if (ended_) {
            fail();  // nothing follows the end record
            return;
        }
        std::string_view line(line_);
        if (line.substr(0, 6) == "frame ") {
            frame(line);
        } else if (line.substr(0, 4) == "end ") {
            end(line);
        } else if (line.substr(0, 6) != "title " && line.substr(0, 5) != "beep ") {
            fail();
        }
    }

    // "frame t=T at=AT size=WxH cursor=X,Y": two times H lines follow.
    void frame(std::string_view line) {
        const std::size_t at = line.find(" size=");
        if (at == std::string_view::npos) {
            fail();
            return;
        }
        std::string_view size = line.substr(at + 6);
        const auto width = number(size);
        const std::size_t x = size.find('x');
        const auto height = x == std::string_view::npos ? std::nullopt : number(size.substr(x + 1));
        if (!width || !height || *height <= 0 || *height > 10000) {
            fail();
            return;
        }
        playSized_ = *width == kPlayWidth && *height == kPlayHeight;
        row_ = 0;
        rowsLeft_ = 2 * *height;
        gameOverShown_ = false;
        gameOverScore_.reset();
    }

    void row(std::string_view line) {
        if (!keeping()) return;
        switch (row_) {
            case kScoreRow:
                if (const auto s = after(line, " Score:")) hudScore_ = s;
                break;
            case kLevelRow:
                if (const auto l = after(line, " Level:")) hudLevel_ = l;
                break;
            case kGameOverRow:
                gameOverShown_ = line.substr(0, 20) == "          Game Over!";
                break;
            case kGameOverScoreRow:
                if (gameOverShown_) gameOverScore_ = after(line, "        Score: ");
                break;
            default: break;
        }
    }

    // "end t=T reason=R [code=N]"
    void end(std::string_view line) {
        std::int64_t ms = 0;
        std::size_t i = 6;
        if (line.substr(0, 6) == "end t=")
            for (; i < line.size() && i < 6 + 16 && line[i] >= '0' && line[i] <= '9'; ++i) ms = ms * 10 + (line[i] - '0');
        if (i == 6 || (i < line.size() && line[i] != ' ')) {
            fail();
            return;
        }
        endMs_ = ms;
        ended_ = true;
    }

    std::string line_;
    bool bad_ = false;
    bool ended_ = false;
    std::int64_t endMs_ = 0;
    bool playSized_ = false;
    int row_ = 0;
    int rowsLeft_ = 0;
    bool gameOverShown_ = false;
    std::optional<int> gameOverScore_;
    std::optional<int> hudScore_, hudLevel_;
};

// ---- The runner in a process of its own.

// A file of the recording's text, private to this process (mode 0600), gone
// when the object goes.
class TempFile {
public:
    ~TempFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    // The error text, or "" once the file holds text.
    std::string write(std::string_view text) {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/gobbla-hall-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return errorText(errno);
        path_ = pattern;
        while (!text.empty()) {
            const ssize_t n = ::write(fd, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : EIO;
                ::close(fd);
                return errorText(error);
            }
            text.remove_prefix(static_cast<std::size_t>(n));
        }
        if (::close(fd) != 0) return errorText(errno);
        return "";
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
};

bool makePipe(Fd& read, Fd& write) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read.fd = fds[0];
    write.fd = fds[1];
    return true;
}

// The child's process group, killed and reaped whatever way the parent
// leaves: no runner outlives its replay, and none is left a zombie.
class Child {
public:
    ~Child() {
        if (pid_ > 0) {
            kill();
            reap();
        }
    }
    void started(pid_t pid) { pid_ = pid; }
    pid_t pid() const { return pid_; }
    void kill() {
        if (pid_ > 0 && !reaped_) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);  // in case it had no time to make its group
        }
    }
    // Waits for the child's end (after it exited or was killed); its status.
    int reap() {
        while (!reaped_) {
            const pid_t r = ::wait4(pid_, &status_, 0, &usage_);
            if (r == pid_ || (r < 0 && errno != EINTR)) reaped_ = true;
        }
        return status_;
    }
    double cpuSeconds() const {
        return static_cast<double>(usage_.ru_utime.tv_sec + usage_.ru_stime.tv_sec) +
               static_cast<double>(usage_.ru_utime.tv_usec + usage_.ru_stime.tv_usec) / 1e6;
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    struct rusage usage_ {};
};

void limit(int resource, rlim_t soft, rlim_t hard) {
    const struct rlimit l {soft, hard};
    ::setrlimit(resource, &l);
}

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void becomeRunner(char* const* argv, int devNull, int out, int err, int report,
                               const ReplayLimits& limits) {
    ::setpgid(0, 0);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (const int s : {SIGPIPE, SIGXCPU, SIGXFSZ, SIGTERM, SIGINT, SIGHUP, SIGCHLD})
        ::sigaction(s, &standard, nullptr);
    if (::dup2(devNull, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
        const int e = errno;
        (void)!::write(report, &e, sizeof e);
        ::_exit(127);
    }
    const auto cpu = static_cast<rlim_t>(limits.cpuSeconds > 0 ? limits.cpuSeconds : 1);
    limit(RLIMIT_CPU, cpu, cpu + 1);  // SIGXCPU at the first, SIGKILL a second later
    if (limits.memoryBytes != 0) limit(RLIMIT_AS, limits.memoryBytes, limits.memoryBytes);
    limit(RLIMIT_CORE, 0, 0);
    limit(RLIMIT_FSIZE, 0, 0);  // it writes to its pipes, never to a file
    // Whatever else the server holds open (its sockets, its database) is
    // closed at exec; the report pipe too, which says the exec worked.
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
        for (int fd = 3; fd < 65536; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::execv(argv[0], argv);
    const int e = errno;
    (void)!::write(report, &e, sizeof e);
    ::_exit(127);
}

std::string signalName(int s) {
    switch (s) {
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        case SIGKILL: return "SIGKILL";
        case SIGTERM: return "SIGTERM";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        default: return "signal " + std::to_string(s);
    }
}

Replay failed(std::string why) {
    Replay r;
    r.outcome = Replay::Outcome::failed;
    r.why = std::move(why);
    return r;
}

Replay refused(std::string why) {
    Replay r;
    r.outcome = Replay::Outcome::refused;
    r.why = std::move(why);
    return r;
}

// The runner's refusal without its path: from "line N" on, when it names one.
std::string refusal(const std::string& err) {
    const std::string first = err.substr(0, err.find('\n'));
    const std::size_t at = first.find("line ");
    if (at == std::string::npos) return "the runner refused the recording";
    return "the recording, " + first.substr(at);
}

}  // namespace

Replay replay(std::string_view recording, const ReplayLimits& limits) {
    const Reading reading = read(recording);
    if (!reading.ok) return refused("the recording, " + reading.error);
    if (!reading.end) return refused("the recording has no end mark");
    if (*reading.end > static_cast<std::uint64_t>(std::max<std::int64_t>(limits.mostGameMs, 0))) {
        Replay r;
        r.outcome = Replay::Outcome::tooLong;
        r.why = "the recording's end mark lies at " + std::to_string(*reading.end) +
                " ms, past the longest game taken (" + std::to_string(limits.mostGameMs) + " ms)";
        return r;
    }

    TempFile file;
    if (const std::string error = file.write(recording); !error.empty())
        return failed("the recording could not be put down for its replay: " + error);

    std::string runner = limits.runner, keys = "--keys", path = file.path(), frames = "--frames", all = "all";
    char* argv[] = {runner.data(), keys.data(), path.data(), frames.data(), all.data(), nullptr};

    Fd outRead, outWrite, errRead, errWrite, reportRead, reportWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite) || !makePipe(reportRead, reportWrite))
        return failed("the replay could not be started: " + errorText(errno));
    Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (devNull.fd < 0) return failed("the replay could not be started: " + errorText(errno));

    const auto deadline = Clock::now() + limits.wall;
    Child child;
    const pid_t pid = ::fork();
    if (pid < 0) return failed("the replay could not be started: " + errorText(errno));
    if (pid == 0) becomeRunner(argv, devNull.fd, outWrite.fd, errWrite.fd, reportWrite.fd, limits);
    child.started(pid);
    ::setpgid(pid, pid);  // as the child does: whichever comes first
    outWrite.reset();
    errWrite.reset();
    reportWrite.reset();
    devNull.reset();

    // The report pipe closes at exec, or brings exec's error first.
    int execError = 0;
    for (;;) {
        const ssize_t n = ::read(reportRead.fd, &execError, sizeof execError);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof execError)) execError = 0;
        break;
    }
    if (execError != 0) return failed("the runner could not be started: " + errorText(execError));

    Records records;
    std::size_t printed = 0;
    std::string err;  // the first of standard error: enough for a message
    constexpr std::size_t kErrKept = 1024;
    static thread_local std::vector<char> buffer(1 << 16);
    bool outOpen = true, errOpen = true;
    std::string stopped;  // why the parent stopped the runner, if it did
    while (outOpen || errOpen) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            stopped = "the replay took longer than " + duration(limits.wall);
            break;
        }
        struct pollfd fds[2] = {{outOpen ? outRead.fd : -1, POLLIN, 0}, {errOpen ? errRead.fd : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count() + 1, INT_MAX)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            stopped = "the replay could not be followed: " + errorText(errno);
            break;
        }
        if (fds[0].revents != 0) {
            const ssize_t n = ::read(outRead.fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                outOpen = false;
            } else {
                printed += static_cast<std::size_t>(n);
                if (printed > limits.outputBytes) {
                    stopped = "the replay printed more than " + bytesText(limits.outputBytes) + " of records";
                    break;
                }
                if (!records.feed(buffer.data(), static_cast<std::size_t>(n))) {
                    stopped = "the runner's records could not be read";
                    break;
                }
            }
        }
        if (fds[1].revents != 0) {
            const ssize_t n = ::read(errRead.fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                errOpen = false;
            else if (err.size() < kErrKept)
                err.append(buffer.data(), std::min(static_cast<std::size_t>(n), kErrKept - err.size()));
        }
    }
    if (!stopped.empty()) {
        child.kill();
        child.reap();
        return failed(stopped);
    }

    // Both pipes closed: the runner has ended, or soon will; bounded by the
    // same deadline.
    int status = 0;
    for (;;) {
        siginfo_t info{};
        const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid) break;
        if (r < 0 && errno != EINTR) break;
        if (Clock::now() >= deadline) {
            child.kill();
            child.reap();
            return failed("the replay took longer than " + duration(limits.wall));
        }
        ::usleep(1000);
    }
    child.kill();  // anything it left behind in its group
    status = child.reap();

    if (WIFSIGNALED(status)) {
        const int s = WTERMSIG(status);
        if (s == SIGXCPU || (s == SIGKILL && child.cpuSeconds() >= limits.cpuSeconds))
            return failed("the replay used more than " + std::to_string(limits.cpuSeconds) + " s of CPU time");
        if (err.find("bad_alloc") != std::string::npos)
            return failed("the replay needed more than " + bytesText(limits.memoryBytes) + " of memory");
        return failed("the runner was killed by " + signalName(s));
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 2) return refused(refusal(err));
    if (err.find("bad_alloc") != std::string::npos || err.find("Cannot allocate memory") != std::string::npos)
        return failed("the replay needed more than " + bytesText(limits.memoryBytes) + " of memory");
    if (code == 1) return failed("the runner could not write its records");
    if (code != 0) return failed("the runner failed (exit status " + std::to_string(code) + ")");
    if (!records.complete()) return failed("the runner's records ended before their end record");

    Replay r;
    r.outcome = Replay::Outcome::verified;
    r.score = records.score();
    r.level = records.level();
    r.lengthMs = records.endMs();
    return r;
}

std::string digest(std::string_view recording) {
    const Reading reading = read(recording);
    Sha256 hash;
    if (!reading.ok) {
        // Not a game: its text as it is, apart from every canonical form
        // (which begins with "keys").
        hash.update("refused\n");
        hash.update(recording);
        return hash.finishHex();
    }
    // The canonical form: "keys", then one line "TIME BYTE" for each byte in
    // the order the runner delivers them (by time, and in script order
    // within one time), then "TIME end" for the end mark.
    std::vector<host::script::KeyEvent> keys = reading.keys;
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    std::string text = "keys\n";
    for (const auto& k : keys) {
        text += std::to_string(static_cast<std::uint64_t>(k.time));
        text += ' ';
        text += std::to_string(static_cast<unsigned>(k.byte));
        text += '\n';
        if (text.size() >= 4096) {
            hash.update(text);
            text.clear();
        }
    }
    if (reading.end) text += std::to_string(*reading.end) + " end\n";
    hash.update(text);
    return hash.finishHex();
}

std::int64_t endMarkMs(std::string_view recording) {
    const Reading reading = read(recording);
    if (!reading.ok || !reading.end) return -1;
    return static_cast<std::int64_t>(*reading.end);
}

}  // namespace programs::hall
