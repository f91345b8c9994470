// The four ghosts: their home cells, and the rule by which each picks one
// step per tick. Ghost 1 chases the player, ghosts 2 and 3 wander, ghost 4
// wanders with a probe of the cell behind it.
#include <iostream>

#include "game/gobbla.h"

namespace game {

namespace {

enum Choice { none, up, down, left, right };

void goHome(int& x, int& y, int homeX, int homeY, ic::TextColor colour) {
    x = homeX;
    y = homeY;
    ic::shorties::gotoxy(x, y);
    ic::shorties::textcolor(colour);
    std::cout << ghost << std::flush;
}

// A probe does not clear block first, unlike the movement step: a blocked
// cell passes whenever block still holds 1 from an earlier answer, and the
// ghosts' behaviour depends on exactly that.
bool probe(int x, int y) {
    sperre(x, y, kGeist);
    return block == 1;
}

void move(Choice c, int& x, int& y, int figur) {
    switch (c) {
    case up: steuerungoben(x, y, figur, kGeist); break;
    case down: steuerungunten(x, y, figur, kGeist); break;
    case left: steuerunglinks(x, y, figur, kGeist); break;
    case right: steuerungrechts(x, y, figur, kGeist); break;
    case none: break;
    }
}

// The uneven split of 40 values that ghosts 2, 3 and 4 draw from.
Choice fromDraw(int r) {
    if (r <= 10) return up;
    if (r <= 20) return left;
    if (r <= 30) return right;
    return down;
}

void wander(int& x, int& y, int figur) { move(fromDraw(rand() % 40), x, y, figur); }

}  // namespace

void ghost1() { goHome(xg1, yg1, 15, 11, ic::TextColor::lightRed); }
void ghost2() { goHome(xg2, yg2, 14, 14, ic::TextColor::lightMagenta); }
void ghost3() { goHome(xg3, yg3, 13, 14, ic::TextColor::lightCyan); }
void ghost4() { goHome(xg4, yg4, 15, 14, ic::TextColor::darkYellow); }

void ghost1ai() {
    // ygh counts upwards: positive when the player is above the ghost.
    xgh = xp - xg1;
    ygh = yg1 - yp;
    Choice c = none;

    // Straight towards the player, the horizontal axis first.
    if (xgh < 0) {
        if (probe(xg1 - 1, yg1)) c = left;
    } else if (xgh > 0) {
        if (probe(xg1 + 1, yg1)) c = right;
    } else if (ygh < 0) {
        if (probe(xg1, yg1 + 1)) c = down;
    } else if (ygh > 0) {
        if (probe(xg1, yg1 - 1)) c = up;
    }

    // Vertically, deciding by the cell on the far side of the ghost: a move
    // down is allowed by the cell above, a move up by the cell below.
    if (c == none) {
        if (ygh < 0) {
            if (probe(xg1, yg1 - 1)) c = down;
        } else if (ygh > 0) {
            if (probe(xg1, yg1 + 1)) c = up;
        }
    }

    // Any way out, in a fixed order.
    if (c == none) {
        if (probe(xg1, yg1 - 1)) c = up;
        else if (probe(xg1, yg1 + 1)) c = down;
        else if (probe(xg1 - 1, yg1)) c = left;
        else if (probe(xg1 + 1, yg1)) c = right;
    }

    move(c, xg1, yg1, 1);
}

void ghost2ai() { wander(xg2, yg2, 2); }
void ghost3ai() { wander(xg3, yg3, 3); }

void ghost4ai() {
    // Draw until the cell behind the drawn direction passes the probe; every
    // reachable cell has an open neighbour, so the draws end.
    Choice c;
    for (;;) {
        c = fromDraw(rand() % 40);
        int bx = xg4, by = yg4;
        switch (c) {
        case up: by = yg4 + 1; break;
        case down: by = yg4 - 1; break;
        case left: bx = xg4 + 1; break;
        case right: bx = xg4 - 1; break;
        case none: break;
        }
        if (probe(bx, by)) break;
    }
    move(c, xg4, yg4, 4);
}

}  // namespace game
