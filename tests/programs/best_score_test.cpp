// The best-score file. Every case works in a scratch folder of its own under
// the temporary directory; none reads or writes a real home. The file's
// logic is one for both systems: the cases that both can set up run on
// Linux and, built as a Windows program, under Wine; those that need what
// only POSIX has (links, modes, FIFOs, another user) run on Linux.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include "programs/player/best_score_file.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
namespace bs = programs::player::best_score;

// A free function, so that the captureless lambdas in the case tables can call it and still
// convert to plain function pointers. The temporary stream closes at the end of the statement, so
// the bytes are in the file on return. Binary mode keeps "\n" a single byte on Windows too.
void w(const std::string& file, const std::string& contents) {
    std::ofstream(file, std::ios::binary) << contents;
}

class BestScore : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.emplace("best-score");
        scratch_ = dir_->path();
        folder_ = (scratch_ / "gobbla").string();
    }
    void TearDown() override {
        // A case may have taken the folder's permissions away.
        std::error_code ignored;
        // The overload with an error code does not throw, so a failure here cannot end the test
        // run. It must come before the reset, which gives up the scratch folder.
        fs::permissions(scratch_, fs::perms::owner_all, fs::perm_options::add, ignored);
        dir_.reset();
    }

    std::string file() const { return folder_ + "/best-score"; }
    std::string gameFile() const { return folder_ + "/best-game.keys"; }
    std::optional<std::string> game() const {
        std::ifstream in(gameFile(), std::ios::binary);
        if (!in) return std::nullopt;
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The folder as a game makes it: the user's alone.
    void makeFolder() const {
        fs::create_directories(folder_);
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    }
    void put(const std::string& contents) {
        makeFolder();
        std::ofstream(file(), std::ios::binary) << contents;
    }
    std::string contents() const {
        std::ifstream in(file(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // What the folder holds besides the file and its lock: left-over
    // temporary files.
    std::vector<std::string> strays() const {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder_)) {
            const std::string name = e.path().filename().string();
            if (name != "best-score" && name != "best-score.lock" && name != "best-score-elsewhere" &&
                name != "best-game.keys")
                found.push_back(name);
        }
        return found;
    }

    std::optional<support::ScratchDir> dir_;
    fs::path scratch_;
    std::string folder_;
};

TEST(BestScoreFolder, FromTheXdgStateHomeElseTheHome) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> folder;
    };
    // A null pointer stands for an unset variable, and an empty one gives the same result. A slash
    // at the end must not be doubled: "/s/" gives "/s/gobbla", and the home "/" gives
    // "/.local/state/gobbla". With no absolute path in either variable there is no folder at all.
    const Case cases[] = {
        {"/s", "/h", "/s/gobbla"},
        {"/s/", "/h", "/s/gobbla"},
        {nullptr, "/home/ann", "/home/ann/.local/state/gobbla"},
        {"", "/home/ann/", "/home/ann/.local/state/gobbla"},
        // XDG asks that a relative path be ignored.
        {"state", "/home/ann", "/home/ann/.local/state/gobbla"},
        {nullptr, "/", "/.local/state/gobbla"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
        {"relative", "also/relative", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
        EXPECT_EQ(bs::folder(c.xdg, c.home), c.folder);
    }
}

TEST(BestScoreFolder, OnWindowsUnderTheLocalApplicationData) {
    struct Case {
        const char* localAppData;
        std::optional<std::string> folder;
    };
    // These rows run on Linux as well, since windowsFolder gets the variable's value as an
    // argument. One separator at the end is dropped, of either kind, before "\Gobbla" is added.
    // The root "C:\" must still end up with its backslash: "C:Gobbla" would be relative to the
    // drive's current folder, which is also why "C:AppData" is refused.
    const Case cases[] = {
        {"C:\\Users\\Ann\\AppData\\Local", "C:\\Users\\Ann\\AppData\\Local\\Gobbla"},
        {"C:\\Users\\Ann\\AppData\\Local\\", "C:\\Users\\Ann\\AppData\\Local\\Gobbla"},
        {"d:/profiles/ann/", "d:/profiles/ann\\Gobbla"},
        {"C:\\", "C:\\Gobbla"},
        {"\\\\server\\home\\ann", "\\\\server\\home\\ann\\Gobbla"},
        {"C:\\Users\\J\xc3\xbcrgen\\AppData\\Local", "C:\\Users\\J\xc3\xbcrgen\\AppData\\Local\\Gobbla"},
        // Relative, or no drive: not where a profile lives.
        {"AppData\\Local", std::nullopt},
        {"C:AppData", std::nullopt},
        {"\\AppData", std::nullopt},
        {"", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localAppData ? c.localAppData : "(unset)");
        EXPECT_EQ(bs::windowsFolder(c.localAppData), c.folder);
    }
}

TEST(BestScoreParse, OnlyOneDecimalNumberInRangeIsAScore) {
    struct Case {
        const char* text;
        std::optional<int> score;
    };
    const Case cases[] = {
        {"0\n", 0},
        {"1234\n", 1234},
        {"1234", 1234},
        {"007\n", 7},
        {"2147483647\n", 2147483647},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"2147483648\n", std::nullopt},
        {"99999999999999999999\n", std::nullopt},
        {"-5\n", std::nullopt},
        {"+5\n", std::nullopt},
        {" 5\n", std::nullopt},
        {"5 \n", std::nullopt},
        {"5\n\n", std::nullopt},
        {"5\r\n", std::nullopt},
        {"12abc\n", std::nullopt},
        {"0x10\n", std::nullopt},
        {"1e3\n", std::nullopt},
        // At most 16 bytes, whoever holds them: the file or the page.
        {"0000000000000005", 5},
        {"000000000000005\n", 5},
        {"00000000000000005", std::nullopt},
        {"0000000000000005\n", std::nullopt},
        {"00000000002147483647", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bs::parse(c.text), c.score);
    }
    EXPECT_EQ(bs::parse(std::string_view("12\0", 3)), std::nullopt);
}

