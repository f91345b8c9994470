// The hall's schema, one list of steps for both stores. Step N takes a
// database from version N-1 to N; each store runs the steps it lacks on
// open, one transaction a step, and writes the version reached in
// hall_schema. The two dialects sit side by side so that the tables stay
// the same: what differs is only how each database spells a type.
//
// The tables:
//   hall_schema  (version)                   one row: the version reached
//   hall_games   (id, digest UNIQUE, name, score, level, length_ms,
//                 created, recording)         one row a game, never changed
//   hall_ranking (index on score DESC, id)    the table's order
//   hall_casts   (game_id, asciicast)        written once, kept apart so
//                                             that a page never reads one
//   hall_totals  (games)                      one row: how many games, kept
//                                             in the same transaction as
//                                             the insert, so that a page's
//                                             total is one read
//   hall_bands   (band, games)                games a band of kBand scores,
//                                             kept likewise, for ranks
#pragma once

#include <array>
#include <stdexcept>
#include <string_view>

namespace programs::hall::schema {

struct Step {
    const char* sqlite;
    const char* postgres;
};

// Where the version is kept; made before the first step.
inline constexpr const char* kVersionTableSqlite =
    "CREATE TABLE IF NOT EXISTS hall_schema (version INTEGER NOT NULL);";
inline constexpr const char* kVersionTablePostgres =
    "CREATE TABLE IF NOT EXISTS hall_schema (version integer NOT NULL);";

// The width of a score band (step 3): a rank counts the bands above a score
// from their counts, and only the games of its own band one by one.
inline constexpr int kBand = 1000;

inline constexpr std::array<Step, 3> kSteps{{
    // 1: the games and their order.
    {R"(
CREATE TABLE hall_games (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  digest TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  score INTEGER NOT NULL,
  level INTEGER NOT NULL,
  length_ms INTEGER NOT NULL,
  created TEXT NOT NULL DEFAULT (strftime('%Y-%m-%dT%H:%M:%SZ', 'now')),
  recording TEXT NOT NULL
);
CREATE INDEX hall_ranking ON hall_games (score DESC, id ASC);
)",
     R"(
CREATE TABLE hall_games (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  digest text NOT NULL UNIQUE,
  name text NOT NULL,
  score integer NOT NULL,
  level integer NOT NULL,
  length_ms bigint NOT NULL,
  created timestamptz NOT NULL DEFAULT now(),
  recording text NOT NULL
);
CREATE INDEX hall_ranking ON hall_games (score DESC, id ASC);
)"},
    // 2: casts kept apart, and the count a page shows, started from the
    // games already there.
    {R"(
CREATE TABLE hall_casts (
  game_id INTEGER PRIMARY KEY REFERENCES hall_games (id),
  asciicast TEXT NOT NULL
);
CREATE TABLE hall_totals (games INTEGER NOT NULL);
INSERT INTO hall_totals (games) SELECT count(*) FROM hall_games;
)",
     R"(
CREATE TABLE hall_casts (
  game_id bigint PRIMARY KEY REFERENCES hall_games (id),
  asciicast text NOT NULL
);
CREATE TABLE hall_totals (games bigint NOT NULL);
INSERT INTO hall_totals (games) SELECT count(*) FROM hall_games;
)"},
    // 3: how many games each band of kBand scores holds, so that a rank
    // is not a count of every game above it.
    {R"(
CREATE TABLE hall_bands (band INTEGER PRIMARY KEY, games INTEGER NOT NULL);
INSERT INTO hall_bands (band, games) SELECT score / 1000, count(*) FROM hall_games GROUP BY score / 1000;
)",
     R"(
CREATE TABLE hall_bands (band integer PRIMARY KEY, games bigint NOT NULL);
INSERT INTO hall_bands (band, games) SELECT score / 1000, count(*) FROM hall_games GROUP BY score / 1000;
)"},
}};

inline constexpr int kVersion = static_cast<int>(kSteps.size());

// Called by both stores for every text they are given to keep: PostgreSQL's
// text holds no NUL byte, so neither store takes one (the runner refuses
// such a recording long before).
inline void requireKeepable(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) throw std::invalid_argument("a text with a NUL byte cannot be kept");
}

}  // namespace programs::hall::schema
