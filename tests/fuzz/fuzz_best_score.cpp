// The best-score file's reader takes any bytes as the file: what it makes
// of them is compared with a second, plain reading of the rule written here
// (one decimal number from 0 to the largest int, an optional final newline,
// at most 16 bytes in all), both for the bytes alone and for the bytes put
// in a real file and read back the way a game reads it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "programs/player/best_score_file.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_best_score: %s\n", what);
    std::abort();
}

std::optional<int> plainReading(std::string_view s) {
    if (s.size() > 16) return std::nullopt;  // the file and the page alike
    if (!s.empty() && s.back() == '\n') s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
    if (s.size() > 10) return std::nullopt;  // past the largest int's ten digits
    long long value = 0;
    for (char c : s) value = value * 10 + (c - '0');
    if (value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// A private folder of its own, made once, in memory where there is such a
// file system (a write and a read per input).
const std::string& folder() {
    static const std::string f = [] {
        struct stat st {};
        std::string name = std::string(::stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp") + "/fuzz-best-score-XXXXXX";
        check(::mkdtemp(name.data()) != nullptr, "no scratch folder");
        return name;
    }();
    static const bool removedAtExit = [] {
        std::atexit([] {
            ::unlink((f + "/best-score").c_str());
            ::rmdir(f.c_str());
        });
        return true;
    }();
    (void)removedAtExit;
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<int> expected = plainReading(bytes);
    check(programs::player::best_score::parse(bytes) == expected, "parse disagrees with the rule");

    const std::string file = folder() + "/best-score";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    check(fd >= 0, "cannot write the file");
    check(::write(fd, data, size) == static_cast<ssize_t>(size), "cannot write the file");
    ::close(fd);
    const std::optional<int> read = programs::player::best_score::read(folder());
    check(read == expected, "read disagrees with the rule");
    return 0;
}
