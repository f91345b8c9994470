// The maze: its picture with the status lines, printed at every level setup,
// and the passability map that every step and every ghost probe consults.
// The two describe the same layout but are held apart: blank cells of the
// picture may be corridors, and the screen is never read back.
#include <iostream>

#include "game/gobbla.h"

namespace game {

namespace {

// Rows 1 to 29 of the screen; row 0 stays blank. 0xDB is the full block.
// Each row is one column narrower than the console so that none wraps.
constexpr const char* kPicture[] = {
    " \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB",  // 1
    " \xDB............\xDB\xDB............\xDB",  // 2
    " \xDB.\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB.\xDB",  // 3
    " \xDBO\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDBO\xDB",  // 4
    " \xDB.\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB.\xDB",  // 5
    " \xDB..........................\xDB",  // 6
    " \xDB.\xDB\xDB\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB\xDB.\xDB",  // 7
    " \xDB.\xDB\xDB\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB\xDB.\xDB",  // 8
    " \xDB......\xDB\xDB....\xDB\xDB....\xDB\xDB......\xDB",  // 9
    " \xDB\xDB\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB\xDB \xDB\xDB \xDB\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB\xDB\xDB",  // 10
    "      \xDB.\xDB\xDB          \xDB\xDB.\xDB     ",  // 11
    "      \xDB.\xDB\xDB \xDB\xDB\xDB  \xDB\xDB\xDB \xDB\xDB.\xDB     ",  // 12
    " \xDB\xDB\xDB\xDB\xDB\xDB.\xDB\xDB \xDB      \xDB \xDB\xDB.\xDB\xDB\xDB\xDB\xDB\xDB",  // 13
    "       .   \xDB      \xDB   .      ",  // 14
    " \xDB\xDB\xDB\xDB\xDB\xDB.\xDB\xDB \xDB      \xDB \xDB\xDB.\xDB\xDB\xDB\xDB\xDB\xDB",  // 15
    "      \xDB.\xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB \xDB\xDB.\xDB     ",  // 16
    "      \xDB.\xDB\xDB          \xDB\xDB.\xDB     ",  // 17
    " \xDB\xDB\xDB\xDB\xDB\xDB.\xDB\xDB \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB \xDB\xDB.\xDB\xDB\xDB\xDB\xDB\xDB",  // 18
    " \xDB............\xDB\xDB............\xDB",  // 19
    " \xDB.\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB.\xDB",  // 20
    " \xDBO..\xDB\xDB.......  .......\xDB\xDB..O\xDB",  // 21
    " \xDB\xDB\xDB.\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB.\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB",  // 22
    " \xDB......\xDB\xDB....\xDB\xDB....\xDB\xDB......\xDB",  // 23
    " \xDB.\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB.\xDB",  // 24
    " \xDB..........................\xDB",  // 25
    " \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB",  // 26
    "                             ",  // 27
    " Score:          Lives:      ",  // 28
    " Level:                      ",  // 29
};

// Block value of every cell for the player: 0 blocked, 1 open, 2 tunnel
// cell. Ghosts read the same map, except at the ghost door.
constexpr int kMapWidth = 30;
constexpr int kMapHeight = 31;
constexpr const char* kMap[kMapHeight] = {
    "000000000000000000000000000000",  // 0
    "000000000000000000000000000000",  // 1
    "001111111111110011111111111100",  // 2
    "001000010000010010000010000100",  // 3
    "001000010000010010000010000100",  // 4
    "001000010000010010000010000100",  // 5
    "001111111111111111111111111100",  // 6
    "001000010010000000010010000100",  // 7
    "001000010010000000010010000100",  // 8
    "001111110011110011110011111100",  // 9
    "000000010000010010000010000000",  // 10
    "000000010011111111110010000000",  // 11
    "000000010010000000010010000000",  // 12
    "000000010010111111010010000000",  // 13
    "002111111110111111011111111200",  // 14
    "000000010010111111010010000000",  // 15
    "000000010010000000010010000000",  // 16
    "000000010011111111110010000000",  // 17
    "000000010010000000010010000000",  // 18
    "001111111111110011111111111100",  // 19
    "001000010000010010000010000100",  // 20
    "001110011111111111111110011100",  // 21
    "000010010010000000010010010000",  // 22
    "001111110011110011110011111100",  // 23
    "001000000000010010000000000100",  // 24
    "001111111111111111111111111100",  // 25
    "000000000000000000000000000000",  // 26
    "000000000000000000000000000000",  // 27
    "000000000000000000000000000000",  // 28
    "000000000000000000000000000000",  // 29
    "000000000000000000000000000000",  // 30
};

// The ghost door: closed to the player, open to ghosts.
bool isGhostDoor(int x, int y) { return y == 12 && (x == 14 || x == 15); }

}  // namespace

void level() {
    system("Color 08");
    system("@mode con cols=30 lines=31");
    std::cout << std::endl;
    for (const char* row : kPicture) std::cout << row << std::endl;
}

void sperre(int x, int y, int geist) {
    if (x < 0 || x >= kMapWidth || y < 0 || y >= kMapHeight) return;
    int value = kMap[y][x] - '0';
    if (geist == kGeist && isGhostDoor(x, y)) value = 1;
    // A blocked cell leaves block alone: callers that want a fresh answer
    // clear it first, and the ghost probes rely on it staying.
    if (value == 1) block = 1;
    else if (value == 2) block = 2;
}

}  // namespace game
