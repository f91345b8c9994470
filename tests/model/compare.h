// Record-by-record comparison of the model's stream with the program's.
#pragma once

#include <string>

#include "tests/model/game_model.h"
#include "tests/support/headless_run.h"

namespace model {

// "" when every record agrees; otherwise the first difference, readable:
// record and frame index, time, cell, expected and actual, nearby rows.
std::string firstDifference(const Stream& expected, const support::Run& actual);

// Key script text for keys, one line per key: "TIME BYTE".
std::string scriptOf(const std::vector<Key>& keys);

}  // namespace model
