// gobbla-hall as an operator runs it: its own process on 127.0.0.1 at a
// port the system picks, the real runner and an SQLite file; submissions
// through gobbla-hall submit; stops by SIGTERM and SIGKILL. The scores
// expected follow from the rules: the route of the pellet scenario eats
// the dot of the cell left behind in each tick from the third.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "tests/support/game_rules.h"
#include "tests/support/headless_run.h"
#include "tests/support/process.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Enter and the steering bytes all at 0, read one a tick: left to (7,21),
// up to (7,19), left to (2,19), down to (2,21). Left in tick n's pause
// (3 <= n <= 17), the game has eaten n - 2 dots.
std::string route(int leftInTick) {
    std::string line = "0 13";
    for (const char* step : {"75", "75", "75", "75", "75", "75", "75", "75", "72", "72", "75", "75", "75", "75", "75",
                             "80", "80", "80"})
        line += std::string(" ") + step;
    const std::uint64_t end = rules::tickAt(static_cast<std::uint64_t>(leftInTick)) + rules::kTickMs / 2;
    return "# gobbla key script\n" + line + "\n" + std::to_string(end) + " end\n";
}
int scoreLeftInTick(int n) { return (n - 2) * 10; }

// A child process with its standard error read as it comes.
class Child {
public:
    explicit Child(const std::vector<std::string>& argv) {
        int pipeFds[2];
        if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(pipeFds[1], 2);
            execv(args[0], args.data());
            _exit(127);
        }
        close(pipeFds[1]);
        reader_ = std::thread([this, fd = pipeFds[0]] {
            char buffer[4096];
            ssize_t n;
            while ((n = read(fd, buffer, sizeof buffer)) > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                err_.append(buffer, static_cast<std::size_t>(n));
                changed_.notify_all();
            }
            close(fd);
        });
    }
    ~Child() {
        if (status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        reader_.join();
    }
    pid_t pid() const { return pid_; }
    // Waits (at most `wait`) for text to appear on its standard error.
    bool saw(const std::string& text, std::chrono::milliseconds wait = 20s) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, wait, [&] { return err_.find(text) != std::string::npos; });
    }
    std::string err() {
        std::lock_guard<std::mutex> lock(mutex_);
        return err_;
    }
    // Its exit status (128 + N for signal N), killed after `wait`.
    int wait(std::chrono::milliseconds most = 30s) {
        const auto until = std::chrono::steady_clock::now() + most;
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(5ms);
        }
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string err_;
    std::thread reader_;
};

// gobbla-hall serve on a port of the system's choice; the port as it says.
struct Hall {
    Hall(const support::ScratchDir& dir, std::vector<std::string> options = {}) {
        std::vector<std::string> argv = {GOBBLA_HALL_PATH, "serve", "--listen", "127.0.0.1:0", "--database",
                                         dir.file("hall.sqlite"), "--runner", support::headlessPath()};
#if GOBBLA_SANITIZED
        argv.insert(argv.end(), {"--replay-memory", "0"});
#endif
        argv.insert(argv.end(), options.begin(), options.end());
        child = std::make_unique<Child>(argv);
        if (!child->saw("serving http://127.0.0.1:")) throw std::runtime_error("no hall: " + child->err());
        std::smatch m;
        const std::string err = child->err();
        std::regex_search(err, m, std::regex("serving http://127\\.0\\.0\\.1:([0-9]+)/"));
        port = std::stoi(m[1]);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(60);
        c.set_connection_timeout(5);
        return c;
    }
    httplib::Result post(const std::string& name, const std::string& recording) const {
        return client().Post("/api/games", json{{"name", name}, {"recording", recording}}.dump(), "application/json");
    }
    json scores() const {
        auto r = client().Get("/api/scores");
        return r ? json::parse(r->body, nullptr, false) : json();
    }
    std::unique_ptr<Child> child;
    int port = 0;
};

support::ProgramRun submit(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {GOBBLA_HALL_PATH, "submit"};
    argv.insert(argv.end(), args.begin(), args.end());
    return support::runProgram(argv);
}

