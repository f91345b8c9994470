// Meetings of the player and the ghosts, and the lives display.
#include <iostream>

#include "game/gobbla.h"

namespace game {

namespace {

bool meets(int x, int y) { return x == xp && y == yp; }

void loseLife() {
    livescount = livescount - 1;
    lives();
    xp = 15;
    yp = 21;
    ic::shorties::gotoxy(xp, yp);
    ic::shorties::textcolor(ic::TextColor::yellow);
    std::cout << gobbla << std::flush;
    // Blank the cells the ghosts stand on, in the yellow just set; a dot
    // there stays in the dot table and is drawn again when a ghost leaves.
    const int* const cells[][2] = {{&xg1, &yg1}, {&xg2, &yg2}, {&xg3, &yg3}, {&xg4, &yg4}};
    for (const auto& c : cells) {
        ic::shorties::gotoxy(*c[0], *c[1]);
        std::cout << ' ' << std::flush;
    }
    ghost1();
    ghost2();
    ghost3();
    ghost4();
}

}  // namespace

void ghostcheck() {
    // Each comparison uses the positions at that moment: in imba mode every
    // ghost on the player goes home; otherwise the first meeting moves every
    // mover back, so the ones after it no longer meet.
    if (imbacount != 0) {
        if (meets(xg1, yg1)) ghost1();
        if (meets(xg2, yg2)) ghost2();
        if (meets(xg3, yg3)) ghost3();
        if (meets(xg4, yg4)) ghost4();
    } else {
        if (meets(xg1, yg1)) loseLife();
        if (meets(xg2, yg2)) loseLife();
        if (meets(xg3, yg3)) loseLife();
        if (meets(xg4, yg4)) loseLife();
    }
}

void lives() {
    const char* shown;
    switch (livescount) {
    case 3: shown = "xxx"; break;
    case 2: shown = "xx "; break;
    case 1: shown = "x  "; break;
    case 0: shown = "   "; break;
    default: return;
    }
    ic::shorties::gotoxy(24, 28);
    ic::shorties::textcolor(ic::TextColor::yellow);
    for (int i = 0; i < 3; ++i) std::cout << (shown[i] == 'x' ? live : ' ');
    std::cout << std::flush;
}

}  // namespace game
