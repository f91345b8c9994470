// The maze picture and the passability map.
#include <set>
#include <string>
#include <utility>

#include "tests/game/game_fixture.h"
#include "tests/game/screen_pictures.h"

namespace {

// Checks sperre's passability answers against the drawn maze, cell by cell and by totals, and
// checks that level() puts that same picture on the console. The probes go mostly through answer,
// which clears the shared game::block, calls sperre and reads the result back from block. The
// expected side comes from pictureRow, the picture as console bytes, and from openDotless, which
// supplies the walkable cells that a blank alone cannot tell from closed ones.
class MazeTest : public game::GameTest {};

using game::kPicture;

// Takes a console row from 0 to 30. The picture starts on row 1, hence kPicture[r - 1], and the
// rows around it are blank. Conversion to code page 437 makes each character one byte, so a string
// index is also a column.
const std::string& pictureRow(int y) {
    static std::string rows[31];
    static bool made = false;
    if (!made) {
        for (int r = 1; r <= 29; ++r) rows[r] = game::cp437(kPicture[r - 1]);
        rows[0] = rows[30] = std::string(29, ' ');
        made = true;
    }
    return rows[y];
}

// The open cells without a dot, as listed in the rules.
std::set<std::pair<int, int>> openDotless() {
    std::set<std::pair<int, int>> s;
    auto run = [&](int y, int from, int to) {
        for (int x = from; x <= to; ++x) s.insert({x, y});
    };
    s.insert({13, 10});
    s.insert({16, 10});
    run(11, 10, 19);
    for (int y : {12, 16, 18}) { s.insert({10, y}); s.insert({19, y}); }
    for (int y : {13, 15}) { s.insert({10, y}); run(y, 12, 17); s.insert({19, y}); }
    run(14, 3, 6); run(14, 8, 10); run(14, 12, 17); run(14, 19, 21); run(14, 23, 26);
    run(17, 10, 19);
    s.insert({14, 21});
    s.insert({15, 21});
    return s;
}

// Asks sperre about one cell with block cleared first.
int answer(int x, int y, int geist) {
    // sperre leaves block untouched for a closed cell, so without this reset a 1 from an earlier
    // call would read as open.
    game::block = 0;
    game::sperre(x, y, geist);
    return game::block;
}

TEST_F(MazeTest, GhostDoorIsOpenToGhostsOnly) {
    for (int x : {14, 15}) {
        EXPECT_EQ(answer(x, 12, 0), 0) << x;
        EXPECT_EQ(answer(x, 12, 1), 1) << x;
        // Only the value 1 means a ghost.
        EXPECT_EQ(answer(x, 12, 2), 0) << x;
        EXPECT_EQ(answer(x, 12, -1), 0) << x;
    }
}

TEST_F(MazeTest, TunnelCellsAndTheCellsBeyondThem) {
    for (int geist : {0, 1}) {
        EXPECT_EQ(answer(2, 14, geist), 2);
        EXPECT_EQ(answer(27, 14, geist), 2);
        for (int x : {0, 1, 28, 29}) EXPECT_EQ(answer(x, 14, geist), 0) << x;
        // The cells inside the tunnel ends are plain corridor.
        EXPECT_EQ(answer(3, 14, geist), 1);
        EXPECT_EQ(answer(26, 14, geist), 1);
    }
}

TEST_F(MazeTest, BlockedCellLeavesBlockAsItWas) {
    struct Case { int x, y; };
    // Includes the ghost door asked as a non-ghost and coordinates far outside the maze, which
    // must be refused like a wall.
    const Case blocked[] = {{1, 1}, {14, 12}, {0, 14}, {29, 14}, {-1, 5}, {5, -1},
                            {30, 14}, {14, 31}, {-100, -100}, {1000, 1000}, {6, 21}};
    for (int before : {0, 1, 2}) {
        for (const Case& c : blocked) {
            game::block = before;
            game::sperre(c.x, c.y, 0);
            EXPECT_EQ(game::block, before) << c.x << "," << c.y;
        }
    }
    // An open cell overwrites whatever was there.
    game::block = 2;
    game::sperre(15, 21, 0);
    EXPECT_EQ(game::block, 1);
    game::block = 1;
    game::sperre(27, 14, 1);
    EXPECT_EQ(game::block, 2);
}

TEST_F(MazeTest, MapHasTheStatedNumberOfOpenCells) {
    for (int geist : {0, 1}) {
        int open = 0, tunnel = 0;
        for (int y = 0; y <= 30; ++y)
            for (int x = 0; x <= 29; ++x) {
                const int v = answer(x, y, geist);
                open += v == 1;
                tunnel += v == 2;
            }
        // 220 dots, 4 pellets and 66 dotless cells make 290; a ghost gains the two door cells,
        // giving 292. The two tunnel cells answer 2 and are counted apart.
        EXPECT_EQ(open, geist == 0 ? 290 : 292);
        EXPECT_EQ(tunnel, 2);
    }
}

TEST_F(MazeTest, MapAgreesWithThePictureCellForCell) {
    const auto dotless = openDotless();
    ASSERT_EQ(dotless.size(), 66u);
    for (int y = 0; y <= 30; ++y)
        for (int x = 0; x <= 29; ++x) {
            // Picture rows are 29 characters wide, so column 29 has no character and counts as
            // blank.
            const char drawn = x < 29 ? pictureRow(y)[x] : ' ';
            int expected = 0;
            if (drawn == '.' || drawn == 'O') expected = 1;
            if (drawn == ' ' && dotless.count({x, y})) expected = 1;
            // Comes last because the tunnel's 2 must win over whatever the picture gave.
            if (y == 14 && (x == 2 || x == 27)) expected = 2;
            // Only the maze rows carry open cells.
            if (y > 25) {
                // Guards the expectation itself: a '.' or 'O' in the status text would otherwise
                // pass for an open cell.
                EXPECT_EQ(expected, 0);
            }
            EXPECT_EQ(answer(x, y, 0), expected) << x << "," << y;
            const bool door = y == 12 && (x == 14 || x == 15);
            EXPECT_EQ(answer(x, y, 1), door ? 1 : expected) << x << "," << y;
            if (drawn == '\xDB') {
                EXPECT_EQ(expected, 0);
            }
        }
}

TEST_F(MazeTest, LevelPrintsThePictureAndTheStatusLines) {
    game::level();
    const auto& s = game::screen();
    EXPECT_EQ(s.bufferWidth(), 30);
    EXPECT_EQ(s.bufferHeight(), 31);
    for (int y = 0; y <= 30; ++y) {
        EXPECT_EQ(game::cellsAt(0, y, 29), pictureRow(y)) << "row " << y;
        // Column 29 is never written.
        EXPECT_EQ(game::chAt(29, y), ' ') << "row " << y;
        for (int x = 0; x < 30; ++x) EXPECT_EQ(game::attrAt(x, y), 0x08) << x << "," << y;
    }
    EXPECT_EQ(game::cellsAt(1, 28, 6), "Score:");
    EXPECT_EQ(game::cellsAt(17, 28, 6), "Lives:");
    EXPECT_EQ(game::cellsAt(1, 29, 6), "Level:");
    // After thirty line ends the cursor stands at the start of the last row.
    EXPECT_EQ(s.cursorX(), 0);
    EXPECT_EQ(s.cursorY(), 30);
}

TEST_F(MazeTest, PictureHoldsTheDotsAndPellets) {
    int dots = 0, pellets = 0;
    for (int y = 1; y <= 29; ++y)
        for (char c : pictureRow(y)) {
            dots += c == '.';
            pellets += c == 'O';
        }
    // Together with the 4 pellets this makes 224, which at 10 points each gives the 2240 of a
    // cleared level.
    EXPECT_EQ(dots, 220);
    EXPECT_EQ(pellets, 4);
    EXPECT_EQ(answer(15, 21, 0), 1);  // the player's start cell, drawn blank
}

}  // namespace
