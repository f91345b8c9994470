// Gobbla: the game state and every routine of the game. The game is free
// functions over these globals; results pass through them as often as
// through return values (sperre answers in block, punkte leaves the redraw
// character in last, a movement step leaves its target in xgh and ygh).
#pragma once

#include "console/ic.h"
#include "console/platform.h"
#include "console/win32.h"

namespace game {

// The console services, called by their plain names.
using ic::platform::_getch;
using ic::platform::_getche;
using ic::platform::_kbhit;
using ic::platform::Beep;
using ic::platform::rand;
using ic::platform::Sleep;
using ic::platform::system;

// ---- Game state (static initial values; nothing resets them but level
// setup and the movers' return after a lost life) ----
extern int xp, yp;                  // player cell
extern int livescount;              // lives left; the loop runs while not 0
extern int imba;                    // length of imba mode in ticks
extern char gobbla;                 // player glyph, 0x01
extern char ghost;                  // ghost glyph, 0x02
extern char live;                   // lives glyph, 0x01
extern int xg1, yg1, xg2, yg2, xg3, yg3, xg4, yg4;  // ghost cells
extern int xgh, ygh;                // scratch: a step's target, ghost 1's offset
extern int yxblock;                 // scratch: dot key under test
extern int block;                   // answer of sperre: 1 open, 2 tunnel, 0 blocked
extern int highscore;               // score of the whole game
extern int highscorecount;          // points of the current level
extern int levelcount;              // current level; 0 before the first setup
extern int oben, unten, links, rechts;  // player direction flags
extern int imbacount;               // ticks of imba mode left
extern char last;                   // redrawn on the cell a mover leaves
inline constexpr int kDotKeys = 26000;
extern char punktefeld[kDotKeys];   // dot table by dot key; 1 = still there

// ---- Entry point, level setup, tick ----
int main();
void aufbau();
void cursor();

// ---- Maze picture and passability ----
void level();
void sperre(int x, int y, int geist);

// ---- Dots and score ----
void punkte(int x, int y, int geist);
void lastchar(int geist);
void score();

// ---- Movement step (position by reference, mover code, ghost flag) ----
void steuerungoben(int& x, int& y, int figur, int geist);
void steuerungunten(int& x, int& y, int figur, int geist);
void steuerunglinks(int& x, int& y, int figur, int geist);
void steuerungrechts(int& x, int& y, int figur, int geist);
void coutchar(int figur);

// ---- Ghosts ----
void ghost1();
void ghost2();
void ghost3();
void ghost4();
void ghost1ai();
void ghost2ai();
void ghost3ai();
void ghost4ai();

// ---- Collisions and lives ----
void ghostcheck();
void lives();

// ---- Title screen, jingle, kill screen ----
void logo();
void titelmelodie();
void killscreen();

}  // namespace game
