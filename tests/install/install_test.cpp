// The installed game, as the fixture left it in GOBBLA_INSTALLED: the
// Debian package (its control fields, its file list, unpacked into deb/)
// and `cmake --install` into prefix/. Every file is where a Debian system
// looks for it, the desktop entry and the manual pages pass their checkers,
// and the installed gobbla reaches its title screen in a terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/support/game_rules.h"
#include "tests/support/tmux_session.h"

namespace gobbla_test {
namespace {

namespace fs = std::filesystem;

const std::string kInstalled = GOBBLA_INSTALLED;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A shell command's status and everything it wrote, standard error included.
RunResult sh(const std::string& command) { return runProgram({"sh", "-c", command + " 2>&1"}); }

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// The value of a control field, from "Field: value" lines.
std::string field(const std::string& control, const std::string& name) {
    std::istringstream lines(control);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
    return {};
}

TEST(Package, NamesItselfAndDependsOnTheRuntimeLibrariesOnly) {
    const std::string control = readFile(kInstalled + "/control");
    ASSERT_FALSE(control.empty());
    EXPECT_EQ(field(control, "Package"), "gobbla");
    EXPECT_EQ(field(control, "Version"), GOBBLA_PROJECT_VERSION);
    EXPECT_EQ(field(control, "Section"), "games");
    EXPECT_NE(field(control, "Maintainer"), "");
    EXPECT_NE(field(control, "Description"), "");

    // "libc6 (>= 2.34), libasound2 (>= 1.0.16), ..." as package names.
    std::set<std::string> depends;
    std::istringstream list(field(control, "Depends"));
    for (std::string item; std::getline(list, item, ',');) {
        item.erase(0, item.find_first_not_of(' '));
        depends.insert(item.substr(0, item.find(' ')));
    }
    for (const char* needed : {"libc6", "libstdc++6", "libasound2"})
        EXPECT_EQ(depends.count(needed), 1u) << needed << " in " << field(control, "Depends");
    // The terminal database: ncursesw's terminfo half, or all of ncursesw.
    EXPECT_TRUE(depends.count("libtinfo6") || depends.count("libncursesw6"))
        << field(control, "Depends");
    for (const auto& d : depends) {
        EXPECT_EQ(d.find("-dev"), std::string::npos) << "a build dependency: " << d;
        EXPECT_EQ(d.find("gtest"), std::string::npos) << "a test dependency: " << d;
    }
}

// Every file installed, relative to the root of the installation.
std::set<std::string> filesUnder(const std::string& root) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory()) files.insert(fs::relative(e.path(), root).string());
    return files;
}

const std::set<std::string> kFiles = {
    "games/gobbla",
    "bin/gobbla-headless",
    "share/man/man6/gobbla.6",
    "share/man/man1/gobbla-headless.1",
    "share/applications/gobbla.desktop",
    "share/icons/hicolor/scalable/apps/gobbla.svg",
    "share/doc/gobbla/LICENSE",
    "share/doc/gobbla/CHANGELOG.md",
};

struct Root {
    const char* name;
    const char* under;  // below GOBBLA_INSTALLED
};

void PrintTo(const Root& r, std::ostream* os) { *os << r.name; }

class EachInstall : public ::testing::TestWithParam<Root> {
protected:
    std::string root() const { return kInstalled + "/" + GetParam().under; }
};

