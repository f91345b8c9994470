// The command line of `gobbla`: every argument list decides one thing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "programs/gobbla/options.h"

namespace {

using programs::gobbla::Options;
using programs::gobbla::parseOptions;
using Action = Options::Action;

struct Case {
    std::vector<std::string> args;
    Action action;
    bool noState;
    const char* errorNames;  // for Action::error: the argument the message names
};

TEST(GobblaOptions, EachArgumentListDecidesOneThing) {
    const Case cases[] = {
        {{}, Action::play, false, nullptr},
        {{"--no-state"}, Action::play, true, nullptr},
        {{"--no-state", "--no-state"}, Action::play, true, nullptr},
        {{"--help"}, Action::help, false, nullptr},
        {{"-h"}, Action::help, false, nullptr},
        {{"--version"}, Action::version, false, nullptr},
        {{"--no-state", "--help"}, Action::help, true, nullptr},
        // The first that decides wins, so a later bad one is not reached.
        {{"--help", "--bogus"}, Action::help, false, nullptr},
        {{"--version", "--help"}, Action::version, false, nullptr},
        {{"--bogus", "--help"}, Action::error, false, "'--bogus'"},
        {{"--bogus"}, Action::error, false, "'--bogus'"},
        {{"-x"}, Action::error, false, "'-x'"},
        {{"--help=yes"}, Action::error, false, "'--help=yes'"},
        {{"--no-state=1"}, Action::error, false, "'--no-state=1'"},
        {{"--"}, Action::error, false, "'--'"},
        {{"-"}, Action::error, false, "'-'"},
        {{"level2"}, Action::error, false, "'level2'"},
        {{""}, Action::error, false, "''"},
        {{"--no-state", "extra"}, Action::error, true, "'extra'"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        const Options o = parseOptions(c.args);
        EXPECT_EQ(o.action, c.action);
        EXPECT_EQ(o.noState, c.noState);
        if (c.errorNames) {
            EXPECT_EQ(o.error.rfind("gobbla: ", 0), 0u) << o.error;
            EXPECT_NE(o.error.find(c.errorNames), std::string::npos) << o.error;
            EXPECT_EQ(o.error.find('\n'), std::string::npos) << "one line: " << o.error;
        } else {
            EXPECT_EQ(o.error, "");
        }
    }
}

TEST(GobblaOptions, HelpSaysWhatAPlayerNeeds) {
    const std::string help = programs::gobbla::helpText();
    for (const char* needed : {"Usage: gobbla", "maze", "arrow keys", "H, K, M, P", "Ctrl-C",
                               "50 columns by 25 rows", "30 by 31", "ALSA's default device",
                               "best-score", "--no-state", "GOBBLA_NO_STATE", "--help",
                               "--version", "Exit status", "130"}) {
        EXPECT_NE(help.find(needed), std::string::npos) << needed;
    }
    // It fits a terminal of 80 columns, and ends its last line.
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    EXPECT_EQ(help.back(), '\n');
}

TEST(GobblaOptions, VersionIsTheProjectsAndTheChangelogHasIt) {
    EXPECT_EQ(programs::gobbla::versionText(), std::string("gobbla ") + GOBBLA_PROJECT_VERSION + "\n");
    std::ifstream in(GOBBLA_CHANGELOG);
    ASSERT_TRUE(in) << GOBBLA_CHANGELOG;
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(std::string("## [") + GOBBLA_PROJECT_VERSION + "]"), std::string::npos)
        << "the changelog has no entry for this version";
}

}  // namespace