TEST_F(BestScore, AMissingFolderOrFileIsNoScore) {
    EXPECT_EQ(bs::read(folder_), std::nullopt);
    makeFolder();
    EXPECT_EQ(bs::read(folder_), std::nullopt);
}

// What may stand where the file should be. Each is no best score, and the
// next game's score replaces it where a rename can.
TEST_F(BestScore, ABadFileIsNoScoreAndTheNextGameReplacesIt) {
    struct Case {
        const char* name;
        void (*make)(const std::string& file);
        bool replaceable;  // a rename can put a file in its place
    };
    std::vector<Case> cases = {
        {"empty", [](const std::string& f) { w(f, ""); }, true},
        {"garbage", [](const std::string& f) { w(f, "\x7f" "ELF\x02\x01\x01"); }, true},
        {"text", [](const std::string& f) { w(f, "best=12\n"); }, true},
        {"negative", [](const std::string& f) { w(f, "-300\n"); }, true},
        {"overflow", [](const std::string& f) { w(f, "4294967296\n"); }, true},
        {"two lines", [](const std::string& f) { w(f, "100\n200\n"); }, true},
        {"huge", [](const std::string& f) { w(f, std::string(1 << 20, '7')); }, true},
        {"a score then a huge tail",
         [](const std::string& f) { w(f, "100\n" + std::string(1 << 16, ' ')); }, true},
        {"a folder", [](const std::string& f) { fs::create_directory(f); }, false},
        {"a folder with files",
         [](const std::string& f) {
             fs::create_directory(f);
             std::ofstream(f + "/x") << "5\n";
         },
         false},
    };
#ifndef _WIN32
    // A link is never read through, and the rename replaces the link itself.
    cases.push_back({"dangling link", [](const std::string& f) { fs::create_symlink("nowhere", f); }, true});
    cases.push_back({"link loop", [](const std::string& f) { fs::create_symlink("best-score", f); }, true});
    cases.push_back({"link to a score",
                     [](const std::string& f) {
                         w(f + "-elsewhere", "900\n");
                         fs::create_symlink(f + "-elsewhere", f);
                     },
                     true});
    cases.push_back({"fifo", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, true});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        makeFolder();
        c.make(file());
        EXPECT_EQ(bs::read(folder_), std::nullopt);

        const bs::Recorded r = bs::record(folder_, 250);
        EXPECT_EQ(r.before, std::nullopt);
        EXPECT_EQ(r.best, 250);
        EXPECT_EQ(r.kept, c.replaceable) << r.error;
        EXPECT_EQ(r.error.empty(), c.replaceable) << r.error;
        if (c.replaceable) {
            EXPECT_FALSE(fs::is_symlink(file()));
            EXPECT_EQ(contents(), "250\n");
            EXPECT_EQ(bs::read(folder_), 250);
        } else {
            EXPECT_TRUE(fs::is_directory(file()));
        }
        EXPECT_EQ(strays(), std::vector<std::string>{});
    }
}