TEST_P(EachInstall, PutsEachFileWhereADebianSystemLooksAndNothingElse) {
    ASSERT_TRUE(fs::is_directory(root())) << root();
    EXPECT_EQ(filesUnder(root()), kFiles);
    for (const char* program : {"games/gobbla", "bin/gobbla-headless"}) {
        struct stat st {};
        ASSERT_EQ(::stat((root() + "/" + program).c_str(), &st), 0) << program;
        EXPECT_EQ(st.st_mode & 0777, 0755u) << program;
    }
    for (const auto& f : kFiles) {
        if (f.rfind("share/", 0) != 0) continue;
        struct stat st {};
        ASSERT_EQ(::stat((root() + "/" + f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0644u) << f;
    }
}

TEST_P(EachInstall, TheProgramsAnswerWithoutATerminal) {
    const RunResult version = runProgram({root() + "/games/gobbla", "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("gobbla ") + GOBBLA_PROJECT_VERSION + "\n");
    const RunResult headless =
        sh("printf '0 enter\\n' | " + quoted(root() + "/bin/gobbla-headless") + " --frames none --max-ms 0");
    EXPECT_EQ(headless.status, 0);
    EXPECT_EQ(headless.out.rfind(std::string("title ") + rules::kTitle + "\n", 0), 0u) << headless.out;
}

INSTANTIATE_TEST_SUITE_P(Install, EachInstall,
                         ::testing::Values(Root{"deb", "deb/usr"}, Root{"cmake_install", "prefix"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Package, ItsFileListIsTheUnpackedOne) {
    // dpkg-deb's own list, "./usr/games/gobbla" and so on, less the folders.
    std::set<std::string> listed;
    std::istringstream lines(readFile(kInstalled + "/contents"));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == 'd') continue;
        const auto at = line.find("./usr/");
        ASSERT_NE(at, std::string::npos) << "outside /usr: " << line;
        listed.insert(line.substr(at + 6));
    }
    EXPECT_EQ(listed, kFiles);
}

TEST(Installed, TheDesktopEntryIsValidAndStartsTheGameInATerminal) {
    const std::string entry = kInstalled + "/deb/usr/share/applications/gobbla.desktop";
    const RunResult check = sh("desktop-file-validate " + quoted(entry));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "") << "no warnings either";
    const std::string text = readFile(entry);
    for (const char* line : {"Type=Application\n", "Exec=gobbla\n", "Icon=gobbla\n", "Terminal=true\n",
                             "Categories=Game;ArcadeGame;\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The icon the entry names, as an SVG document.
    const std::string icon = readFile(kInstalled + "/deb/usr/share/icons/hicolor/scalable/apps/gobbla.svg");
    EXPECT_EQ(icon.rfind("<?xml", 0), 0u);
    EXPECT_NE(icon.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
}

struct Page {
    const char* section;
    const char* name;
    const char* whatis;                 // what lexgrog reads from NAME
    std::vector<const char*> answers;   // what a reader looks for
};

void PrintTo(const Page& p, std::ostream* os) { *os << p.name << "(" << p.section << ")"; }

class ManualPages : public ::testing::TestWithParam<Page> {};

TEST_P(ManualPages, ReadWithoutWarningsFromWhereManLooks) {
    const Page& p = GetParam();
    const std::string man = kInstalled + "/deb/usr/share/man";
    const std::string file = man + "/man" + p.section + "/" + p.name + "." + p.section;
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        const RunResult r = sh(std::string("LC_ALL=") + locale + " man --warnings -l " + quoted(file) +
                               " 2>&1 >/dev/null");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "") << "warnings";
    }
    const RunResult whatis = sh("lexgrog " + quoted(file));
    EXPECT_EQ(whatis.status, 0) << whatis.out;
    EXPECT_NE(whatis.out.find(p.whatis), std::string::npos) << whatis.out;

    // Found by section and name below the installed manual folder.
    const RunResult shown = sh("MANWIDTH=80 LC_ALL=C man -M " + quoted(man) + " " + p.section + " " + p.name);
    EXPECT_EQ(shown.status, 0) << shown.out;
    // As words, whatever the line breaks.
    std::string words;
    for (const char c : shown.out) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank) words += c;
        else if (!words.empty() && words.back() != ' ') words += ' ';
    }
    for (const char* a : p.answers) EXPECT_NE(words.find(a), std::string::npos) << a << "\n" << words;
}

INSTANTIATE_TEST_SUITE_P(
    Installed, ManualPages,
    ::testing::Values(
        Page{"6", "gobbla", "gobbla - maze-chase arcade game",
             {"arrow keys", "H, K, M, P", "any key", "Ctrl-C", "50 columns by 25 rows", "30 columns by 31 rows",
              "ALSA's default device", "best-score", "XDG_STATE_HOME", "GOBBLA_NO_STATE", "--no-state",
              "--help", "--version", "EXIT STATUS", "FILES"}},
        Page{"1", "gobbla-headless", "gobbla-headless - play Gobbla from a key script",
             {"--keys", "--frames", "--set", "--max-ms", "TIME TOKEN", "frame t=T at=AT size=WxH cursor=X,Y",
              "end t=T reason=exit|blocked|max-ms|end-mark [code=N]", "background colour first", "EXAMPLES"}}),
    [](const auto& info) { return std::string(info.param.name) == "gobbla" ? "game" : "runner"; });

TEST(Installed, TheGameReachesItsTitleScreenAndLeavesWithItsScore) {
    TmuxSession tm(80, 40, gameScript("TERM=xterm-256color LC_ALL=C.UTF-8"));
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("- Press Enter to start -").has_value(); }))
        << tm.capture().dump();
    EXPECT_TRUE(tm.waitForDisplay("#{alternate_on} #{pane_title}", std::string("1 ") + rules::kTitle));
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
    EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
    EXPECT_TRUE(tm.capture().find("Gobbla: score 0, best 0").has_value()) << tm.capture().dump();
}

}  // namespace
}  // namespace gobbla_test
