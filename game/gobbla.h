// Gobbla: the game state and every routine of the game. The game is free
// functions over these globals; results pass through them as often as
// through return values (sperre answers in block, punkte leaves the redraw
// character in last, a movement step leaves its target in xgh and ygh).
#pragma once

#include "console/ic.h"
#include "console/platform.h"
#include "console/win32.h"
#include "game/state_list.h"

namespace game {

// The console services, called by their plain names.
using ic::platform::_getch;
using ic::platform::_getche;
using ic::platform::_kbhit;
using ic::platform::Beep;
using ic::platform::rand;
using ic::platform::Sleep;
using ic::platform::system;

// ---- The numbers the routines pass each other ----
// The mover code (figur) says what a step draws: ghosts 1 to 4 by their
// number, and the player.
inline constexpr int kFigurGobbla = 5;
// The ghost flag (geist) picks the passability and dot rules: the player's,
// or a ghost's (which pass the ghost house's door).
inline constexpr int kSpieler = 0;
inline constexpr int kGeist = 1;
// The arrow keys, as the second of their two bytes from _getch; the
// capital letters H, K, M and P give the same byte alone, and steer alike.
inline constexpr int kTasteOben = 72;
inline constexpr int kTasteLinks = 75;
inline constexpr int kTasteRechts = 77;
inline constexpr int kTasteUnten = 80;

// ---- Game state: each global as game/state_list.h lists it ----
inline constexpr int kDotKeys = 26000;  // length of the dot table
#define GOBBLA_DECLARE_STATE(type, name, initial) extern type name;
#define GOBBLA_DECLARE_TABLE(type, name, length) extern type name[length];
GOBBLA_GAME_STATE(GOBBLA_DECLARE_STATE)
GOBBLA_GAME_TABLES(GOBBLA_DECLARE_TABLE)
#undef GOBBLA_DECLARE_STATE
#undef GOBBLA_DECLARE_TABLE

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
