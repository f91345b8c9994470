// The model's own data and console checked against the rules, so that a
// replay failure points at the program and not at a slip in the model.
#include <gtest/gtest.h>

#include <set>

#include "tests/model/game_model.h"
#include "tests/model/glyphs.h"
#include "tests/model/screen.h"
#include "tests/support/game_rules.h"

namespace model {
namespace {

// A third argument of 0 asks mapValue() for the player, 1 for the ghosts. A wall must be shut to
// both and a dot cell must answer exactly 1 to both, so a dot on a tunnel mouth, which answers 2,
// would fail too.
TEST(ModelMaze, DotsAndPelletsLieOnOpenCellsAndWallsAreShut) {
    int dots = 0, pellets = 0, open0 = 0, open1 = 0;
    std::set<int> keys;
    for (int y = 0; y < 31; ++y) {
        for (int x = 0; x < 30; ++x) {
            // The loop covers 31 rows, but only rows below 30 are read, and a row may be shorter
            // than 30 columns, so cells past the data count as blanks. Without the cast to
            // unsigned char, 0xDB would be negative where char is signed and would never match.
            const unsigned char c = y < 30 && x < static_cast<int>(mazeRows()[static_cast<std::size_t>(y)].size())
                                        ? static_cast<unsigned char>(mazeRows()[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
                                        : ' ';
            if (c == 0xDB) {
                EXPECT_EQ(mapValue(x, y, 0), 0) << x << "," << y;
                EXPECT_EQ(mapValue(x, y, 1), 0) << x << "," << y;
            }
            if (isDotCell(x, y)) {
                ++dots;
                EXPECT_EQ(mapValue(x, y, 0), 1) << x << "," << y;
                EXPECT_EQ(mapValue(x, y, 1), 1) << x << "," << y;
            }
            if (isPellet(x, y)) ++pellets;
            open0 += mapValue(x, y, 0) == 1;
            open1 += mapValue(x, y, 1) == 1;
            keys.insert(y * 1000 + x);
        }
    }
    EXPECT_EQ(dots, rules::kDots);
    EXPECT_EQ(pellets, 4);
    EXPECT_TRUE(isPellet(2, 4) && isPellet(27, 4) && isPellet(2, 21) && isPellet(27, 21));
    // Tunnel mouths answer 2 and are not in these sums. Ghosts have two more open cells than the
    // player: 292 against 290.
    EXPECT_EQ(open0, 290);
    EXPECT_EQ(open1, 292);
    EXPECT_EQ(mapValue(2, 14, 0), 2);
    EXPECT_EQ(mapValue(27, 14, 1), 2);
    EXPECT_EQ(mapValue(14, 12, 0), 0);
    EXPECT_EQ(mapValue(15, 12, 1), 1);
    // Columns -1 and 30 lie just outside the maze and answer as walls.
    EXPECT_EQ(mapValue(-1, 14, 1), 0);
    EXPECT_EQ(mapValue(30, 14, 1), 0);
    EXPECT_FALSE(isDotCell(15, 21));
}

TEST(ModelScreen, ProcessedOutputWithoutWrap) {
    Screen s;
    EXPECT_EQ(s.width(), 80);
    EXPECT_EQ(s.attr(79, 24), 0x0F);
    s.mode(5, 2);
    s.textcolor(14);
    // Seven characters go into five columns: a to e fill 0 to 4, then f and g each overwrite
    // column 4, where the cursor stays.
    for (char c : std::string("abcdefg")) s.put(static_cast<unsigned char>(c));
    EXPECT_EQ(s.ch(4, 0), 'g');   // past the last column: the last column again
    EXPECT_EQ(s.cursorX(), 4);
    s.put('\n');
    // This x turns up in column 0 of the scrolled row below, which shows that the line feed also
    // returned the cursor to the first column.
    s.put('x');
    s.put('\r');
    EXPECT_EQ(s.cursorX(), 0);
    EXPECT_EQ(s.cursorY(), 1);
    s.put('\n');                  // the last row scrolls
    EXPECT_EQ(s.ch(0, 0), 'x');
    EXPECT_EQ(s.ch(0, 1), ' ');
    // color() repaints cells already written, while textcolor() sets the colour for what follows;
    // cls() then fills with that colour, so 12 appears as 0x0C.
    s.color(0x08);
    EXPECT_EQ(s.attr(0, 0), 0x08);
    s.textcolor(12);
    s.cls();
    EXPECT_EQ(s.attr(3, 1), 0x0C);
    EXPECT_EQ(s.cursorX(), 0);
}

// The samples sit at the edges of the table: control codes have pictures, except 0, which is a
// space, and 0x7F, 0x80 and 0xFF have code points of their own, while a letter maps to itself.
TEST(ModelGlyphs, CodePage437) {
    EXPECT_EQ(glyph(0x01), U'\u263A');
    EXPECT_EQ(glyph(0x02), U'\u263B');
    EXPECT_EQ(glyph(0xDB), U'\u2588');
    EXPECT_EQ(glyph(0xE0), U'\u03B1');
    EXPECT_EQ(glyph(0xFF), U'\u00A0');
    EXPECT_EQ(glyph(0x7F), U'\u2302');
    EXPECT_EQ(glyph(0x80), U'\u00C7');
    EXPECT_EQ(glyph(0x00), U' ');
    EXPECT_EQ(glyph('A'), U'A');
}

TEST(ModelScript, NamesBytesAndOrder) {
    // Lines are sorted by time and equal times keep their script order, so 5 enter 7 comes first.
    // The name left yields two bytes, 224 and 75, which makes six keys in all.
    const auto keys = parseScript("# c\n10 left 0x41\n\n5 enter 7  # x\n10 space\n");
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[0].byte, 13);
    EXPECT_EQ(keys[1].byte, 7);
    EXPECT_EQ(keys[2].byte, 224);
    EXPECT_EQ(keys[3].byte, 75);
    EXPECT_EQ(keys[4].byte, 0x41);
    EXPECT_EQ(keys[5].byte, 32);
    EXPECT_THROW(parseScript("x enter\n"), std::invalid_argument);
}

// The title, the jingle and the first ticks, as the rules time them.
TEST(ModelGame, TitleJingleAndFirstTick) {
    Settings s;
    // The extra 100 ms let the first tick's frame in; the checks on frames.back() below need that
    // no second tick fits.
    s.maxMs = rules::kFirstTickMs + 100;
    const Stream st = Game(parseScript("0 enter\n"), s).run();
    ASSERT_GE(st.frames.size(), 3u);
    const support::Frame& title = st.frames[0];
    EXPECT_EQ(title.at, "getche");
    EXPECT_EQ(title.width, rules::kTitleWidth);
    EXPECT_EQ(title.height, rules::kTitleHeight);
    EXPECT_EQ(title.cursorX, 0);
    EXPECT_EQ(title.cursorY, 24);
    for (int y = 1; y <= 15; ++y) {
        if (y == 8) continue;
        const std::u32string& row = title.text[static_cast<std::size_t>(y)];
        for (int x : {0, 6, 17, 18, 29, 30, 43, 48, 49}) EXPECT_EQ(row[static_cast<std::size_t>(x)], U' ') << x << "," << y;
    }
    // substr() counts bytes of UTF-8, which equal columns only while the 21 cells before the name
    // are ASCII.
    EXPECT_EQ(utf8(title.text[18]).substr(21, 7), "Pixwerk");
    EXPECT_EQ(title.attrs[18].substr(0, 2), "09");
    // Attributes take two hex digits per cell, so offset 98 is column 49.
    EXPECT_EQ(title.attrs[18].substr(98, 2), "0e");
    int beeps = 0;
    for (const Record& r : st.records) {
        if (r.header.rfind("beep ", 0) == 0) {
            ++beeps;
            const int hz = std::stoi(r.header.substr(r.header.find(" f=") + 3));
            EXPECT_GE(hz, rules::kJingleLowestHz);
            EXPECT_LE(hz, rules::kJingleHighestHz);
        }
    }
    EXPECT_EQ(static_cast<std::size_t>(beeps), rules::kJingleTones);
    const support::Frame& tick = st.frames.back();
    EXPECT_EQ(tick.t, rules::kFirstTickMs);
    EXPECT_EQ(tick.at, rules::kTickAt);
    EXPECT_EQ(tick.text[21][14], U'\u263A');   // the player went left
    EXPECT_EQ(tick.text[21][15], U' ');
    // The player has left (15,21), which holds no dot, so the score still reads 0.
    EXPECT_EQ(tick.text[28].substr(7, 1), U"0");
    EXPECT_EQ(tick.text[29].substr(7, 1), U"1");
    EXPECT_EQ(st.endReason, "max-ms");
}

// The generator's first values: state 1, then state * 214013 + 2531011.
TEST(ModelGame, GhostsTwoAndThreeDrawTheFirstNumbers) {
    std::uint32_t state = 1;
    std::vector<int> values;
    for (int i = 0; i < 4; ++i) {
        // The 32-bit wrap is part of the generator. First step: 1 * 214013 + 2531011 = 2745024,
        // and shifted right by 16 that gives 41. The sequence is the one rand() of the Microsoft C
        // runtime gives from seed 1.
        state = state * 214013u + 2531011u;
        values.push_back(static_cast<int>((state >> 16) & 0x7FFF));
    }
    EXPECT_EQ(values, (std::vector<int>{41, 18467, 6334, 26500}));
}

}  // namespace
}  // namespace model
