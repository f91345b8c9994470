#include "programs/hall/cast.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

namespace programs::hall {
namespace {

// A folder of this cast's own under the temporary folder, gone with it.
struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gobbla-hall-cast-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no room for the cast's files");
        path = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

void limit(int resource, rlim_t value) {
    const rlimit r{value, value};
    setrlimit(resource, &r);
}

// Waits for the child until the deadline, on its pidfd where the kernel
// has one; returns its wait status, or -1 once it was killed for the time.
int waitBounded(pid_t pid, std::chrono::milliseconds wall) {
    const auto deadline = std::chrono::steady_clock::now() + wall;
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            status = -1;
            break;
        }
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
        }
    }
    if (fd >= 0) close(fd);
    return status;
}

}  // namespace

std::string makeCast(std::string_view recording, const CastLimits& limits) {
    Scratch scratch;
    const std::string keys = scratch.path + "/game.keys", cast = scratch.path + "/game.cast";
    {
        std::ofstream out(keys, std::ios::binary);
        out.write(recording.data(), static_cast<std::streamsize>(recording.size()));
        if (!out.flush()) throw std::runtime_error("no room for the cast's files");
    }
    std::vector<std::string> args = {limits.runner, "--keys", keys, "--frames", "none", "--cast", cast};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("the runner could not be started");
    if (pid == 0) {
        // Only what is safe after fork in a program with threads.
        setpgid(0, 0);
        limit(RLIMIT_CPU, static_cast<rlim_t>(limits.cpuSeconds));
        if (limits.memoryBytes != 0) limit(RLIMIT_AS, limits.memoryBytes);
        limit(RLIMIT_FSIZE, limits.castBytes);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    setpgid(pid, pid);
    const int status = waitBounded(pid, limits.wall);
    if (status == -1) throw std::runtime_error("making the cast took too long");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the runner could not make the cast");
    std::ifstream in(cast, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) throw std::runtime_error("the cast could not be read");
    if (text.empty()) throw std::runtime_error("the runner made no cast");
    return text;
}

}  // namespace programs::hall
