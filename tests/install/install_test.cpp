// The installed game, as the fixture left it in GOBBLA_INSTALLED: the
// Debian package (its control fields, its file list, unpacked into deb/)
// and `cmake --install` into prefix/. Every file is where a Debian system
// looks for it, the desktop entry and the manual pages pass their checkers,
// and the installed gobbla reaches its title screen in a terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/game_rules.h"
#include "tests/support/tmux_session.h"

namespace {

using support::PaneScreen;
using support::ProgramRun;
using support::TmuxSession;
using support::gameScript;
using support::runProgram;
using support::ScratchDir;

namespace fs = std::filesystem;

const std::string kInstalled = GOBBLA_INSTALLED;
// The program under test: gobbla as the package installs it.
const std::string kGobbla = kInstalled + "/deb/usr/games/gobbla";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A shell command's status and everything it wrote, standard error included.
ProgramRun sh(const std::string& command) { return runProgram({"sh", "-c", command + " 2>&1"}); }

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

struct Root {
    const char* name;
    const char* under;  // below GOBBLA_INSTALLED
    const char* game;   // games/ under the system's /usr, bin/ under a home's prefix
    std::set<std::string> files;
};

void PrintTo(const Root& r, std::ostream* os) { *os << r.name; }

// The package holds what Debian asks of one: manual pages compressed, its
// changelog and copyright file in place of CHANGELOG.md and LICENSE, the
// overrides of lintian's tags. The home install holds the files as they are.
const Root kPackage{"deb", "deb/usr", "games/gobbla", {
    "games/gobbla",
    "games/gobbla-launch",
    "bin/gobbla-headless",
    "share/man/man6/gobbla.6.gz",
    "share/man/man6/gobbla-launch.6.gz",
    "share/man/man1/gobbla-headless.1.gz",
    "share/applications/gobbla.desktop",
    "share/icons/hicolor/scalable/apps/gobbla.svg",
    "share/icons/hicolor/16x16/apps/gobbla.png",
    "share/icons/hicolor/32x32/apps/gobbla.png",
    "share/icons/hicolor/48x48/apps/gobbla.png",
    "share/icons/hicolor/64x64/apps/gobbla.png",
    "share/icons/hicolor/128x128/apps/gobbla.png",
    "share/icons/hicolor/256x256/apps/gobbla.png",
    "share/metainfo/org.example.gobbla.metainfo.xml",
    "share/doc/gobbla/copyright",
    "share/doc/gobbla/changelog.gz",
    "share/lintian/overrides/gobbla",
}};
const Root kHome{"cmake_install", "home/.local", "bin/gobbla", {
    "bin/gobbla",
    "bin/gobbla-launch",
    "bin/gobbla-headless",
    "share/man/man6/gobbla.6",
    "share/man/man6/gobbla-launch.6",
    "share/man/man1/gobbla-headless.1",
    "share/applications/gobbla.desktop",
    "share/icons/hicolor/scalable/apps/gobbla.svg",
    "share/icons/hicolor/16x16/apps/gobbla.png",
    "share/icons/hicolor/32x32/apps/gobbla.png",
    "share/icons/hicolor/48x48/apps/gobbla.png",
    "share/icons/hicolor/64x64/apps/gobbla.png",
    "share/icons/hicolor/128x128/apps/gobbla.png",
    "share/icons/hicolor/256x256/apps/gobbla.png",
    "share/metainfo/org.example.gobbla.metainfo.xml",
    "share/doc/gobbla/LICENSE",
    "share/doc/gobbla/CHANGELOG.md",
}};

class EachInstall : public ::testing::TestWithParam<Root> {
protected:
    std::string root() const { return kInstalled + "/" + GetParam().under; }
    std::string game() const { return root() + "/" + GetParam().game; }
};

TEST_P(EachInstall, PutsEachFileWhereADebianSystemLooksAndNothingElse) {
    ASSERT_TRUE(fs::is_directory(root())) << root();
    const std::set<std::string>& files = GetParam().files;
    EXPECT_EQ(filesUnder(root()), files);
    const std::string launcher = std::string(GetParam().game) + "-launch";
    for (const char* program : {GetParam().game, launcher.c_str(), "bin/gobbla-headless"}) {
        struct stat st {};
        ASSERT_EQ(::stat((root() + "/" + program).c_str(), &st), 0) << program;
        EXPECT_EQ(st.st_mode & 0777, 0755u) << program;
    }
    for (const auto& f : files) {
        if (f.rfind("share/", 0) != 0) continue;
        struct stat st {};
        ASSERT_EQ(::stat((root() + "/" + f).c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 0777, 0644u) << f;
    }
}

TEST_P(EachInstall, TheProgramsAnswerWithoutATerminal) {
    const ProgramRun version = runProgram({game(), "--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("gobbla ") + GOBBLA_PROJECT_VERSION + "\n");
    const ProgramRun headless =
        sh("printf '0 enter\\n' | " + quoted(root() + "/bin/gobbla-headless") + " --frames none --max-ms 0");
    EXPECT_EQ(headless.status, 0);
    EXPECT_EQ(headless.out.rfind(std::string("title ") + rules::kTitle + "\n", 0), 0u) << headless.out;
}

INSTANTIATE_TEST_SUITE_P(Install, EachInstall,
                         ::testing::Values(kPackage, kHome),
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
    EXPECT_EQ(listed, kPackage.files);
}

// The lines of a text.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// lintian, Debian's checker of packages, finds nothing the package's
// overrides do not explain: no error, no warning, not even a note (the
// notes are where the hardening and the stripped sections show).
TEST(Package, LintianFindsNothingItsOverridesDoNotExplain) {
#if GOBBLA_SANITIZED
    GTEST_SKIP() << "a sanitizer build's package is nobody's to install";
#endif
    const ProgramRun r = sh("lintian --display-info --fail-on error,warning,info " + quoted(kInstalled + "/gobbla.deb"));
    // Its tags, one a line ("E: gobbla: no-copyright-file"); its notice on
    // running as root is none.
    std::string tags;
    for (const auto& line : linesOf(r.out))
        if (line.size() > 3 && line[1] == ':' && line[2] == ' ') tags += line + "\n";
    EXPECT_EQ(tags, "");
    EXPECT_EQ(r.status, 0) << r.out;
}

// Each override says why, in the comment just above it (or above the
// overrides it heads).
TEST(Package, EachOverrideOfLintianSaysWhy) {
    const auto lines = linesOf(readFile(kInstalled + "/deb/usr/share/lintian/overrides/gobbla"));
    ASSERT_FALSE(lines.empty());
    bool reason = false;
    for (const auto& line : lines) {
        if (line.empty()) {
            reason = false;
        } else if (line[0] == '#') {
            reason = reason || line.find_first_not_of("# ") != std::string::npos;
        } else {
            EXPECT_TRUE(reason) << "no reason for " << line;
            EXPECT_EQ(line.rfind("gobbla: ", 0), 0u) << line;
        }
    }
}

// Debian's machine-readable copyright file: all of it under the project's
// licence, whose text is LICENSE's word for word.
TEST(Package, ItsCopyrightFileIsMachineReadableWithTheProjectsLicence) {
    const auto copyright = linesOf(readFile(kInstalled + "/deb/usr/share/doc/gobbla/copyright"));
    const auto licence = linesOf(readFile(kInstalled + "/home/.local/share/doc/gobbla/LICENSE"));
    ASSERT_FALSE(copyright.empty());
    ASSERT_GE(licence.size(), 5u);
    EXPECT_EQ(copyright[0], "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    // LICENSE: "MIT License", "", "Copyright (c) YEAR HOLDER", "", the text.
    EXPECT_EQ(licence[0], "MIT License");
    ASSERT_EQ(licence[2].rfind("Copyright (c) ", 0), 0u) << licence[2];
    const std::vector<std::string> files = {"Files: *", "Copyright: " + licence[2].substr(14), "License: Expat"};
    EXPECT_NE(std::search(copyright.begin(), copyright.end(), files.begin(), files.end()), copyright.end());

    // The licence's own paragraph, its text one space in, " ." a blank line.
    std::size_t at = 1;
    while (at < copyright.size() && !(copyright[at] == "License: Expat" && copyright[at - 1].empty())) ++at;
    ASSERT_LT(at, copyright.size()) << "no paragraph of the licence's text";
    std::vector<std::string> text;
    for (++at; at < copyright.size() && !copyright[at].empty(); ++at) {
        ASSERT_EQ(copyright[at][0], ' ') << copyright[at];
        text.push_back(copyright[at] == " ." ? "" : copyright[at].substr(1));
    }
    EXPECT_EQ(text, std::vector<std::string>(licence.begin() + 4, licence.end()));
}

// The changelog is Debian's, with an entry for each release CHANGELOG.md
// names ("## [VERSION] - DATE"), newest first, the newest the package's own
// version; each signed by the package's maintainer.
TEST(Package, ItsChangelogIsDebiansWithAnEntryForEachRelease) {
    const std::string control = readFile(kInstalled + "/control");
    std::vector<std::string> releases;
    for (const auto& line : linesOf(readFile(kInstalled + "/home/.local/share/doc/gobbla/CHANGELOG.md")))
        if (line.rfind("## [", 0) == 0 && line != "## [Unreleased]")
            releases.push_back(line.substr(4, line.find(']') - 4));
    ASSERT_FALSE(releases.empty());
    EXPECT_EQ(releases[0], field(control, "Version"));

    const ProgramRun parsed = sh("gunzip -c " + quoted(kInstalled + "/deb/usr/share/doc/gobbla/changelog.gz") +
                                " | dpkg-parsechangelog -l - --format rfc822 --all");
    ASSERT_EQ(parsed.status, 0) << parsed.out;
    std::vector<std::string> versions;
    for (const auto& line : linesOf(parsed.out)) {
        if (line.rfind("Version: ", 0) == 0) versions.push_back(line.substr(9));
        if (line.rfind("Maintainer: ", 0) == 0) {
            EXPECT_EQ(line.substr(12), field(control, "Maintainer"));
        }
    }
    EXPECT_EQ(versions, releases);
}

// The package's changelog from CHANGELOG.md, by packaging/debian/changelog.awk.
struct ChangelogCase {
    const char* name;
    const char* markdown;
    int status;
    const char* out;  // all of standard output, or with status 1 a part of the error
};

void PrintTo(const ChangelogCase& c, std::ostream* os) { *os << c.name; }

class DebianChangelog : public ::testing::TestWithParam<ChangelogCase> {};

TEST_P(DebianChangelog, HasAnEntryForEachReleaseOrSaysWhatIsWrong) {
    const ChangelogCase& c = GetParam();
    ScratchDir dir("changelog");
    dir.write("CHANGELOG.md", c.markdown);
    const ProgramRun r = runProgram({"awk", "-v", "package=gobbla", "-v", "maintainer=The Gobbla developers <a@b.org>",
                                    "-f", GOBBLA_CHANGELOG_AWK, dir.file("CHANGELOG.md")});
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status == 0) {
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_NE(r.err.find(c.out), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Package, DebianChangelog,
    ::testing::Values(
        // The preamble and the unreleased changes belong to no release; the
        // Markdown's link definitions go; one blank line at most between two.
        ChangelogCase{"releases",
                      "# Changelog\n\nAll notable changes.\n\n## [Unreleased]\n\n- Not yet.\n\n"
                      "## [1.1.0] - 2027-03-01\n\n### Fixed\n\n- One thing,\n  on two lines.\n- Another.\n\n\n"
                      "## [1.0.0] - 2026-12-21\n\nThe first.\n\n[1.1.0]: https://example.org/1.1.0\n",
                      0,
                      "gobbla (1.1.0) unstable; urgency=medium\n\n"
                      "  Fixed:\n\n  * One thing,\n    on two lines.\n  * Another.\n\n"
                      " -- The Gobbla developers <a@b.org>  Mon, 01 Mar 2027 00:00:00 +0000\n\n"
                      "gobbla (1.0.0) unstable; urgency=medium\n\n"
                      "  The first.\n\n"
                      " -- The Gobbla developers <a@b.org>  Mon, 21 Dec 2026 00:00:00 +0000\n"},
        ChangelogCase{"heading_without_date", "## [1.0.0]\n\n- A change.\n", 1,
                      ":1: not a release heading (\"## [X.Y.Z] - YYYY-MM-DD\"): ## [1.0.0]"},
        ChangelogCase{"no_such_date", "## [1.0.0] - 2026-02-30\n\n- A change.\n", 1, ":1: no such date: 2026-02-30"},
        ChangelogCase{"release_without_changes", "## [1.0.0] - 2026-12-21\n\n## [0.9.0] - 2026-11-01\n- A.\n", 1,
                      ":3: release 1.0.0 lists no change"},
        ChangelogCase{"unreleased_below_a_release", "## [1.0.0] - 2026-12-21\n- A.\n## [Unreleased]\n- B.\n", 1,
                      ":3: unreleased changes below a release"},
        ChangelogCase{"no_release", "# Changelog\n\n## [Unreleased]\n\n- Not yet.\n", 1, "no release"}),
    [](const auto& info) { return std::string(info.param.name); });

// The entry opens a terminal of its own, at the game's size, through the
// launcher (tests/desktop tries it in real terminals).
TEST(Installed, TheDesktopEntryIsValidAndStartsTheGameInATerminal) {
    const std::string entry = kInstalled + "/deb/usr/share/applications/gobbla.desktop";
    const ProgramRun check = sh("desktop-file-validate " + quoted(entry));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out, "") << "no warnings either";
    const std::string text = readFile(entry);
    for (const char* line : {"Type=Application\n", "Exec=gobbla-launch\n", "Icon=gobbla\n", "Terminal=false\n",
                             "Categories=Game;ArcadeGame;\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // The icon the entry names, as an SVG document.
    const std::string icon = readFile(kInstalled + "/deb/usr/share/icons/hicolor/scalable/apps/gobbla.svg");
    EXPECT_EQ(icon.rfind("<?xml", 0), 0u);
    EXPECT_NE(icon.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
}

// The icon as PNG pictures at the sizes a desktop's menus, docks and
// software centres ask for, beside the SVG that not every one draws: each
// a PNG of its own size, square, made from the one drawing.
TEST(Installed, TheIconIsAPictureAtEachSizeADesktopAsksFor) {
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string n = std::to_string(size);
        const std::string png = readFile(kInstalled + "/deb/usr/share/icons/hicolor/" + n + "x" + n + "/apps/gobbla.png");
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        EXPECT_EQ(png.substr(12, 4), "IHDR");
        // The width and the height, big-endian, after the header's name.
        const auto word = [&png](std::size_t at) {
            std::uint32_t v = 0;
            for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(png[at + i]);
            return v;
        };
        EXPECT_EQ(word(16), static_cast<std::uint32_t>(size));
        EXPECT_EQ(word(20), static_cast<std::uint32_t>(size));
    }
}

// The element's text of each <tag ...>text</tag> in an XML text, in order.
std::vector<std::string> elements(const std::string& xml, const std::string& tag) {
    std::vector<std::string> found;
    for (std::size_t at = 0; (at = xml.find("<" + tag, at)) != std::string::npos;) {
        const char after = xml[at + tag.size() + 1];
        if (after != '>' && after != ' ' && after != '/') {
            ++at;
            continue;
        }
        const auto end = xml.find('>', at);
        found.push_back(xml.substr(at, end + 1 - at));
        at = end;
    }
    return found;
}

// The AppStream metadata software centres show the game by: valid by
// appstreamcli's own rules (no network asked), with the desktop entry as
// what starts it and a release for each of CHANGELOG.md's, newest first.
TEST(Installed, TheAppStreamMetadataIsValidAndNamesTheDesktopEntryAndEachRelease) {
    const std::string file = kInstalled + "/deb/usr/share/metainfo/org.example.gobbla.metainfo.xml";
    const ProgramRun check = sh("appstreamcli validate --no-net --pedantic --explain " + quoted(file));
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(check.out.find("W: "), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("I: "), std::string::npos) << check.out;
    const std::string xml = readFile(file);
    for (const char* line : {"<id>org.example.gobbla</id>", "<launchable type=\"desktop-id\">gobbla.desktop</launchable>",
                             "<project_license>MIT</project_license>", "<content_rating type=\"oars-1.1\">",
                             "<name>Gobbla</name>"})
        EXPECT_NE(xml.find(line), std::string::npos) << line << "\n" << xml;
    // The entry it names is the one installed.
    EXPECT_TRUE(fs::exists(kInstalled + "/deb/usr/share/applications/gobbla.desktop"));

    std::vector<std::string> releases;
    for (const auto& line : linesOf(readFile(kInstalled + "/home/.local/share/doc/gobbla/CHANGELOG.md")))
        if (line.rfind("## [", 0) == 0 && line != "## [Unreleased]") {
            const std::string version = line.substr(4, line.find(']') - 4);
            releases.push_back("<release version=\"" + version + "\" date=\"" + line.substr(line.find("] - ") + 4) + "\"");
        }
    ASSERT_FALSE(releases.empty());
    std::vector<std::string> listed;
    for (const std::string& r : elements(xml, "release")) listed.push_back(r.substr(0, r.find('"', r.find("date=") + 6) + 1));
    EXPECT_EQ(listed, releases);
}

// The README's install for good, into ~/.local of a scratch home. A login
// shell there, with the lines Debian's ~/.profile gives every new user,
// finds the programs by name, and the desktop entry's command (the
// launcher) runs the game installed beside it, in the terminal TERMINAL
// names (here one that runs what follows its -e, as xterm does).
TEST(HomeInstall, ALoginShellAndTheDesktopEntryFindTheGame) {
    const std::string home = kInstalled + "/home";
    std::ofstream(home + "/.profile") << "if [ -d \"$HOME/bin\" ] ; then\n"
                                         "    PATH=\"$HOME/bin:$PATH\"\n"
                                         "fi\n"
                                         "if [ -d \"$HOME/.local/bin\" ] ; then\n"
                                         "    PATH=\"$HOME/.local/bin:$PATH\"\n"
                                         "fi\n";
    // A login shell in an environment of nothing but HOME runs command.
    const auto login = [&](const std::string& command) {
        return runProgram({"env", "-i", "HOME=" + home, "sh", "-lc", command + " 2>&1"});
    };
    for (const char* program : {"gobbla", "gobbla-launch", "gobbla-headless"}) {
        const ProgramRun found = login(std::string("command -v ") + program);
        EXPECT_EQ(found.status, 0) << program << ": " << found.out;
        EXPECT_EQ(found.out, home + "/.local/bin/" + program + "\n");
    }

    const std::string entry = readFile(home + "/.local/share/applications/gobbla.desktop");
    const auto at = entry.find("\nExec=");
    ASSERT_NE(at, std::string::npos) << entry;
    const std::string exec = entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
    const std::string terminal = kInstalled + "/fake-terminal";
    std::ofstream(terminal) << "#!/bin/sh\nwhile [ \"$1\" != -e ]; do shift; done\nshift\nexec \"$@\"\n";
    fs::permissions(terminal, fs::perms::owner_all);
    const ProgramRun started = login("TERMINAL=" + quoted(terminal) + " " + exec + " --version");
    EXPECT_EQ(started.status, 0) << exec << ": " << started.out;
    EXPECT_EQ(started.out, std::string("gobbla ") + GOBBLA_PROJECT_VERSION + "\n") << exec;
}

struct Page {
    const char* section;
    const char* name;
    const char* whatis;                 // what lexgrog reads from NAME
    std::vector<const char*> answers;   // what a reader looks for
    std::vector<const char*> once = {};  // what it says in one place only (each variable one entry)
};

void PrintTo(const Page& p, std::ostream* os) { *os << p.name << "(" << p.section << ")"; }

class ManualPages : public ::testing::TestWithParam<Page> {};

TEST_P(ManualPages, ReadWithoutWarningsFromWhereManLooks) {
    const Page& p = GetParam();
    const std::string man = kInstalled + "/deb/usr/share/man";
    const std::string file = man + "/man" + p.section + "/" + p.name + "." + p.section + ".gz";
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        const ProgramRun r = sh(std::string("LC_ALL=") + locale + " man --warnings -l " + quoted(file) +
                               " 2>&1 >/dev/null");
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "") << "warnings";
    }
    const ProgramRun whatis = sh("lexgrog " + quoted(file));
    EXPECT_EQ(whatis.status, 0) << whatis.out;
    EXPECT_NE(whatis.out.find(p.whatis), std::string::npos) << whatis.out;

    // Found by section and name below the installed manual folder.
    const ProgramRun shown = sh("MANWIDTH=80 LC_ALL=C man -M " + quoted(man) + " " + p.section + " " + p.name);
    EXPECT_EQ(shown.status, 0) << shown.out;
    // As words, whatever the line breaks.
    std::string words;
    for (const char c : shown.out) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank) words += c;
        else if (!words.empty() && words.back() != ' ') words += ' ';
    }
    for (const char* a : p.answers) EXPECT_NE(words.find(a), std::string::npos) << a << "\n" << words;
    for (const char* o : p.once) {
        const std::string w = o;
        const auto first = words.find(w);
        EXPECT_NE(first, std::string::npos) << o;
        EXPECT_EQ(words.find(w, first + 1), std::string::npos) << o << " twice:\n" << words;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Installed, ManualPages,
    ::testing::Values(
        Page{"6", "gobbla", "gobbla - maze-chase arcade game",
             {"arrow keys", "H, K, M, P", "any key", "Ctrl-C", "50 columns by 25 rows", "30 columns by 31 rows",
              "ALSA's default device", "best-score", "XDG_STATE_HOME", "GOBBLA_NO_STATE", "--no-state",
              "--help", "--version", "EXIT STATUS", "FILES", "--no-resize", "GOBBLA_NO_RESIZE"},
             {"NO_COLOR", "GOBBLA_NO_STATE When", "TERM The terminal's type"}},
        Page{"6", "gobbla-launch", "gobbla-launch - open a terminal window",
             {"50 columns by 32 rows", "TERMINAL", "x-terminal-emulator", "until a key"}},
        Page{"1", "gobbla-headless", "gobbla-headless - play Gobbla from a key script",
             {"--keys", "--frames", "--set", "--max-ms", "TIME TOKEN", "frame t=T at=AT size=WxH cursor=X,Y",
              "end t=T reason=exit|blocked|max-ms|end-mark [code=N]", "background colour first", "EXAMPLES"}}),
    [](const auto& info) {
        const std::string name = info.param.name;
        return name == "gobbla" ? "game" : name == "gobbla-launch" ? "launcher" : "runner";
    });

TEST(Installed, TheGameReachesItsTitleScreenAndLeavesWithItsScore) {
    TmuxSession tm(80, 40, gameScript(kGobbla, "TERM=xterm-256color LC_ALL=C.UTF-8"));
    ASSERT_TRUE(tm.waitFor([](const PaneScreen& s) { return s.find("- Press Enter to start -").has_value(); }))
        << tm.capture().dump();
    EXPECT_TRUE(tm.waitForDisplay("#{alternate_on} #{pane_title}", std::string("1 ") + rules::kTitle));
    tm.keys({"C-c"});
    EXPECT_EQ(tm.waitForFile("status"), "130\n");
    EXPECT_EQ(tm.dir().read("before"), tm.dir().read("after"));
    EXPECT_TRUE(tm.capture().find("Gobbla: score 0, best 0").has_value()) << tm.capture().dump();
}

}  // namespace
