// The game state: every global of the game with its initial value, as
// game/state_list.h lists them. No code sets them at start; one process
// plays exactly one game.
#include "game/gobbla.h"

namespace game {

#define GOBBLA_DEFINE_STATE(type, name, initial) type name = initial;
#define GOBBLA_DEFINE_TABLE(type, name, length) type name[length] = {};
GOBBLA_GAME_STATE(GOBBLA_DEFINE_STATE)
GOBBLA_GAME_TABLES(GOBBLA_DEFINE_TABLE)
#undef GOBBLA_DEFINE_STATE
#undef GOBBLA_DEFINE_TABLE

}  // namespace game
