// The best score's one rule, and the line that tells it.
#include "programs/player/best_score.h"

#include <charconv>

namespace programs::player::best_score {

Recorded record(Store& store, int score, const Game* game) {
    Recorded r;
    r.best = score;
    const std::string why = store.take();
    // Read once taken: a game that ended a moment ago may have just
    // written a higher score.
    r.before = store.read();
    if (!why.empty()) {
        // Not taken: the store is left alone; what it holds still counts.
        r.error = why;
        if (r.before && *r.before > r.best) r.best = *r.before;
    } else if (r.before && *r.before >= score) {
        r.best = *r.before;
        r.kept = true;
    } else if (score >= 0) {
        r.error = store.write(score);
        r.kept = r.error.empty();
        // After the score, still taken: the game's recording is the score's
        // companion, never its condition. A first score of 0 is no best game.
        if (r.kept && game && score > 0) {
            r.gameError = game->missing.empty() ? store.writeGame(game->keys) : game->missing;
            r.gameKept = r.gameError.empty();
        }
    }
    store.release();
    return r;
}

std::optional<int> parse(std::string_view contents) {
    // One limit for every store: what the file's reader takes, the page takes.
    if (contents.size() > kMostBytes) return std::nullopt;
    if (!contents.empty() && contents.back() == '\n') contents.remove_suffix(1);
    if (contents.empty()) return std::nullopt;
    for (const char c : contents)
        if (c < '0' || c > '9') return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(contents.data(), contents.data() + contents.size(), value);
    if (ec != std::errc() || end != contents.data() + contents.size()) return std::nullopt;
    return value;
}

std::string scoreLine(int score, const std::optional<Recorded>& recorded) {
    std::string line = "Gobbla: score " + std::to_string(score);
    if (!recorded) return line;
    const std::optional<int>& before = recorded->before;
    // A first score of 0 beats nothing.
    if (recorded->kept && score == recorded->best && (before ? score > *before : score > 0)) {
        line += ", a new best";
        if (before) line += " (the best was " + std::to_string(*before) + ")";
        return line;
    }
    // Nothing known and nothing kept (a file that could not be read, a
    // folder that cannot be written): no best to tell of but this game's own.
    if (!recorded->kept && !before) return line;
    return line + ", best " + std::to_string(recorded->best);
}

namespace {

// A path as a shell takes it as one word: as it is when nothing in it is
// special, else quoted.
std::string quoted(const std::string& path, bool windowsQuotes) {
    const auto plain = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::string_view("/._-+,:@%=").find(c) != std::string_view::npos;
    };
    bool special = false;
    for (const char c : path) special = special || !(plain(c) || (windowsQuotes && c == '\\'));
    if (!special) return path;
    if (windowsQuotes) return '"' + path + '"';
    std::string q = "'";
    for (const char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

std::string gameLines(const std::string& path, bool windowsQuotes) {
    return "Gobbla: the best game's keys are kept in " + path +
           "\nGobbla: to enter it in a hall of fame: gobbla-hall submit --name NAME " + quoted(path, windowsQuotes);
}

bool worthWarning(int score, const Recorded& recorded) {
    return !recorded.kept && !recorded.error.empty() && (!recorded.before || score > *recorded.before);
}

}  // namespace programs::player::best_score
