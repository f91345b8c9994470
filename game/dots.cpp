// Dots, power pellets and the score. Which dots are left is known only from
// the dot table punktefeld, indexed by the dot key of a cell; the screen is
// never consulted.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "game/gobbla.h"

namespace game {

namespace {

// The 224 dot cells, rows 0 to 25: "." a dot, "O" a power pellet. Rows
// past 25 hold none.
constexpr int kDotRows = 26;
constexpr int kDotColumns = 30;
constexpr const char* kDots[kDotRows] = {
    "                              ",  // 0
    "                              ",  // 1
    "  ............  ............  ",  // 2
    "  .    .     .  .     .    .  ",  // 3
    "  O    .     .  .     .    O  ",  // 4
    "  .    .     .  .     .    .  ",  // 5
    "  ..........................  ",  // 6
    "  .    .  .        .  .    .  ",  // 7
    "  .    .  .        .  .    .  ",  // 8
    "  ......  ....  ....  ......  ",  // 9
    "       .              .       ",  // 10
    "       .              .       ",  // 11
    "       .              .       ",  // 12
    "       .              .       ",  // 13
    "       .              .       ",  // 14
    "       .              .       ",  // 15
    "       .              .       ",  // 16
    "       .              .       ",  // 17
    "       .              .       ",  // 18
    "  ............  ............  ",  // 19
    "  .    .     .  .     .    .  ",  // 20
    "  O..  .......  .......  ..O  ",  // 21
    "    .  .  .        .  .  .    ",  // 22
    "  ......  ....  ....  ......  ",  // 23
    "  .          .  .          .  ",  // 24
    "  ..........................  ",  // 25
};

char dotAt(int x, int y) {
    if (x < 0 || x >= kDotColumns || y < 0 || y >= kDotRows) return ' ';
    return kDots[y][x];
}

// The digits of 10 times the row followed by those of the column, read as
// one number: (2,2) gives 202, (13,2) gives 2013.
int dotKey(int x, int y) {
    char text[32];
    std::snprintf(text, sizeof text, "%d%d", 10 * y, x);
    return std::atoi(text);
}

}  // namespace

void punkte(int x, int y, int geist) {
    yxblock = dotKey(x, y);
    const char dot = dotAt(x, y);
    // Only dot cells reach the table, so every index used lies inside it.
    if (dot == ' ') return;
    if (punktefeld[yxblock] == 0) return;
    if (dot == 'O') {
        if (geist == kSpieler) {
            lastchar(0);
            imbacount = imba;
        } else if (geist == kGeist) {
            lastchar(1);
        }
    } else {
        lastchar(geist);
    }
}

void lastchar(int geist) {
    if (geist == kSpieler) {
        highscore += 10;
        highscorecount += 10;
        punktefeld[yxblock] = 0;
        last = ' ';
    } else if (geist == kGeist) {
        // A ghost eats nothing; it only puts the dot back when it leaves.
        last = '.';
    }
}

void score() {
    ic::shorties::gotoxy(7, 28);
    ic::shorties::textcolor(ic::TextColor::white);
    std::cout << highscore << std::flush;
}

}  // namespace game