TEST(HallProcess, RanksWhatItReplayedAndTheClientSaysSo) {
    support::ScratchDir dir("hall");
    dir.write("short.keys", route(10));
    dir.write("long.keys", route(17));
    dir.write("unended.keys", "0 enter\n5000 left\n");
    Hall hall(dir);
    const std::string url = hall.url();

    support::ProgramRun r = submit({"--hall", url, "--name", "Ana", dir.file("short.keys")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Entered as game 1: rank 1, score " + std::to_string(scoreLeftInTick(10)) + ", level 1\n");
    r = submit({"--hall", url, "--name", "Bo", "--score", std::to_string(scoreLeftInTick(17)), dir.file("long.keys")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Entered as game 2: rank 1, score " + std::to_string(scoreLeftInTick(17)) + ", level 1\n");
    r = submit({"--hall", url + "/", "--name", "Cy", dir.file("long.keys")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Already in the hall as game 2: rank 1, score 150, level 1\n");

    // A forged claim: refused, with what the replay reached.
    r = submit({"--hall", url, "--name", "Di", "--score", "90", dir.file("short.keys")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(422)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("score 80, level 1"), std::string::npos) << r.err;
    r = submit({"--hall", url, "--name", "Di", dir.file("unended.keys")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(400)"), std::string::npos) << r.err;
    r = submit({"--hall", url, "--name", "Di\x01", dir.file("short.keys")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(400)"), std::string::npos) << r.err;

    const json table = hall.scores();
    ASSERT_EQ(table["total"], 2) << table.dump();
    EXPECT_EQ(table["entries"][0]["name"], "Bo");
    EXPECT_EQ(table["entries"][0]["score"], 150);
    EXPECT_EQ(table["entries"][1]["name"], "Ana");
    EXPECT_EQ(table["entries"][1]["score"], 80);
    auto rec = hall.client().Get("/api/games/1/recording");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->body, route(10));
    // The cast, made by the runner: an asciicast version 2.
    auto cast = hall.client().Get("/api/games/1/cast");
    ASSERT_TRUE(cast);
    EXPECT_EQ(cast->status, 200);
    EXPECT_EQ(json::parse(cast->body.substr(0, cast->body.find('\n')), nullptr, false).value("version", 0), 2);

    // Not sent: no such file, no hall there, no name.
    EXPECT_EQ(submit({"--hall", url, "--name", "E", dir.file("none.keys")}).status, 2);
    EXPECT_EQ(submit({"--name", "E", "--hall", "http://127.0.0.1:1", dir.file("short.keys")}).status, 2);
    EXPECT_EQ(submit({dir.file("short.keys")}).status, 2);

    // One line a request, the name escaped, never the recording.
    const std::string log = hall.child->err();
    EXPECT_NE(log.find("127.0.0.1 POST /api/games 201 "), std::string::npos) << log;
    EXPECT_NE(log.find("name=\"Di\\u0001\""), std::string::npos) << log;
    EXPECT_EQ(log.find("13 75 75"), std::string::npos) << log;
    kill(hall.child->pid(), SIGTERM);
    EXPECT_EQ(hall.child->wait(), 0);
}

TEST(HallProcess, ItsCommandLine) {
    support::ScratchDir dir("hall");
    const struct { std::vector<std::string> args; int status; const char* says; } cases[] = {
        {{"--help"}, 0, "Usage: gobbla-hall serve"},
        {{"serve", "--help"}, 0, "--replay-wall MS"},
        {{"--version"}, 0, "gobbla-hall "},
        {{}, 2, "serve or submit?"},
        {{"play"}, 2, "not a command"},
        {{"serve", "--workers", "0"}, 2, "out of its range"},
        {{"serve", "--listen", "127.0.0.1"}, 2, "ADDR:PORT"},
        {{"serve", "--queue"}, 2, "wants a value"},
        {{"serve", "--listen", "127.0.0.1:0", "--database", dir.file("hall.sqlite"), "--site", dir.file("none")}, 1,
         "no site folder"},
        {{"serve", "--listen", "127.0.0.1:0", "--database", dir.file("none/hall.sqlite")}, 1, "gobbla-hall: "},
        {{"serve", "--listen", "127.0.0.1:0", "--database", dir.file("hall.sqlite"), "--runner", dir.file("none")}, 1,
         "no runner"},
        {{"submit", "--name", "A"}, 2, "FILE"},
        {{"submit", "--name", "A", "--score", "-3", "f"}, 2, "--score"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {GOBBLA_HALL_PATH};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const support::ProgramRun r = support::runProgram(argv);
        SCOPED_TRACE(argv.size() > 1 ? argv[1] + " " + (argv.size() > 2 ? argv[2] : "") : "");
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << r.out << r.err;
    }
}

TEST(HallProcess, AReplayOverItsTimeIsRefusedForNow) {
    support::ScratchDir dir("hall");
    dir.write("slow-runner", "#!/bin/sh\nexec sleep 30\n");
    chmod(dir.file("slow-runner").c_str(), 0755);
    Hall hall(dir, {"--runner", dir.file("slow-runner"), "--replay-wall", "300"});
    auto r = hall.post("Ana", route(10));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_FALSE(r->get_header_value("Retry-After").empty());
    EXPECT_EQ(hall.scores()["total"], 0);
}

// A runner that says when it has begun (a line into started.fifo) and
// waits for the test's word (from go.fifo) before it replays.
struct HeldRunner {
    explicit HeldRunner(const support::ScratchDir& dir) : dir(dir) {
        mkfifo(dir.file("started.fifo").c_str(), 0600);
        mkfifo(dir.file("go.fifo").c_str(), 0600);
        dir.write("held-runner", "#!/bin/sh\necho started > '" + dir.file("started.fifo") + "'\nread word < '" +
                                     dir.file("go.fifo") + "'\nexec '" + support::headlessPath() + "' \"$@\"\n");
        chmod(dir.file("held-runner").c_str(), 0755);
        started = open(dir.file("started.fifo").c_str(), O_RDONLY | O_NONBLOCK);
        // A writer of the test's own: the fifo never hangs up between runs.
        keepOpen = open(dir.file("started.fifo").c_str(), O_WRONLY | O_NONBLOCK);
    }
    ~HeldRunner() {
        close(keepOpen);
        close(started);
    }
    // Waits for the next runner's line, and takes it.
    bool waitStarted() {
        pollfd p{started, POLLIN, 0};
        if (poll(&p, 1, 20000) != 1) return false;
        char line[64];
        return read(started, line, sizeof line) > 0;
    }
    // Lets the runner go on, once it waits for the word.
    bool go() {
        const auto until = std::chrono::steady_clock::now() + 10s;
        int fd;
        while ((fd = open(dir.file("go.fifo").c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        if (fd < 0) return false;
        const bool said = write(fd, "go\n", 3) == 3;
        close(fd);
        return said;
    }
    const support::ScratchDir& dir;
    int started = -1, keepOpen = -1;
};

TEST(HallProcess, SigtermFinishesTheReplayInFlightThenExits) {
    support::ScratchDir dir("hall");
    HeldRunner runner(dir);
    std::future<httplib::Result> answer;
    {
        Hall hall(dir, {"--runner", dir.file("held-runner")});
        answer = std::async(std::launch::async, [&hall] { return hall.post("Ana", route(17)); });
        ASSERT_TRUE(runner.waitStarted());
        kill(hall.child->pid(), SIGTERM);
        ASSERT_TRUE(hall.child->saw("stopping"));
        // No new connection is taken while the replay finishes.
        httplib::Client late("127.0.0.1", hall.port);
        late.set_connection_timeout(2);
        EXPECT_FALSE(late.Get("/healthz"));
        ASSERT_TRUE(runner.go());
        const httplib::Result r = answer.get();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 201);
        EXPECT_EQ(json::parse(r->body)["score"], scoreLeftInTick(17));
        EXPECT_EQ(hall.child->wait(), 0) << hall.child->err();
    }
    Hall again(dir);
    const json table = again.scores();
    ASSERT_EQ(table["total"], 1);
    EXPECT_EQ(table["entries"][0]["score"], scoreLeftInTick(17));
}

TEST(HallProcess, KilledDuringAReplayItLeavesNoHalfEntry) {
    support::ScratchDir dir("hall");
    HeldRunner runner(dir);
    {
        Hall hall(dir, {"--runner", dir.file("held-runner")});
        auto first = std::async(std::launch::async, [&hall] { return hall.post("Bo", route(10)); });
        ASSERT_TRUE(runner.waitStarted());
        ASSERT_TRUE(runner.go());
        ASSERT_EQ(first.get()->status, 201);
        auto answer = std::async(std::launch::async, [&hall] { return hall.post("Ana", route(17)); });
        ASSERT_TRUE(runner.waitStarted());
        kill(hall.child->pid(), SIGKILL);
        EXPECT_EQ(hall.child->wait(), 128 + SIGKILL);
        EXPECT_FALSE(answer.get());
        runner.go();  // the orphaned runner finds no one to tell
    }
    Hall again(dir);
    const json table = again.scores();
    ASSERT_EQ(table["total"], 1);
    EXPECT_EQ(table["entries"][0]["name"], "Bo");
    // The game killed in flight is entered whole when sent again.
    auto r = again.post("Ana", route(17));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 201);
    EXPECT_EQ(again.scores()["total"], 2);
}

}  // namespace
