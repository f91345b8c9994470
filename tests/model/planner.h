// Steering for long games: at every tick the player is sent one cell along a
// shortest path to the nearest wanted cell, with the capital-letter keys.
#pragma once

#include <functional>

#include "tests/model/game_model.h"

namespace model {

// First direction of a shortest player path from (x, y) to a cell that
// wanted() accepts, or kNone. Cells that avoid() names are not passed.
Dir firstStep(int x, int y, const std::function<bool(int, int)>& wanted,
              const std::function<bool(int, int)>& avoid = {});

// The player's current direction by its flags, in the order the tick tests them.
Dir heading(const Game& g);

// A beforeKeyboard hook: each tick, picks the cells wanted now (the game as
// it stands) and types a capital letter at the current time if the player's
// heading must change. With dodge, paths keep a cell away from every ghost
// while such a path exists.
std::function<void(Game&)> steerTowards(std::function<std::function<bool(int, int)>(const Game&)> pick,
                                        bool dodge = false);

// Wanted cells: every uneaten dot but the one under the player, which its
// next step eats anyway.
std::function<bool(int, int)> dotsLeft(const Game& g);

}  // namespace model
