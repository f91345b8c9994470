#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>
#include <ctime>

#include "host/script/line_file.h"
#include "host/script/standard_streams_posix.h"

namespace host::script {

namespace {

// While a line is written, SIGPIPE and SIGXFSZ (the ways the system tells a
// writer that a pipe's reader has gone or that the file has reached its size
// limit) are held, and the ones the write raised are taken away after it:
// the write fails with EPIPE or EFBIG instead, and the program goes on,
// whatever it does with those signals otherwise. A signal that was already
// waiting stays for the program.
class QuietWrite {
public:
    QuietWrite() {
        sigemptyset(&held_);
        sigaddset(&held_, SIGPIPE);
        sigaddset(&held_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &held_, &before_);
        sigpending(&waiting_);
    }
    ~QuietWrite() {
        const int saved = errno;
        sigset_t now;
        sigpending(&now);
        for (const int sig : {SIGPIPE, SIGXFSZ}) {
            if (!sigismember(&now, sig) || sigismember(&waiting_, sig)) continue;
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, sig);
            const timespec none{0, 0};
            while (sigtimedwait(&one, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
        errno = saved;
    }
    QuietWrite(const QuietWrite&) = delete;
    QuietWrite& operator=(const QuietWrite&) = delete;

private:
    sigset_t held_, before_, waiting_;
};

// How long a line waits for a pipe's reader to make room: a reader that
// has let the pipe fill and reads nothing for this long is not reading, and
// the recording stops rather than the game.
constexpr std::chrono::milliseconds kReaderWait{500};

// Waits for room in fd, at most until giveUp; false when there is none
// then, or when a signal came (Ctrl-C is answered at once, not after the
// wait).
bool roomBy(int fd, std::chrono::steady_clock::time_point giveUp) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
}

}  // namespace

std::string LineFile::open(const std::string& path) {
    close(false);
    struct stat st;
    const bool existed = ::stat(path.c_str(), &st) == 0;
    // Non-blocking: a FIFO nobody reads is refused at once (ENXIO), and a
    // reader that stops reading never holds the game (append()).
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
    if (fd < 0) return errno == ENXIO ? "it is a pipe nobody reads" : std::strerror(errno);
    if (::fstat(fd, &st) != 0) {
        const std::string why = std::strerror(errno);
        ::close(fd);
        return why;
    }
    // The lines would be drawn over the game's screen.
    if (::isatty(fd)) {
        ::close(fd);
        return "it is a terminal";
    }
    // A file, a pipe or a socket a standard stream uses would mix the lines
    // with what goes there (a device that is no terminal, /dev/null, keeps
    // nothing).
    const bool shared = S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
    if (const int s = shared ? standardStreamOn(st) : -1; s >= 0) {
        ::close(fd);
        return std::string("it is the file ") + kStandardStreams[s] + " uses";
    }
    return opened(fd, S_ISREG(st.st_mode), !existed, path);
}

std::string LineFile::empty() {
    if (fd_ < 0) return std::strerror(EBADF);
    if (regular_ && (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0)) return std::strerror(errno);
    whole_ = 0;
    return {};
}

std::string LineFile::append(std::string_view line) {
    if (fd_ < 0) return std::strerror(EBADF);
    const QuietWrite quiet;
    // One write for the line; a regular file takes it whole unless the disk
    // is full or the file at its size limit, and then the rest is tried
    // once more, to learn why.
    std::size_t done = 0;
    const auto giveUp = std::chrono::steady_clock::now() + kReaderWait;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (roomBy(fd_, giveUp)) continue;
            // The part of a line a pipe took cannot be taken back; a line
            // up to PIPE_BUF bytes goes whole or not at all.
            return "its reader does not read";
        }
        const int why = n < 0 ? errno : EIO;
        // The part written is taken back: the file ends with its last whole
        // line, as a reader wants it.
        if (done > 0 && regular_) {
            const off_t whole = static_cast<off_t>(whole_);
            if (::ftruncate(fd_, whole) == 0) ::lseek(fd_, whole, SEEK_SET);
        }
        return std::strerror(why);
    }
    whole_ += line.size();
    return {};
}

void LineFile::close(bool removeIfMade) {
    if (fd_ < 0) return;
    if (removeIfMade && made_) {
        // Only the file this open made, should another have taken its name.
        struct stat mine, named;
        if (::fstat(fd_, &mine) == 0 && ::stat(path_.c_str(), &named) == 0 && sameFile(mine, named))
            ::unlink(path_.c_str());
    }
    ::close(fd_);
    fd_ = -1;
}

}  // namespace host::script
