#include "tests/support/pg_cluster.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace support {
namespace {

// The server refuses to run as root: then it runs as nobody.
bool asRoot() { return geteuid() == 0; }

std::vector<std::string> ownerPrefix() {
    if (!asRoot()) return {};
    return {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
}

// A port nobody listens on now (the OS picks it); the server binds it a
// moment later, and a start that finds it taken tries another.
int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) throw std::runtime_error("socket");
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    close(s);
    if (!ok) throw std::runtime_error("no free port on 127.0.0.1");
    return ntohs(a.sin_port);
}

std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::string PgCluster::binDir() {
    std::error_code ec;
    std::string best;
    int bestVersion = -1;
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string name = e.path().filename().string();
        const std::string bin = e.path().string() + "/bin";
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        if (access((bin + "/initdb").c_str(), X_OK) != 0 || access((bin + "/pg_ctl").c_str(), X_OK) != 0) continue;
        const int version = std::stoi(name);
        if (version > bestVersion) {
            bestVersion = version;
            best = bin;
        }
    }
    return best;
}

PgCluster::PgCluster(bool durable) : bin_(binDir()), data_(scratch_.file("data")), durable_(durable) {
    if (bin_.empty()) throw std::runtime_error("no PostgreSQL server in /usr/lib/postgresql/*/bin");
    if (asRoot()) {
        const passwd* pw = getpwnam("nobody");
        const group* gr = getgrnam("nogroup");
        if (pw == nullptr || gr == nullptr || chown(scratch_.path().c_str(), pw->pw_uid, gr->gr_gid) != 0)
            throw std::runtime_error("cannot give " + scratch_.path() + " to nobody");
    }
    ProgramRun init = run({tool("initdb"), "-D", data_, "-U", "hall", "--auth=trust", "-E", "UTF8", "--locale=C.UTF-8",
                           "--no-sync", "--no-instructions"},
                          true);
    if (init.status != 0) throw std::runtime_error("initdb failed: " + init.out + init.err);

    // The guardian: reads its standard input until this program closes the
    // pipe, on purpose or by dying, then stops the server and removes the
    // folder. It sits in a session of its own, so that Ctrl-C on the tests
    // does not take it first.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::string stopAll;
    for (const std::string& p : ownerPrefix()) stopAll += shellQuoted(p) + " ";
    stopAll += shellQuoted(tool("pg_ctl")) + " -D " + shellQuoted(data_) +
               " -m immediate -w -t 30 stop >/dev/null 2>&1; rm -rf " + shellQuoted(scratch_.path());
    const std::string script = "cat >/dev/null; " + stopAll;
    guardian_ = fork();
    if (guardian_ == 0) {
        setsid();
        dup2(fds[0], 0);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[0]);
    guardianPipe_ = fds[1];
    if (guardian_ < 0) throw std::runtime_error("fork");

    for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
        port_ = freePort();
        running_ = tryStart();
    }
    if (!running_) throw std::runtime_error("PostgreSQL did not start: " + readFile(scratch_.file("log")));
}

PgCluster::~PgCluster() {
    if (running_) run({tool("pg_ctl"), "-D", data_, "-m", "immediate", "-w", "-t", "30", "stop"}, true);
    // The guardian finds the server stopped, removes the folder and ends.
    if (guardianPipe_ >= 0) close(guardianPipe_);
    if (guardian_ > 0) waitpid(guardian_, nullptr, 0);
}

ProgramRun PgCluster::run(std::vector<std::string> argv, bool asOwner) {
    if (asOwner) {
        const std::vector<std::string> prefix = ownerPrefix();
        argv.insert(argv.begin(), prefix.begin(), prefix.end());
    }
    ProgramIo io;
    io.env = {"PGCONNECT_TIMEOUT=10", "LC_ALL=C.UTF-8"};
    return runProgram(argv, io);
}

bool PgCluster::tryStart() {
    std::string options = "-c listen_addresses=127.0.0.1 -c port=" + std::to_string(port_) +
                          " -c unix_socket_directories=" + scratch_.path() + " -c max_connections=200";
    if (!durable_) options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
    ProgramRun r =
        run({tool("pg_ctl"), "-D", data_, "-l", scratch_.file("log"), "-o", options, "-w", "-t", "60", "start"}, true);
    return r.status == 0;
}

void PgCluster::start() {
    if (running_) return;
    running_ = tryStart();
    if (!running_) throw std::runtime_error("PostgreSQL did not start again: " + readFile(scratch_.file("log")));
}

void PgCluster::stop() {
    if (!running_) return;
    ProgramRun r = run({tool("pg_ctl"), "-D", data_, "-m", "fast", "-w", "-t", "60", "stop"}, true);
    if (r.status != 0) throw std::runtime_error("PostgreSQL did not stop: " + r.out + r.err);
    running_ = false;
}

std::string PgCluster::url(const std::string& database) const {
    return "postgresql://hall@127.0.0.1:" + std::to_string(port_) + "/" + database;
}

void PgCluster::createDatabase(const std::string& name) {
    ProgramRun r = run({tool("createdb"), "-h", "127.0.0.1", "-p", std::to_string(port_), "-U", "hall", name}, false);
    if (r.status != 0) throw std::runtime_error("createdb " + name + ": " + r.err);
}

std::string PgCluster::sql(const std::string& database, const std::string& text) {
    ProgramRun r = run({tool("psql"), "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                        std::to_string(port_), "-U", "hall", "-d", database, "-c", text},
                       false);
    if (r.status != 0) throw std::runtime_error("psql: " + r.err);
    return r.out;
}

}  // namespace support
