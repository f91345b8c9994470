// The game state, once: every global with its type, initial value and
// meaning. game/state.cpp defines the globals from this list and
// game/gobbla.h declares them from it, so the tests' fresh game (which puts
// back every initial value) is made from the same list and cannot drift.
// Static initial values only: nothing resets them but level setup and the
// movers' return after a lost life.
#pragma once

// X(type, name, initial value) for each scalar global.
#define GOBBLA_GAME_STATE(X)                                                  \
    X(int, xp, 15)          /* player cell */                                 \
    X(int, yp, 21)                                                            \
    X(int, livescount, 3)   /* lives left; the loop runs while not 0 */       \
    X(int, imba, 50)        /* length of imba mode in ticks */                \
    X(char, gobbla, '\x01') /* player glyph */                                \
    X(char, ghost, '\x02')  /* ghost glyph */                                 \
    X(char, live, '\x01')   /* lives glyph */                                 \
    X(int, xg1, 0)          /* ghost cells */                                 \
    X(int, yg1, 0)                                                            \
    X(int, xg2, 0)                                                            \
    X(int, yg2, 0)                                                            \
    X(int, xg3, 0)                                                            \
    X(int, yg3, 0)                                                            \
    X(int, xg4, 0)                                                            \
    X(int, yg4, 0)                                                            \
    X(int, xgh, 0)          /* scratch: a step's target, ghost 1's offset */  \
    X(int, ygh, 0)                                                            \
    X(int, yxblock, 0)      /* scratch: dot key under test */                 \
    X(int, block, 0)        /* answer of sperre: 1 open, 2 tunnel, 0 blocked */ \
    X(int, highscore, 0)    /* score of the whole game */                     \
    X(int, highscorecount, 0) /* points of the current level */               \
    X(int, levelcount, 0)   /* current level; 0 before the first setup */     \
    X(int, oben, 0)         /* player direction flags */                      \
    X(int, unten, 0)                                                          \
    X(int, links, 0)                                                          \
    X(int, rechts, 0)                                                         \
    X(int, imbacount, 0)    /* ticks of imba mode left */                     \
    X(char, last, 0)        /* redrawn on the cell a mover leaves */

// X(element type, name, length) for each table; every element starts at 0.
#define GOBBLA_GAME_TABLES(X)                                                 \
    X(char, punktefeld, kDotKeys) /* dot table by dot key; 1 = still there */
