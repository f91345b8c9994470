// The movement step shared by the player and the ghosts: one cell in one
// direction, keeping the screen in step. The mover code picks what is drawn,
// the ghost flag picks the passability and dot rules and whether the
// player's direction is recorded.
#include <iostream>

#include "game/gobbla.h"

namespace game {

namespace {

enum Direction { up, down, left, right };

// Order matters and is relied on elsewhere: the cell ahead is asked first,
// then the dot under the mover is handled (so the player eats it even when
// the step is blocked), then the direction is recorded, then the redraw.
void step(int& x, int& y, int figur, int geist, Direction dir) {
    const int dx = dir == left ? -1 : dir == right ? 1 : 0;
    const int dy = dir == up ? -1 : dir == down ? 1 : 0;

    block = 0;
    xgh = x + dx;
    ygh = y + dy;
    sperre(xgh, ygh, geist);

    last = ' ';
    punkte(x, y, geist);

    if (geist == kSpieler) {
        oben = dir == up;
        unten = dir == down;
        links = dir == left;
        rechts = dir == right;
    }

    if (block == 1) {
        ic::shorties::gotoxy(x, y);
        ic::shorties::textcolor(ic::TextColor::darkGrey);
        std::cout << last << std::flush;
        x += dx;
        y += dy;
        ic::shorties::gotoxy(x, y);
        coutchar(figur);
    } else if (block == 2 && (dir == left || dir == right)) {
        // A tunnel cell carries the mover to the far end of row 14; no
        // mover ever stands on the tunnel cell itself.
        ic::shorties::gotoxy(x, y);
        ic::shorties::textcolor(ic::TextColor::darkGrey);
        std::cout << last << std::flush;
        x = dir == left ? 26 : 3;
        y = 14;
        ic::shorties::gotoxy(x, y);
        coutchar(figur);
    }
}

}  // namespace

void steuerungoben(int& x, int& y, int figur, int geist) { step(x, y, figur, geist, up); }
void steuerungunten(int& x, int& y, int figur, int geist) { step(x, y, figur, geist, down); }
void steuerunglinks(int& x, int& y, int figur, int geist) { step(x, y, figur, geist, left); }
void steuerungrechts(int& x, int& y, int figur, int geist) { step(x, y, figur, geist, right); }

void coutchar(int figur) {
    static constexpr ic::TextColor kGhostColours[] = {
        ic::TextColor::lightRed, ic::TextColor::lightMagenta,
        ic::TextColor::lightCyan, ic::TextColor::darkYellow,
    };
    if (figur >= 1 && figur <= 4) {
        // In imba mode every ghost that steps shows white.
        ic::shorties::textcolor(imbacount != 0 ? ic::TextColor::white : kGhostColours[figur - 1]);
        std::cout << ghost << std::flush;
    } else if (figur == kFigurGobbla) {
        ic::shorties::textcolor(ic::TextColor::yellow);
        std::cout << gobbla << std::flush;
    }
}

}  // namespace game
