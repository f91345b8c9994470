// The best-score file. Every case works in a scratch folder of its own under
// the temporary directory; none reads or writes a real home.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "programs/gobbla/best_score.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
namespace bs = programs::gobbla::best_score;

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
        fs::permissions(scratch_, fs::perms::owner_all, fs::perm_options::add, ignored);
        dir_.reset();
    }

    std::string file() const { return folder_ + "/best-score"; }
    void put(const std::string& contents) {
        fs::create_directories(folder_);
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
            if (name != "best-score" && name != "best-score.lock") found.push_back(name);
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

TEST(BestScoreFolder, OnlyANonEmptyVariableTurnsTheFileOff) {
    EXPECT_FALSE(bs::disabledByEnvironment(nullptr));
    EXPECT_FALSE(bs::disabledByEnvironment(""));
    EXPECT_TRUE(bs::disabledByEnvironment("1"));
    EXPECT_TRUE(bs::disabledByEnvironment("yes"));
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(bs::parse(c.text), c.score);
    }
    EXPECT_EQ(bs::parse(std::string_view("12\0", 3)), std::nullopt);
}

TEST_F(BestScore, AMissingFolderOrFileIsNoScore) {
    EXPECT_EQ(bs::read(folder_), std::nullopt);
    fs::create_directories(folder_);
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
    const Case cases[] = {
        {"empty", [](const std::string& f) { w(f, ""); }, true},
        {"garbage", [](const std::string& f) { w(f, "\x7f" "ELF\x02\x01\x01"); }, true},
        {"text", [](const std::string& f) { w(f, "best=12\n"); }, true},
        {"negative", [](const std::string& f) { w(f, "-300\n"); }, true},
        {"overflow", [](const std::string& f) { w(f, "4294967296\n"); }, true},
        {"two lines", [](const std::string& f) { w(f, "100\n200\n"); }, true},
        {"huge", [](const std::string& f) { w(f, std::string(1 << 20, '7')); }, true},
        {"a score then a huge tail",
         [](const std::string& f) { w(f, "100\n" + std::string(1 << 16, ' ')); }, true},
        {"dangling link", [](const std::string& f) { fs::create_symlink("nowhere", f); }, true},
        {"link loop", [](const std::string& f) { fs::create_symlink("best-score", f); }, true},
        {"fifo", [](const std::string& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, true},
        {"a folder", [](const std::string& f) { fs::create_directory(f); }, false},
        {"a folder with files",
         [](const std::string& f) {
             fs::create_directory(f);
             std::ofstream(f + "/x") << "5\n";
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        fs::create_directories(folder_);
        c.make(file());
        EXPECT_EQ(bs::read(folder_), std::nullopt);

        const bs::Recorded r = bs::record(folder_, 250);
        EXPECT_EQ(r.before, std::nullopt);
        EXPECT_EQ(r.best, 250);
        EXPECT_EQ(r.kept, c.replaceable) << r.error;
        EXPECT_EQ(r.error.empty(), c.replaceable) << r.error;
        if (c.replaceable) {
            EXPECT_EQ(contents(), "250\n");
            EXPECT_EQ(bs::read(folder_), 250);
        } else {
            EXPECT_TRUE(fs::is_directory(file()));
        }
        EXPECT_EQ(strays(), std::vector<std::string>{});
    }
}

TEST_F(BestScore, AFileTheUserCannotReadIsNoScore) {
    put("900\n");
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
        // The rename replaces it all the same: the folder is the user's.
        const bs::Recorded r = bs::record(folder_, 10);
        if (!r.kept || r.best != 10 || r.before != std::nullopt) return 2;
        return bs::read(folder_) == 10 ? 0 : 3;
    };
    if (!asNobody) {
        EXPECT_EQ(check(), 0);
        return;
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(9);
        ::_exit(check());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: read a score, 2: not replaced, 3: not read back";
}

TEST_F(BestScore, TheHigherScoreStays) {
    struct Step {
        int score;
        std::optional<int> before;
        int best;
    };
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

TEST_F(BestScore, MissingFoldersAreMadePrivate) {
    const std::string deep = (scratch_ / "a" / "b" / "gobbla").string();
    const bs::Recorded r = bs::record(deep, 30);
    EXPECT_TRUE(r.kept) << r.error;
    EXPECT_EQ(bs::read(deep), 30);
    for (const fs::path& p : {scratch_ / "a", scratch_ / "a" / "b", fs::path(deep)}) {
        struct stat st {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
    }
    struct stat st {};
    ASSERT_EQ(::stat((deep + "/best-score").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the file is the user's alone";
}

TEST_F(BestScore, AFolderThatCannotBeMadeIsReportedNotFatal) {
    // A plain file where the state folder's parent should be.
    std::ofstream(scratch_ / "a") << "x";
    const std::string folder = (scratch_ / "a" / "gobbla").string();
    const bs::Recorded r = bs::record(folder, 70);
    EXPECT_FALSE(r.kept);
    EXPECT_EQ(r.best, 70);
    EXPECT_EQ(r.before, std::nullopt);
    EXPECT_NE(r.error.find(scratch_.string()), std::string::npos) << r.error;
}

// Writers and readers at once, in processes of their own as games are: a
// reader never sees anything but a whole score, never a lower one than it
// saw before, and the highest score of all stays.
TEST_F(BestScore, GamesEndingAtOnceLeaveTheHighestAndReadersSeeWholeScores) {
    constexpr int kWriters = 6;
    constexpr int kEach = 60;
    ASSERT_TRUE(bs::record(folder_, 1).kept);

    // Distinct scores in a shuffled order, the highest somewhere in the middle.
    std::vector<int> scores(kWriters * kEach);
    for (std::size_t i = 0; i < scores.size(); ++i) scores[i] = 2 + static_cast<int>(i) * 7;
    std::mt19937 shuffle(12345);
    std::shuffle(scores.begin(), scores.end(), shuffle);
    const int highest = *std::max_element(scores.begin(), scores.end());

    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> children;
    const auto spawn = [&](auto body) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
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
                const int score = scores[static_cast<std::size_t>(w * kEach + i)];
                const bs::Recorded r = bs::record(folder_, score);
                if (!r.kept || r.best < score) return 1;
            }
            return 0;
        });
    }
    spawn([&] {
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

}  // namespace
