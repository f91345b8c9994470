// The screens outside play: the title with its block letters, the jingle of
// every level setup, and the garbled maze that ends the game at level 256.
#include <iostream>

#include "game/gobbla.h"

namespace game {

namespace {

// "GOB" over "BLA" in pairs of full blocks (0xDB), letter fields at columns
// 7-16, 19-28 and 31-42. Every line is 49 characters, one short of the
// console, so none wraps.
constexpr const char* kTitleTop[] = {
    "       \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB        ",
    "       \xDB\xDB          \xDB\xDB      \xDB\xDB  \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB          \xDB\xDB      \xDB\xDB  \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB    \xDB\xDB\xDB\xDB  \xDB\xDB      \xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB        ",
    "       \xDB\xDB      \xDB\xDB  \xDB\xDB      \xDB\xDB  \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB      \xDB\xDB  \xDB\xDB      \xDB\xDB  \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB        ",
};
// Kept apart from kTitleTop so that logo can print an empty row between the two words. A hex
// escape has no fixed length: a digit or a letter from A to F typed straight after \xDB would be
// read as part of it, while a blank, as here, or the Q in the first row of kKillPicture ends it.
constexpr const char* kTitleBottom[] = {
    "       \xDB\xDB\xDB\xDB\xDB\xDB      \xDB\xDB              \xDB\xDB\xDB\xDB          ",
    "       \xDB\xDB    \xDB\xDB    \xDB\xDB            \xDB\xDB    \xDB\xDB        ",
    "       \xDB\xDB\xDB\xDB\xDB\xDB      \xDB\xDB          \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB      \xDB\xDB  \xDB\xDB          \xDB\xDB  \xDB\xDB\xDB\xDB  \xDB\xDB      ",
    "       \xDB\xDB      \xDB\xDB  \xDB\xDB          \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB      \xDB\xDB  \xDB\xDB          \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB        \xDB\xDB      ",
};
// Centred by hand to the 49 columns of the letters: 21 blanks, 7 characters, 21 blanks. A text of
// another length needs its blanks counted anew, as logo prints the string unchanged.
constexpr const char* kLabel = "                     Pixwerk                     ";
constexpr const char* kAddress = "               www.pixwerk.example               ";
constexpr const char* kPrompt = "            - Press Enter to start -             ";

// The jingle: six phrases of 125 ms tones, a short breath after each of the
// first five and a long one after the last.
constexpr unsigned long kToneMs = 125;
// The first count entries of hz are played, then pauseMs of silence follows. A phrase of fewer
// than 15 tones leaves zeros at the end of hz, which count keeps titelmelodie from reaching; a
// longer one needs a larger array.
struct Phrase {
    int count;
    unsigned long hz[15];
    unsigned long pauseMs;
};
constexpr Phrase kJingle[] = {
    {4, {523, 659, 784, 659}, 50},
    {3, {587, 698, 880}, 50},
    {4, {659, 784, 1046, 784}, 50},
    {3, {698, 880, 784}, 50},
    {4, {659, 587, 523, 494}, 50},
    {15, {523, 659, 784, 659, 587, 698, 880, 698, 659, 784, 988, 784, 880, 988, 1046}, 900},
};

// The maze as level 256 leaves it: the left part intact, the rest garbage.
constexpr const char* kKillPicture[] = {
    " \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDBQO H  JN  1   1",  // 1
    " \xDB............   *G FL .P  F ",  // 2
    " \xDB.\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB\xDB.   _H GM .Q  * ",  // 3
    " \xDBO\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB\xDB.     FNJ.G3=(  ",  // 4
    " \xDB.\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB\xDB.     GOK.H5=(  ",  // 5
    " \xDB............    _P GPK )   ",  // 6
    " \xDB.\xDB\xDB\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB   50Q HQL  [  ",  // 7
    " \xDB.\xDB\xDB\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB   -H FGL    00",  // 8
    " \xDB......\xDB\xDB....   -I GHM    11",  // 9
    " \xDB\xDB\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB\xDB    -PP**M      ",  // 10
    "      \xDB.\xDB\xDB       -QQ  N      ",  // 11
    "      \xDB.\xDB\xDB \xDB\xDB\xDB       0N0(    ",  // 12
    " \xDB\xDB\xDB\xDB\xDB\xDB.\xDB\xDB \xDB         10)     ",  // 13
    "       .   \xDB      PP 0       ",  // 14
    " \xDB\xDB\xDB\xDB\xDB\xDB.\xDB\xDB \xDB      QQ 1_0     ",  // 15
    "      \xDB.\xDB\xDB \xDB\xDB\xDB   B P P02     ",  // 16
    "      \xDB.\xDB\xDB         1(GO      ",  // 17
    " \xDB\xDB\xDB\xDB\xDB\xDB.\xDB\xDB \xDB\xDB\xDB     2K H 1    ",  // 18
    " \xDB............   J N 0 H     ",  // 19
    " \xDB.\xDB\xDB\xDB\xDB.\xDB\xDB\xDB\xDB\xDB.   FB        B ",  // 20
    " \xDBO..\xDB\xDB.......   GC        C ",  // 21
    " \xDB\xDB\xDB.\xDB\xDB.\xDB\xDB.\xDB\xDB\xDB   NNN 05)/(/% ",  // 22
    " \xDB......\xDB\xDB....   COQ Q13     ",  // 23
    " \xDB.\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB   N M *P3(    ",  // 24
    " \xDB............   B LG1()    /",  // 25
    " \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB   000 17/(%(  ",  // 26
};
// Takes the place of row 28 of the maze picture: the same 29 columns, with the garbage starting at
// column 17, where Lives: stands during play.
constexpr const char* kKillScore = " Score:          JKL %(?`%&$%";

}  // namespace

// Counts on the 50 by 25 console that main sets up before the call. The 24 line ends printed here
// leave the cursor on row 24, the last one, so the title just fits; one more line would scroll it.
void logo() {
    system("Color 0E");
    std::cout << std::endl;
    for (const char* row : kTitleTop) std::cout << row << std::endl;
    std::cout << std::endl;
    for (const char* row : kTitleBottom) std::cout << row << std::endl;
    std::cout << std::endl << std::endl;
    ic::shorties::textcolor(ic::TextColor::lightBlue);
    std::cout << kLabel << std::endl;
    std::cout << kAddress << std::endl;
    ic::shorties::textcolor(ic::TextColor::yellow);
    std::cout << std::endl << std::endl;
    std::cout << kPrompt << std::endl;
    std::cout << std::endl;
    // Holds the title until a key arrives. The key's value is dropped, and its echo goes with the
    // CLS at the start of aufbau, which main calls next.
    _getche();
}

// Blocks until the tune is over, and so decides how long aufbau leaves GET READY! on the screen:
// 33 tones of 125 ms are 4125 ms, the pauses 5 * 50 + 900 = 1150 ms, together about 5.3 seconds.
void titelmelodie() {
    for (const Phrase& p : kJingle) {
        for (int i = 0; i < p.count; ++i) Beep(p.hz[i], kToneMs);
        Sleep(p.pauseMs);
    }
}

void killscreen() {
    system("CLS");
    system("Color 08");
    system("@mode con cols=30 lines=31");
    std::cout << std::endl;
    for (const char* row : kKillPicture) std::cout << row << std::endl;
    // Leaves row 27 empty, so the score line lands on row 28, as in level. With 30 line ends in
    // all the cursor stops on row 30, the last of 31, and nothing scrolls.
    std::cout << std::endl;
    std::cout << kKillScore << std::endl;
    std::cout << std::endl;
    _getche();
}

}  // namespace game
