// gobbla-headless: plays the real game on the headless host, with keys from
// a script and a virtual clock, and prints what happens as records.
//
//   gobbla-headless [--keys FILE] [--frames all|end|none] [--set NAME=VALUE]... [--max-ms N]
//                   [--cast FILE]
//
// Exit status: 0 when the run was recorded to its end, 1 when a record could
// not be written (the run stops at the first failed write; no cast is
// made), 2 when the arguments or the key script were bad or the script
// could not be read, or the cast could not be made.
#include <sys/stat.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "device/console_device.h"
#include "host/headless/headless_host.h"
#include "host/script/key_script_file.h"
#include "host/script/standard_streams.h"
#include "game/gobbla.h"
#include "programs/headless/cast.h"
#include "programs/headless/options.h"
#include "programs/headless/play.h"

namespace {

int fail(const std::string& message, int status, bool withUsage = false) {
    std::cerr << "gobbla-headless: " << message << "\n";
    if (withUsage) std::cerr << programs::headless::kUsage;
    return status;
}

#ifdef _WIN32
constexpr const char* kEndOfInput = "Ctrl-Z and Enter";
#else
constexpr const char* kEndOfInput = "Ctrl-D";
#endif
const std::string kTypedScriptHint = std::string("reading the key script from standard input (this terminal); end it with ") +
                                     kEndOfInput + ", or see gobbla-headless --help";

#ifdef __EMSCRIPTEN__
// Emscripten's isatty answers yes for every standard stream, a pipe too:
// node's own answer, or no where node gives none.
EM_JS(int, nodeIsatty, (int fd), {
    try {
        return require('tty').isatty(fd) ? 1 : 0;
    } catch (e) {
        return 0;
    }
});
bool typedAt(int fd) { return nodeIsatty(fd) != 0; }
#else
bool typedAt(int fd) { return isatty(fd) != 0; }
#endif

bool isOpen(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 || errno != EBADF;
}

// Thrown by the record writer at the first write that fails; the runner
// stops there.
struct WriteFailed {
    int error;
};

// Records to standard output through one buffer, written with write(2) so
// that every failure is seen: a full disk, a closed pipe (with SIGPIPE
// ignored; otherwise the signal ends the run, as for any pipeline).
class RecordWriter {
public:
    void put(std::string_view text) {
        if (buffer_.size() + text.size() > kFlushAt) flush();
        if (text.size() > kFlushAt)
            writeAll(text);
        else
            buffer_.append(text);
    }
    void flush() {
        writeAll(buffer_);
        buffer_.clear();
    }

private:
    static constexpr std::size_t kFlushAt = 64 * 1024;

    static void writeAll(std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) throw WriteFailed{n < 0 ? errno : EIO};
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    std::string buffer_;
};

int& variable(programs::headless::Variable v) {
    switch (v) {
    case programs::headless::Variable::levelcount: return game::levelcount;
    case programs::headless::Variable::livescount: return game::livescount;
    case programs::headless::Variable::highscore: break;
    }
    return game::highscore;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened, which would take a closed one's number
    // (and what is written there: a message into the cast).
    const unsigned closed = host::script::keepStandardDescriptors();
    const auto wasOpen = [closed](int fd) { return (closed & (1u << fd)) == 0 && isOpen(fd); };

    programs::headless::Options options;
    if (const std::string error = programs::headless::parseOptions(argc, argv, options); !error.empty())
        return fail(error, 2, true);

    if (!wasOpen(STDOUT_FILENO)) return fail("standard output is closed: nowhere to write the records", 1);
    RecordWriter out;
    if (options.help || options.version) {
        try {
            out.put(options.help ? std::string(programs::headless::kUsage)
                                 : std::string("gobbla-headless ") + GOBBLA_VERSION + "\n");
            out.flush();
        } catch (const WriteFailed& w) {
            return fail(std::string("cannot write the usage: ") + std::strerror(w.error), 1);
        }
        return 0;
    }

    host::script::KeyScript script;
    std::string warning;
    if (options.keys) {
        if (const std::string error = host::script::readKeyScriptFile(*options.keys, script, warning); !error.empty())
            return fail(error, 2);
    } else {
        if (!wasOpen(STDIN_FILENO)) return fail("standard input is closed: give the key script there or with --keys", 2);
        // Started alone in a terminal, the runner would wait without a word.
        if (typedAt(STDIN_FILENO)) std::cerr << "gobbla-headless: " << kTypedScriptHint << "\n";
        if (const std::string error = host::script::readKeyScript(STDIN_FILENO, "on standard input", script, warning);
            !error.empty())
            return fail(error, 2);
    }
    if (!warning.empty()) std::cerr << "gobbla-headless: " << warning << "\n";

    host::headless::HeadlessHost host;
    host.setSink([&out](std::string_view text) { out.put(text); });
    host.setKeys(std::move(script.keys), script.end);
    host.setFrames(options.frames);
    host.setMaxMs(options.maxMs);
    for (const auto& [name, value] : options.settings) variable(name) = value;
    device::Host* front = nullptr;
    if (options.cast) {
        if (const std::string why = programs::headless::cast::start(*options.cast, options.keys); !why.empty())
            return fail(why, 2);
        front = &programs::headless::cast::front(host);
    }

    try {
        programs::headless::play(host, game::main, front);
        out.flush();
    } catch (const WriteFailed& w) {
        // A run cut short makes no cast: an older one stays.
        if (options.cast) programs::headless::cast::discard();
        return fail(std::string("cannot write the records: ") + std::strerror(w.error), 1);
    }
    if (options.cast)
        if (const std::string why = programs::headless::cast::finish(host.now()); !why.empty()) return fail(why, 2);
    return 0;
}
