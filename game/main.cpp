// Start-up, level setup, the tick loop and the end of the game.
#include <iostream>

#include "game/gobbla.h"

namespace game {

using ic::shorties::gotoxy;
using ic::shorties::textcolor;

void cursor() {
    ic::win32::CONSOLE_CURSOR_INFO info;
    info.dwSize = 1;
    info.bVisible = ic::win32::FALSE;
    ic::win32::SetConsoleCursorInfo(ic::win32::GetStdHandle(ic::win32::STD_OUTPUT_HANDLE), &info);
}

void aufbau() {
    system("CLS");
    imbacount = 0;
    levelcount = levelcount + 1;
    level();
    lives();
    score();
    for (int i = 1; i < kDotKeys; ++i) punktefeld[i] = 1;
    oben = 0;
    unten = 0;
    rechts = 0;
    links = 1;
    ghost1();
    ghost2();
    ghost3();
    ghost4();
    gotoxy(10, 17);
    textcolor(ic::TextColor::white);
    std::cout << "GET READY!";
    gotoxy(7, 29);
    textcolor(ic::TextColor::white);
    std::cout << levelcount;
    xp = 15;
    yp = 21;
    gotoxy(15, 21);
    textcolor(ic::TextColor::yellow);
    std::cout << gobbla;
    titelmelodie();
    // Row 17 from column 10 is an open corridor without dots: blanks
    // restore it exactly.
    gotoxy(10, 17);
    std::cout << "          ";
    highscorecount = 0;
}

namespace {

// One byte read by the tick; anything but the four codes costs the step.
void steer(int byte) {
    switch (byte) {
        case kTasteOben: steuerungoben(xp, yp, kFigurGobbla, kSpieler); break;
        case kTasteUnten: steuerungunten(xp, yp, kFigurGobbla, kSpieler); break;
        case kTasteLinks: steuerunglinks(xp, yp, kFigurGobbla, kSpieler); break;
        case kTasteRechts: steuerungrechts(xp, yp, kFigurGobbla, kSpieler); break;
        default: break;
    }
}

// Without a key the player goes on in the first direction whose flag is set.
void goOn() {
    if (oben == 1)
        steuerungoben(xp, yp, kFigurGobbla, kSpieler);
    else if (unten == 1)
        steuerungunten(xp, yp, kFigurGobbla, kSpieler);
    else if (rechts == 1)
        steuerungrechts(xp, yp, kFigurGobbla, kSpieler);
    else if (links == 1)
        steuerunglinks(xp, yp, kFigurGobbla, kSpieler);
}

void gameOver() {
    system("CLS");
    gotoxy(10, 14);
    textcolor(ic::TextColor::lightRed);
    std::cout << "Game Over!";
    gotoxy(8, 16);
    textcolor(ic::TextColor::lightRed);
    std::cout << "Score: " << highscore;
    _getch();
}

}  // namespace

int main() {
    system("@mode con cols=50 lines=25");
    ic::con->setTitle("Gobbla by Quarzfeld");
    cursor();
    logo();
    aufbau();
    do {
        if (levelcount == 256) {
            livescount = 0;
            continue;  // to the loop test, which ends the loop
        }
        if (highscorecount == 2240) aufbau();
        if (_kbhit())
            steer(_getch());
        else
            goOn();
        ghost1ai();
        ghost2ai();
        ghost3ai();
        ghost4ai();
        ghostcheck();
        score();
        if (imbacount != 0) imbacount = imbacount - 1;
        Sleep(150);
    } while (livescount != 0);

    if (levelcount == 256) {
        killscreen();
        _getch();
    } else {
        gameOver();
    }
    return 0;
}

}  // namespace game