#ifndef _WIN32
// A file that stands there and cannot be read is a score nobody can tell:
// not "no score" to be replaced by any game's, but kept, and the game says
// why its own is not.
TEST_F(BestScore, AFileTheUserCannotReadIsKeptAndTheGameSaysWhy) {
    put("5000\n");
    fs::permissions(file(), fs::perms::none);
    // Root reads every file: the check then runs as nobody, in a process of
    // its own, on a scratch folder given to nobody.
    const bool asNobody = ::geteuid() == 0;
    if (asNobody) {
        for (const std::string& p : {scratch_.string(), folder_, file()})
            ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << p;
    }
    const auto check = [&] {
        if (bs::read(folder_) != std::nullopt) return 1;
        const bs::Recorded r = bs::record(folder_, 70);
        if (r.kept || r.best != 70 || r.before != std::nullopt) return 2;
        // Why, naming the file: once, as the score would have counted.
        if (r.error.find(file()) == std::string::npos || !bs::worthWarning(70, r)) return 3;
        if (bs::scoreLine(70, r).find("new best") != std::string::npos) return 4;
        return 0;
    };
    if (!asNobody) {
        EXPECT_EQ(check(), 0);
    } else {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(9);
            ::_exit(check());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0)
            << "1: read a score, 2: replaced, 3: not said why, 4: called a new best";
    }
    fs::permissions(file(), fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(contents(), "5000\n");
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// The folder's path comes from the environment: whatever it holds, the
// reason that names it is one line of plain text.
TEST_F(BestScore, AReasonShowsTheFoldersPathAsPlainText) {
    const std::string odd = "x\x1b]2;title\x07\x1b[31m\nnext";
    std::ofstream(scratch_ / odd) << "a file, not a folder";
    const bs::Recorded r = bs::record((scratch_ / odd / "gobbla").string(), 70);
    ASSERT_FALSE(r.error.empty());
    for (const char c : r.error) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "byte " << int(static_cast<unsigned char>(c));
    EXPECT_NE(r.error.find("x\\x1b]2;title\\x07\\x1b[31m\\x0anext"), std::string::npos) << r.error;
}

#endif

TEST_F(BestScore, TheHigherScoreStays) {
    struct Step {
        int score;
        std::optional<int> before;
        int best;
    };
    // The steps share one folder, so each "before" is the "best" of the step above. 80 after 120
    // leaves 120, an equal 120 changes nothing, and 500 takes over. The first step starts without
    // a folder, so record has to make it.
    const Step steps[] = {
        {120, std::nullopt, 120}, {80, 120, 120}, {120, 120, 120}, {500, 120, 500}, {0, 500, 500},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.score);
        const bs::Recorded r = bs::record(folder_, s.score);
        EXPECT_EQ(r.before, s.before);
        EXPECT_EQ(r.best, s.best);
        EXPECT_TRUE(r.kept) << r.error;
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(bs::read(folder_), s.best);
        EXPECT_EQ(contents(), std::to_string(s.best) + "\n");
    }
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

#ifndef _WIN32
TEST_F(BestScore, MissingFoldersAreMadePrivate) {
    const std::string deep = (scratch_ / "a" / "b" / "gobbla").string();
    const bs::Recorded r = bs::record(deep, 30);
    EXPECT_TRUE(r.kept) << r.error;
    EXPECT_EQ(bs::read(deep), 30);
    // The parents that record had to make are checked as well as the last folder. They must be
    // exactly 0700, while the file below need only give nothing to group and others.
    for (const fs::path& p : {scratch_ / "a", scratch_ / "a" / "b", fs::path(deep)}) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
    }
    struct stat st {};
    ASSERT_EQ(::stat((deep + "/best-score").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the file is the user's alone";
}

#endif

TEST_F(BestScore, AFolderThatCannotBeMadeIsReportedNotFatal) {
    // A plain file where the state folder's parent should be.
    std::ofstream(scratch_ / "a") << "x";
    const std::string folder = (scratch_ / "a" / "gobbla").string();
    const bs::Recorded r = bs::record(folder, 70);
    EXPECT_FALSE(r.kept);
    // The player's score still counts as the best to show, although there was nowhere to keep it.
    EXPECT_EQ(r.best, 70);
    EXPECT_EQ(r.before, std::nullopt);
    EXPECT_NE(r.error.find(scratch_.string()), std::string::npos) << r.error;
}

#ifndef _WIN32
// Writers and readers at once, in processes of their own as games are: a
// reader never sees anything but a whole score, never a lower one than it
// saw before, and the highest score of all stays.
TEST_F(BestScore, GamesEndingAtOnceLeaveTheHighestAndReadersSeeWholeScores) {
    constexpr int kWriters = 6;
    constexpr int kEach = 60;
    // Puts a score in place before the processes start, so that the reader, which begins with last
    // = 1, may treat a missing score as an error.
    ASSERT_TRUE(bs::record(folder_, 1).kept);

    // Distinct scores in a shuffled order, the highest somewhere in the middle.
    std::vector<int> scores(kWriters * kEach);
    // Gives 360 different scores, 2, 9, 16 and so on up to 2 + 359 * 7 = 2515. The fixed seed
    // below makes a library shuffle them the same way on each run.
    for (std::size_t i = 0; i < scores.size(); ++i) scores[i] = 2 + static_cast<int>(i) * 7;
    std::mt19937 shuffle(12345);
    std::shuffle(scores.begin(), scores.end(), shuffle);
    const int highest = *std::max_element(scores.begin(), scores.end());

    // A starting gate: nothing is ever written to this pipe. The children block in read until the
    // last write end is closed, and then read returns 0 in all of them.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    const auto spawn = [&](auto body) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child must close its own copy of the write end. If it kept it, the pipe would never
        // reach its end and the children would wait forever.
        if (pid == 0) {
            ::close(go[1]);
            char b;
            [[maybe_unused]] const ssize_t n = ::read(go[0], &b, 1);  // all start together
            ::_exit(body());
        }
        children.push_back(pid);
    };
    for (int w = 0; w < kWriters; ++w) {
        spawn([&, w] {
            for (int i = 0; i < kEach; ++i) {
                // Each writer takes its own 60 scores: writer 2 has the indexes 120 to 179.
                const int score = scores[static_cast<std::size_t>(w * kEach + i)];
                const bs::Recorded r = bs::record(folder_, score);
                // Another process may have recorded more in the meantime, so best can be above
                // this score, but not below it.
                if (!r.kept || r.best < score) return 1;
            }
            return 0;
        });
    }
    spawn([&] {
        // Carries the highest score seen so far from one read to the next; a smaller one means
        // that a writer replaced the file after comparing with an outdated score.
        int last = 1;
        for (int i = 0; i < 3000; ++i) {
            const std::optional<int> seen = bs::read(folder_);
            if (!seen) return 2;         // half a file, or none
            if (*seen < last) return 3;  // a lower score replaced a higher one
            last = *seen;
        }
        return 0;
    });
    ::close(go[0]);
    ::close(go[1]);  // the end of the pipe starts them all

    // All the children are waited for before the final score is read, since the highest may be the
    // last to be written.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a writer's score lost, 2: a reader saw no "
                                             "whole score, 3: a reader saw it fall";
    }
    EXPECT_EQ(bs::read(folder_), highest);
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

#endif

TEST(BestScoreLine, SaysWhenTheBestWasBeaten) {
    struct Case {
        const char* name;
        int score;
        std::optional<bs::Recorded> recorded;
        const char* line;
    };
    // Leaves the error text at its default, so the expected lines depend on the score and these
    // three fields.
    const auto rec = [](std::optional<int> before, int best, bool kept) {
        bs::Recorded r;
        r.before = before;
        r.best = best;
        r.kept = kept;
        return r;
    };
    // "A new best" needs a kept score above the one before: 1200 after 900 has it, 1200 after 1200
    // does not. A first score of 0 is not announced as a new best either. When nothing was kept,
    // the same 1200 after 900 is just shown beside the best.
    const Case cases[] = {
        {"no best score kept", 1200, std::nullopt, "Gobbla: score 1200"},
        {"the first", 1200, rec(std::nullopt, 1200, true), "Gobbla: score 1200, a new best"},
        {"the first, of nothing", 0, rec(std::nullopt, 0, true), "Gobbla: score 0, best 0"},
        {"beaten", 1200, rec(900, 1200, true), "Gobbla: score 1200, a new best (the best was 900)"},
        {"equalled", 1200, rec(1200, 1200, true), "Gobbla: score 1200, best 1200"},
        {"below", 800, rec(1200, 1200, true), "Gobbla: score 800, best 1200"},
        // Not written: nothing is claimed as kept.
        {"beaten, not kept", 1200, rec(900, 1200, false), "Gobbla: score 1200, best 1200"},
        {"below, not kept", 100, rec(900, 900, false), "Gobbla: score 100, best 900"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bs::scoreLine(c.score, c.recorded), c.line);
    }
}

TEST(BestScoreWarning, OnlyWhenTheScoreWouldHaveCounted) {
    struct Case {
        const char* name;
        int score;
        std::optional<int> before;
        bool kept;
        const char* error;
        bool warn;
    };
    // A warning is due when the score was not kept and would have changed the file: 500 against
    // 100, or against no known best. 50 or 100 against 100 would have left the file as it was, so
    // the player has lost nothing.
    const Case cases[] = {
        {"kept", 500, 100, true, "", false},
        {"beats the best, not kept", 500, 100, false, "x: read-only", true},
        {"no best known, not kept", 500, std::nullopt, false, "x: not the user's own", true},
        {"below the best, not kept", 50, 100, false, "x: another game still holds it", false},
        {"equal to the best, not kept", 100, 100, false, "x: read-only", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bs::Recorded r;
        r.before = c.before;
        r.kept = c.kept;
        r.error = c.error;
        EXPECT_EQ(bs::worthWarning(c.score, r), c.warn);
    }
}

// The one rule, whatever the store: what it held, whether it could be taken
// and written, and this game's score decide what it holds after, what the
// player is told, and whether the player is warned.
class Memory final : public bs::Store {
public:
    std::optional<int> held;
    std::string takeError, writeError;
    int writes = 0, released = 0;
    std::string take() override { return takeError; }
    std::optional<int> read() override { return held; }
    std::string write(int score) override {
        ++writes;
        if (writeError.empty()) held = score;
        return writeError;
    }
    void release() override { ++released; }
};

TEST(BestScoreRule, TheHigherWinsAndOnlyABeatenStoreIsWritten) {
    struct Case {
        const char* name;
        std::optional<int> held;
        const char* takeError;
        const char* writeError;
        int score;
        std::optional<int> after;  // what the store holds after
        bool kept;
        const char* line;
        bool warn;
    };
    const Case cases[] = {
        {"the first", std::nullopt, "", "", 120, 120, true, "Gobbla: score 120, a new best", false},
        {"a first of nothing", std::nullopt, "", "", 0, 0, true, "Gobbla: score 0, best 0", false},
        {"below", 120, "", "", 80, 120, true, "Gobbla: score 80, best 120", false},
        {"equal", 120, "", "", 120, 120, true, "Gobbla: score 120, best 120", false},
        {"beaten", 120, "", "", 500, 500, true, "Gobbla: score 500, a new best (the best was 120)", false},
        {"not taken, beaten", 900, "x: busy", "", 1200, 900, false, "Gobbla: score 1200, best 1200", true},
        {"not taken, below", 900, "x: busy", "", 100, 900, false, "Gobbla: score 100, best 900", false},
        // Nothing known and nothing kept: no best to tell of.
        {"not taken, none held", std::nullopt, "x: not ours", "", 50, std::nullopt, false, "Gobbla: score 50", true},
        {"not written", 100, "", "x: full", 500, 100, false, "Gobbla: score 500, best 500", true},
        {"a score below 0 is never written", std::nullopt, "", "", -1, std::nullopt, false, "Gobbla: score -1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Memory store;
        store.held = c.held;
        store.takeError = c.takeError;
        store.writeError = c.writeError;
        const bs::Recorded r = bs::record(store, c.score);
        EXPECT_EQ(store.held, c.after);
        EXPECT_EQ(r.before, c.held);
        EXPECT_EQ(r.best, std::max(c.score, c.held.value_or(c.score)));
        EXPECT_EQ(r.kept, c.kept);
        EXPECT_EQ(r.error, *c.takeError ? c.takeError : c.writeError);
        // Written only when taken and beaten.
        EXPECT_EQ(store.writes, !*c.takeError && c.score >= 0 && (!c.held || c.score > *c.held) ? 1 : 0);
        EXPECT_EQ(store.released, 1);
        EXPECT_EQ(bs::scoreLine(c.score, r), c.line);
        EXPECT_EQ(bs::worthWarning(c.score, r), c.warn);
    }
}

// The best game's recording, after the score: kept with a new best above
// 0 only, and one that cannot be kept costs the score nothing.
class Keeper final : public bs::Store {
public:
    std::optional<int> held;
    std::string writeError, gameError;
    std::optional<std::string> game;
    std::vector<std::string> calls;
    std::string take() override { return {}; }
    std::optional<int> read() override { return held; }
    std::string write(int score) override {
        calls.push_back("score");
        if (writeError.empty()) held = score;
        return writeError;
    }
    std::string writeGame(std::string_view keys) override {
        calls.push_back("game");
        if (gameError.empty()) game = std::string(keys);
        return gameError;
    }
    void release() override { calls.push_back("released"); }
};

TEST(BestScoreRule, ANewBestAboveZeroKeepsItsGameAfterItsScore) {
    struct Case {
        const char* name;
        std::optional<int> held;
        int score;
        const char* writeError;
        const char* gameError;
        const char* missing;  // the player's program has no recording: why
        std::vector<std::string> calls;
        bool gameKept;
        const char* why;  // gameError
    };
    using V = std::vector<std::string>;
    const Case cases[] = {
        {"the first best", std::nullopt, 120, "", "", "", V{"score", "game", "released"}, true, ""},
        {"a new best", 100, 120, "", "", "", V{"score", "game", "released"}, true, ""},
        {"below", 500, 120, "", "", "", V{"released"}, false, ""},
        {"equal", 120, 120, "", "", "", V{"released"}, false, ""},
        {"a first score of 0", std::nullopt, 0, "", "", "", V{"score", "released"}, false, ""},
        {"the score not written", 100, 120, "x: full", "", "", V{"score", "released"}, false, ""},
        {"the game not written", 100, 120, "", "y: full", "", V{"score", "game", "released"}, false, "y: full"},
        {"no recording to keep", 100, 120, "", "", "too long", V{"score", "released"}, false, "too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Keeper store;
        store.held = c.held;
        store.game = "the last best game's\n";
        store.writeError = c.writeError;
        store.gameError = c.gameError;
        const bs::Game game{"0 enter\n150 end\n", c.missing};
        const bs::Recorded r = bs::record(store, c.score, &game);
        EXPECT_EQ(store.calls, c.calls);
        EXPECT_EQ(r.gameKept, c.gameKept);
        EXPECT_EQ(r.gameError, c.why);
        EXPECT_EQ(store.game, c.gameKept ? "0 enter\n150 end\n" : "the last best game's\n");
        // The score as without a game.
        EXPECT_EQ(r.kept, !*c.writeError);
        EXPECT_EQ(store.held, std::max(c.held.value_or(c.score), *c.writeError ? c.held.value_or(-1) : c.score));
    }
    // Without a game, the store's recording is never touched.
    Keeper store;
    bs::record(store, 120);
    EXPECT_EQ(store.calls, (std::vector<std::string>{"score", "released"}));
}

TEST(BestScoreGameLines, SayWhereAndHowTheCommandTakesThePath) {
    struct Case {
        const char* path;
        bool windows;
        const char* word;  // the path as the command takes it
    };
    const Case cases[] = {
        {"/home/ann/.local/state/gobbla/best-game.keys", false, "/home/ann/.local/state/gobbla/best-game.keys"},
        {"/home/ann smith/g/best-game.keys", false, "'/home/ann smith/g/best-game.keys'"},
        {"/home/o'neil/g/best-game.keys", false, "'/home/o'\\''neil/g/best-game.keys'"},
        {"/x$HOME/best-game.keys", false, "'/x$HOME/best-game.keys'"},
        {"C:\\Users\\Ann\\AppData\\Local\\Gobbla\\best-game.keys", true,
         "C:\\Users\\Ann\\AppData\\Local\\Gobbla\\best-game.keys"},
        {"C:\\Users\\Ann Smith\\Gobbla\\best-game.keys", true, "\"C:\\Users\\Ann Smith\\Gobbla\\best-game.keys\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(bs::gameLines(c.path, c.windows),
                  std::string("Gobbla: the best game's keys are kept in ") + c.path +
                      "\nGobbla: to enter it in a hall of fame: gobbla-hall submit --name NAME " + c.word);
    }
}

TEST_F(BestScore, TheBestGamesKeysStandBesideANewBestOnly) {
    struct Step {
        int score;
        const char* keys;
        std::optional<std::string> game;  // best-game.keys after
    };
    const Step steps[] = {
        // A first score of 0 is no best game: a score stands without one,
        // as one from before recordings were kept does, until it is beaten.
        {0, "0 end\n", std::nullopt},
        {300, "0 enter\n300 end\n", "0 enter\n300 end\n"},
        {200, "0 enter\n200 end\n", "0 enter\n300 end\n"},
        {300, "0 enter\n310 end\n", "0 enter\n300 end\n"},
        {900, "0 enter\n900 end\n", "0 enter\n900 end\n"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.score);
        const bs::Game g{s.keys, ""};
        const bs::Recorded r = bs::record(folder_, s.score, bs::kLockWait, &g);
        EXPECT_TRUE(r.kept) << r.error;
        EXPECT_EQ(r.gameError, "");
        EXPECT_EQ(r.gameKept, s.game == s.keys);
        EXPECT_EQ(game(), s.game);
    }
    EXPECT_EQ(bs::read(folder_), 900);
#ifdef _WIN32
    EXPECT_EQ(bs::FileStore(folder_).gamePath(), folder_ + "\\best-game.keys");
#else
    EXPECT_EQ(bs::FileStore(folder_).gamePath(), gameFile());
#endif
    EXPECT_EQ(strays(), std::vector<std::string>{});
#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(gameFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the recording is the user's alone";
#endif
}

// What cannot be written is left as it was: a score not written keeps its
// old recording with it, and a recording not written costs neither the new
// score nor the old recording (never half of one).
TEST_F(BestScore, AWriteThatFailsLeavesTheOldRecordingAndTheScore) {
    put("100\n");
    {
        // The score cannot be replaced (a folder in its place: counted as no
        // score, and no rename goes over it); its recording is not touched.
        std::ofstream(gameFile(), std::ios::binary) << "0 enter\n100 end\n";
        fs::remove(file());
        fs::create_directory(file());
        const bs::Game g{"0 enter\n500 end\n", ""};
        const bs::Recorded r = bs::record(folder_, 500, bs::kLockWait, &g);
        EXPECT_FALSE(r.kept);
        EXPECT_FALSE(r.gameKept);
        EXPECT_EQ(r.gameError, "");
        EXPECT_EQ(game(), "0 enter\n100 end\n");
        fs::remove(file());
    }
    put("100\n");
    fs::remove(gameFile());
    // The recording cannot be put in place: the new best stays all the same.
    fs::create_directory(gameFile());
    std::ofstream(gameFile() + "/x") << "kept\n";
    const bs::Game g{"0 enter\n500 end\n", ""};
    const bs::Recorded r = bs::record(folder_, 500, bs::kLockWait, &g);
    EXPECT_TRUE(r.kept) << r.error;
    EXPECT_EQ(contents(), "500\n");
    EXPECT_FALSE(r.gameKept);
    EXPECT_NE(r.gameError.find("best-game.keys"), std::string::npos) << r.gameError;
    EXPECT_EQ(r.gameError.find('\n'), std::string::npos) << "one line";
    EXPECT_TRUE(fs::is_directory(gameFile()));
    EXPECT_EQ(strays(), std::vector<std::string>{});
    EXPECT_EQ(bs::scoreLine(500, r), "Gobbla: score 500, a new best (the best was 100)");
}

// Writers at once, on threads of one program: each game's lock is its own
// open file, so they take turns as processes do, on both systems.
TEST_F(BestScore, WritersAtOnceLeaveTheHighest) {
    constexpr int kWriters = 4;
    constexpr int kEach = 25;
    std::atomic<bool> go{false};
    std::atomic<int> lost{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run; the
        // rest is shared by reference and outlives them, as they are joined below.
        writers.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (int i = 0; i < kEach; ++i) {
                // Interleaved, so that every writer's scores rise and fall.
                const int score = 10 + ((i * kWriters + t) * 37) % 1000;
                // The long wait leaves room for a slow machine, where a writer may queue behind
                // the three others; running out of time would count as a lost score.
                const bs::Recorded r = bs::record(folder_, score, std::chrono::seconds(30));
                if (!r.kept || r.best < score) ++lost;
            }
        });
    }
    go = true;
    for (auto& w : writers) w.join();
    EXPECT_EQ(lost, 0);
    // Works the maximum out again from the same formula, which must stay in step with the one in
    // the threads.
    int highest = 0;
    for (int t = 0; t < kWriters; ++t)
        for (int i = 0; i < kEach; ++i) highest = std::max(highest, 10 + ((i * kWriters + t) * 37) % 1000);
    EXPECT_EQ(bs::read(folder_), highest);
    EXPECT_EQ(strays(), std::vector<std::string>{});
}

// The lock as another game holds it, until destroyed.
class OtherGame {
public:
    explicit OtherGame(const std::string& lock) {
#ifdef _WIN32
        // Sharing for reading and writing lets the game under test open the lock file too, so that
        // it fails on the lock itself and not on the opening.
        h_ = ::CreateFileA(lock.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        OVERLAPPED at{};
        // The zeroed OVERLAPPED places the lock at offset 0, one byte long. Without the flag to
        // fail at once, the call waits for a lock already held.
        held_ = h_ != INVALID_HANDLE_VALUE && ::LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at);
#else
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // flock belongs to the open file and not to the process, so the descriptor that record
        // opens in this same process is shut out as another game's would be.
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX) == 0;
#endif
    }
    // Closing the file gives the lock up, so no separate unlock is needed.
    ~OtherGame() {
#ifdef _WIN32
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
#else
        if (fd_ >= 0) ::close(fd_);
#endif
    }
    // A constructor has no result to return, so a test must check this before it relies on the
    // lock.
    bool held() const { return held_; }

private:
#ifdef _WIN32
    HANDLE h_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
    bool held_ = false;
};

TEST_F(BestScore, AGameHoldingTheLockIsWaitedForABoundedTimeOnly) {
    put("300\n");
    {
        OtherGame other(folder_ + "/best-score.lock");
        ASSERT_TRUE(other.held());
        const bs::Recorded r = bs::record(folder_, 700, std::chrono::milliseconds(100));
        EXPECT_FALSE(r.kept);
        EXPECT_EQ(r.before, 300);
        EXPECT_EQ(r.best, 700);
        EXPECT_NE(r.error.find("best-score.lock"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find("another game"), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << "one line";
        EXPECT_TRUE(bs::worthWarning(700, r));
        EXPECT_EQ(contents(), "300\n");
    }
    // Once the other game is done, the next one writes.
    EXPECT_TRUE(bs::record(folder_, 700).kept);
    EXPECT_EQ(contents(), "700\n");
}

#ifdef _WIN32
// Windows' way of a file that cannot be read: another program holds it
// open without sharing it. The score it holds is nobody's to replace.
TEST_F(BestScore, AFileAnotherProgramHoldsIsKeptAndTheGameSaysWhy) {
    put("5000\n");
    const HANDLE held = ::CreateFileA(file().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(bs::read(folder_), std::nullopt);
    const bs::Recorded r = bs::record(folder_, 70);
    EXPECT_FALSE(r.kept);
    EXPECT_EQ(r.best, 70);
    EXPECT_NE(r.error.find("best-score"), std::string::npos) << r.error;
    EXPECT_TRUE(bs::worthWarning(70, r));
    EXPECT_EQ(bs::scoreLine(70, r).find("new best"), std::string::npos) << bs::scoreLine(70, r);
    ::CloseHandle(held);
    EXPECT_EQ(contents(), "5000\n");
}
#endif

#ifndef _WIN32
// Where the game may write: a folder the user owns and nobody else can
// write to, after any link to it; the lock and the temporary file never
// through a link.
TEST_F(BestScore, OnlyAFolderOfTheUsersOwnIsWrittenIn) {
    struct Case {
        const char* name;
        void (*make)(const fs::path& folder, const fs::path& elsewhere);
        bool kept;
        const char* why;  // in the error when not kept
    };
    const Case cases[] = {
        {"the user's own, private",
         [](const fs::path& f, const fs::path&) {
             fs::create_directory(f);
             fs::permissions(f, fs::perms::owner_all, fs::perm_options::replace);
         },
         true, ""},
        {"linked by the user to a private folder of theirs",
         [](const fs::path& f, const fs::path& e) {
             fs::create_directory(e);
             fs::permissions(e, fs::perms::owner_all, fs::perm_options::replace);
             fs::create_directory_symlink(e, f);
         },
         true, ""},
        {"writable by everyone",
         [](const fs::path& f, const fs::path&) {
             fs::create_directory(f);
             fs::permissions(f, fs::perms::all, fs::perm_options::replace);
         },
         false, "others may write"},
        {"writable by the group",
         [](const fs::path& f, const fs::path&) {
             fs::create_directory(f);
             fs::permissions(f, fs::perms::owner_all | fs::perms::group_all, fs::perm_options::replace);
         },
         false, "others may write"},
        {"a link to another program's shared folder",
         [](const fs::path& f, const fs::path& e) {
             fs::create_directory(e);
             fs::permissions(e, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
             fs::create_directory_symlink(e, f);
         },
         false, "others may write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const fs::path elsewhere = scratch_ / "elsewhere";
        c.make(folder_, elsewhere);
        const bs::Recorded r = bs::record(folder_, 40);
        EXPECT_EQ(r.kept, c.kept) << r.error;
        EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
        // Nothing at all is made in a folder that is not ours.
        const fs::path real = fs::is_symlink(folder_) ? elsewhere : fs::path(folder_);
        EXPECT_EQ(fs::exists(real / "best-score"), c.kept);
        EXPECT_EQ(fs::exists(real / "best-score.lock"), c.kept);
        if (!c.kept) {
            EXPECT_EQ(bs::read(folder_), std::nullopt) << "a score planted there is not believed";
        }
    }
}

TEST_F(BestScore, AFolderOfAnotherUserIsNotWrittenIn) {
    // Giving a folder away takes root. Root could also write there regardless of the owner, so the
    // refusal has to come from a comparison of owners, not from a failed open.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the folder to another user";
    makeFolder();
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
    const bs::Recorded r = bs::record(folder_, 40);
    EXPECT_FALSE(r.kept);
    EXPECT_NE(r.error.find("not the user's own"), std::string::npos) << r.error;
    EXPECT_FALSE(fs::exists(folder_ + "/best-score"));
    EXPECT_FALSE(fs::exists(folder_ + "/best-score.lock"));
}

TEST_F(BestScore, APlantedLinkForTheLockIsRefusedNotFollowed) {
    makeFolder();
    put("100\n");
    const std::string target = (scratch_ / "victim").string();
    // The target does not exist, so an open that followed the link and was allowed to create would
    // leave a new file there as evidence. Unlike a link in place of the score file, which a rename
    // replaces, this one makes record give up and stays where it is.
    fs::create_symlink(target, folder_ + "/best-score.lock");
    const bs::Recorded r = bs::record(folder_, 500);
    EXPECT_FALSE(r.kept);
    EXPECT_NE(r.error.find("best-score.lock"), std::string::npos) << r.error;
    EXPECT_FALSE(fs::exists(target)) << "the link was followed to create the file it names";
    EXPECT_EQ(contents(), "100\n");
    EXPECT_TRUE(fs::is_symlink(folder_ + "/best-score.lock"));
}
#endif

}  // namespace
