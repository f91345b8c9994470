// The title screen and the jingle. (The kill screen belongs to the ending:
// level256_test.cpp.)
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/game/game_fixture.h"
#include "tests/support/game_rules.h"
#include "tests/support/headless_host.h"

namespace {

using game::attrAt;
using game::cellsAt;
using game::chAt;

class ScreensTest : public game::GameTest {};

// Field of each block letter: first and last column.
struct Field { int from, to; };
// Both ends are inclusive, so the fields are 10, 10 and 12 columns wide. Even widths let a letter
// built of two-column blocks fill its field exactly.
const Field kFields[] = {{7, 16}, {19, 28}, {31, 42}};

TEST_F(ScreensTest, TitleLettersKeepTheirGeometry) {
    ic::platform::system("@mode con cols=50 lines=25");
    // The key is queued beforehand because the title screen reads one byte before it returns.
    keys({'x'});
    game::logo();
    std::set<int> runs;
    // Two lines of three letters share the same columns: rows 1 to 7 and rows 9 to 15.
    for (int top : {1, 9}) {
        for (const Field& f : kFields) {
            bool left = false, right = false;
            for (int y = top; y < top + 7; ++y) {
                int rowBlocks = 0;
                for (int x = f.from; x <= f.to; ++x) {
                    // Unsigned matters here: in a signed char 0xDB would turn negative and never
                    // equal the int 0xDB.
                    const unsigned char c = chAt(x, y);
                    ASSERT_TRUE(c == ' ' || c == 0xDB) << x << "," << y;
                    rowBlocks += c == 0xDB;
                }
                // Seven rows high: the top and the bottom row are drawn.
                if (y == top || y == top + 6) {
                    EXPECT_GT(rowBlocks, 0) << f.from << " row " << y;
                }
                // Gathered over all seven rows, since a letter need only touch each edge of its
                // field in some row.
                left = left || chAt(f.from, y) == 0xDB;
                right = right || chAt(f.to, y) == 0xDB;
                // Runs of whole pairs of blocks.
                for (int x = f.from; x <= f.to;) {
                    // The loop header does not advance x, so both paths must: this one by a cell,
                    // the other by a whole run. Afterwards x is one past the run and x - n is its
                    // start. A run over columns 7 to 10 of the first field ends with x = 11 and n
                    // = 4, giving offset 0; one starting at column 8 would fail the offset check.
                    if (chAt(x, y) != 0xDB) { ++x; continue; }
                    int n = 0;
                    while (x <= f.to && chAt(x, y) == 0xDB) { ++n; ++x; }
                    EXPECT_EQ(n % 2, 0) << "run at " << x - n << "," << y;
                    EXPECT_EQ((x - n - f.from) % 2, 0) << "run at " << x - n << "," << y;
                    runs.insert(n);
                }
            }
            EXPECT_TRUE(left && right) << "field " << f.from << " at row " << top;
        }
        // Outside the fields every cell of the block is blank.
        for (int y = top; y < top + 7; ++y)
            for (int x = 0; x < 50; ++x) {
                const bool inField = std::any_of(std::begin(kFields), std::end(kFields),
                                                 [x](const Field& f) { return x >= f.from && x <= f.to; });
                if (!inField) {
                    EXPECT_EQ(chAt(x, y), ' ') << x << "," << y;
                }
            }
    }
    // These widths must each occur somewhere among the six letters; other even widths are allowed
    // too.
    for (int n : {2, 4, 6, 10}) EXPECT_TRUE(runs.count(n)) << "no run of " << n;
}

TEST_F(ScreensTest, TitleLinesColoursAndTheKeyEcho) {
    ic::platform::system("@mode con cols=50 lines=25");
    // Two keys are queued so that the one left at the end shows that just one was read.
    keys({'x', 'y'});
    game::logo();
    for (int y : {0, 8, 16, 17, 20, 21, 23})
        EXPECT_EQ(cellsAt(0, y, 50), std::string(50, ' ')) << "row " << y;
    EXPECT_EQ(cellsAt(0, 18, 50), "                     Pixwerk                      ");
    EXPECT_EQ(cellsAt(0, 22, 50), "            - Press Enter to start -              ");

    // The address: centred in 49 columns, under a reserved example domain.
    const std::string address = cellsAt(0, 19, 49);
    const auto first = address.find_first_not_of(' ');
    const auto last = address.find_last_not_of(' ');
    // Fatal, because substr would throw if the row were blank and first were npos.
    ASSERT_NE(first, std::string::npos);
    const std::string text = address.substr(first, last - first + 1);
    EXPECT_EQ(text.find(' '), std::string::npos);
    // The size test comes first: on a shorter text, size() - 8 would wrap around.
    EXPECT_TRUE(text.size() > 8 && text.compare(text.size() - 8, 8, ".example") == 0) << text;
    // Left margin minus right margin, cast to int because an unsigned difference could wrap. Ten
    // characters in 49 columns leave margins of 19 and 20, so a difference of one either way
    // counts as centred.
    EXPECT_LE(static_cast<int>(first) - static_cast<int>(48 - last), 1);
    EXPECT_GE(static_cast<int>(first) - static_cast<int>(48 - last), -1);
    EXPECT_EQ(chAt(49, 19), ' ');

    for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 50; ++x) {
            // Blanks in columns 0 to 48 of these rows are blue as well, while column 49 keeps the
            // yellow.
            const bool blue = (y == 18 || y == 19) && x < 49;
            EXPECT_EQ(attrAt(x, y), blue ? 0x09 : 0x0E) << x << "," << y;
        }
    // One key byte read and echoed at the start of the last row.
    EXPECT_EQ(chAt(0, 24), 'x');
    EXPECT_EQ(support::headlessHost().keysLeft(), 1u);
}

TEST_F(ScreensTest, JingleHasSixPhrasesOfShortTones) {
    game::titelmelodie();
    const auto tones = game::recorded().beeps;
    ASSERT_EQ(tones.size(), rules::kJingleTones);
    // The expected start of the next tone, summed up from the tone lengths and the pause after
    // each phrase; i runs on across the phrases.
    std::uint64_t t = 0;
    std::size_t i = 0;
    for (std::size_t p = 0; p < rules::kJinglePhraseTones.size(); ++p) {
        for (std::size_t k = 0; k < rules::kJinglePhraseTones[p]; ++k, ++i) {
            EXPECT_EQ(tones[i].t, t) << "tone " << i;
            EXPECT_EQ(tones[i].ms, rules::kJingleToneMs) << "tone " << i;
            EXPECT_GE(tones[i].hz, rules::kJingleLowestHz) << "tone " << i;
            EXPECT_LE(tones[i].hz, rules::kJingleHighestHz) << "tone " << i;
            t += rules::kJingleToneMs;
        }
        t += static_cast<std::uint64_t>(rules::kJinglePhrasePauseMs[p]);
    }
    EXPECT_EQ(t, rules::kJingleMs);
    // No tone follows the last pause, so only the clock can show that it was really waited out.
    EXPECT_EQ(support::headlessHost().now(), rules::kJingleMs);
}

}  // namespace
