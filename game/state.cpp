// The game state: every global of the game with its initial value. No code
// sets them at start; one process plays exactly one game.
#include "game/gobbla.h"

namespace game {

int xp = 15, yp = 21;
int livescount = 3;
int imba = 50;
char gobbla = '\x01';
char ghost = '\x02';
char live = '\x01';
int xg1 = 0, yg1 = 0, xg2 = 0, yg2 = 0, xg3 = 0, yg3 = 0, xg4 = 0, yg4 = 0;
int xgh = 0, ygh = 0;
int yxblock = 0;
int block = 0;
int highscore = 0;
int highscorecount = 0;
int levelcount = 0;
int oben = 0, unten = 0, links = 0, rechts = 0;
int imbacount = 0;
char last = 0;
char punktefeld[kDotKeys] = {};

}  // namespace game
