/*
 * Steers the player by a breadth-first search over the maze. On a tick with no key waiting, the
 * hook asks pick for the wanted cells, has firstStep() search from the player's cell and compares
 * the result with heading(). Only when the two differ does it queue a letter at the current clock.
 * The search reads the player's map, so cells open to ghosts alone stay shut to it.
 */
#include "tests/model/planner.h"

#include <array>
#include <cstdlib>
#include <deque>

namespace model {

Dir firstStep(int x0, int y0, const std::function<bool(int, int)>& wanted,
              const std::function<bool(int, int)>& avoid) {
    std::array<std::array<Dir, 30>, 31> first{};
    std::array<std::array<bool, 30>, 31> seen{};
    std::deque<std::pair<int, int>> queue{{x0, y0}};
    seen[static_cast<std::size_t>(y0)][static_cast<std::size_t>(x0)] = true;
    constexpr Dir dirs[] = {kUp, kDown, kLeft, kRight};
    while (!queue.empty()) {
        const auto [x, y] = queue.front();
        queue.pop_front();
        for (Dir d : dirs) {
            int nx = x + (d == kLeft ? -1 : d == kRight ? 1 : 0);
            int ny = y + (d == kUp ? -1 : d == kDown ? 1 : 0);
            const int v = mapValue(nx, ny, 0);
            if (v == 0) continue;
            // A tunnel mouth is never stood on: left from (3,14) comes out at (26,14), right from
            // there at (3,14).
            if (v == 2) {
                if (d != kLeft && d != kRight) continue;
                nx = d == kLeft ? 26 : 3;
                ny = 14;
            }
            auto& s = seen[static_cast<std::size_t>(ny)][static_cast<std::size_t>(nx)];
            if (s) continue;
            // Marking comes before the avoid test, so an avoided cell is dropped for good. A
            // wanted cell is accepted even if avoid() names it.
            s = true;
            if (avoid && avoid(nx, ny) && !wanted(nx, ny)) continue;
            const Dir f = (x == x0 && y == y0) ? d : first[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            first[static_cast<std::size_t>(ny)][static_cast<std::size_t>(nx)] = f;
            if (wanted(nx, ny)) return f;
            queue.emplace_back(nx, ny);
        }
    }
    return kNone;
}

Dir heading(const Game& g) {
    if (g.oben == 1) return kUp;
    if (g.unten == 1) return kDown;
    if (g.rechts == 1) return kRight;
    if (g.links == 1) return kLeft;
    return kNone;
}

std::function<void(Game&)> steerTowards(std::function<std::function<bool(int, int)>(const Game&)> pick,
                                        bool dodge) {
    return [pick, dodge](Game& g) {
        if (g.keyWaiting()) return;
        const auto wanted = pick(g);
        const auto nearGhost = [&g](int x, int y) {
            for (int k = 1; k <= 4; ++k)
                if (std::abs(g.xg[k] - x) + std::abs(g.yg[k] - y) <= 1) return true;
            return false;
        };
        Dir want = dodge ? firstStep(g.xp, g.yp, wanted, nearGhost) : kNone;
        if (want == kNone) want = firstStep(g.xp, g.yp, wanted);
        if (want == kNone || want == heading(g)) return;
        // Indexed by Dir, so the order must stay none, up, down, left, right.
        constexpr unsigned char letters[] = {0, 'H', 'P', 'K', 'M'};
        g.addKey(g.clock(), letters[want]);
    };
}

// The player's cell is fixed at the call but the dots are read live, so the result must be made
// anew each tick and must not outlive g.
std::function<bool(int, int)> dotsLeft(const Game& g) {
    const int px = g.xp, py = g.yp;
    return [&g, px, py](int x, int y) { return (x != px || y != py) && g.dotLeft(x, y); };
}

}  // namespace model
