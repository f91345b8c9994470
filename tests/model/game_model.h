// The game as its rules state it, played on a virtual clock, writing the
// same record stream that gobbla-headless writes: title, beeps, frames, end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/model/screen.h"
#include "tests/support/headless_run.h"

namespace model {

struct Key {
    std::uint64_t time = 0;
    unsigned char byte = 0;
};

// "TIME TOKEN..." lines; throws std::invalid_argument on a bad line.
std::vector<Key> parseScript(const std::string& script);

struct Settings {
    std::optional<int> levelcount, livescount, highscore;
    std::optional<std::uint64_t> maxMs;
};

// How often the rules' rarer branches ran, so that a test can show that
// its comparison went through them.
struct Seen {
    int lifeLosses = 0;
    int ghostsSentHome = 0;
    int pelletsEaten = 0;
    int levelSetups = 0;
    int playerTunnel = 0;
    int ghostTunnel = 0;
    int playerBlocked = 0;
    int ghostRefused = 0;
    int ghostLeftDot = 0;
    int ghost1Stage2 = 0;
    int ghost1Stage3 = 0;
    int ghost1StaleAccept = 0;   // a first probe that took a blocked cell
    int ghost4Redraws = 0;
    int otherBytes = 0;          // bytes read in a tick that steer nothing
};

// One record as the runner prints its first line; a frame also carries its
// picture in frames[frame].
struct Record {
    std::string header;
    int frame = -1;
};

struct Stream {
    std::vector<Record> records;
    std::vector<support::Frame> frames;
    std::string endReason;
    std::uint64_t endT = 0;
    Seen seen;
};

enum Dir { kNone = 0, kUp = 1, kDown = 2, kLeft = 3, kRight = 4 };

// Passability for the player (ghost flag 0) or a ghost (1): 0, 1 or 2.
int mapValue(int x, int y, int ghostFlag);
bool isDotCell(int x, int y);
bool isPellet(int x, int y);
// Rows 0 to 29 of the level screen as printed, 0xDB for walls.
const std::vector<std::string>& mazeRows();

class Game {
public:
    explicit Game(std::vector<Key> keys, Settings settings = {});

    // Called at the start of every tick's keyboard stage, before the poll:
    // a steering test may add keys at the current time.
    std::function<void(Game&)> beforeKeyboard;

    Stream run();

    // The state, public so that tests and the planner can read it.
    int xp = 15, yp = 21, livescount = 3, imba = 50;
    int xg[5] = {0, 0, 0, 0, 0}, yg[5] = {0, 0, 0, 0, 0};
    int xgh = 0, ygh = 0, yxblock = 0, block = 0;
    int highscore = 0, highscorecount = 0, levelcount = 0;
    int oben = 0, unten = 0, links = 0, rechts = 0;
    int imbacount = 0;
    unsigned char last = 0;
    std::vector<unsigned char> punktefeld = std::vector<unsigned char>(26000, 0);

    Seen seen;

    std::uint64_t clock() const { return clock_; }
    std::uint64_t ticks() const { return ticks_; }
    bool gameOverShown() const { return gameOver_; }
    bool killScreenShown() const { return killScreen_; }
    // Adds a key byte at the given time (not before the keys already queued).
    void addKey(std::uint64_t time, unsigned char byte);
    bool keyWaiting() const;
    bool dotLeft(int x, int y) const;
    const Screen& screen() const { return screen_; }
    // Every key of the run so far, the ones a steering hook added included.
    const std::vector<Key>& keys() const { return keys_; }
    // Time of the game-over screen's key wait, once it is shown.
    std::uint64_t gameOverTime() const { return gameOverTime_; }
    std::uint64_t killScreenTime() const { return killScreenTime_; }
    // Ends the run (reason max-ms) once a pause or tone passes ms.
    void setMaxMs(std::uint64_t ms) { settings_.maxMs = ms; }

    // The game's routines, callable one by one on a set-up state.
    void aufbau();
    void sperre(int x, int y, int ghostFlag);
    void punkte(int x, int y, int ghostFlag);
    void step(int& x, int& y, Dir d, int mover, int ghostFlag);
    void ghost1ai();
    void ghost4ai();
    void ghostcheck();
    void lives();
    // The next numbers ghosts 2 to 4 would draw are skipped or read here.
    int nextRand();

private:
    struct Ended {
        std::string reason;
    };

    int gameMain();
    void logo();
    void titelmelodie();
    void killscreen();
    void level();
    void score();
    void lastchar(int ghostFlag);
    void coutchar(int mover);
    void home(int g);
    void ghostRandomAi(int g);

    void write(const std::string& s);
    void writeByte(unsigned char b) { screen_.put(b); }
    void frame(const std::string& at);
    void sleep(unsigned ms);
    void beep(int hz, unsigned ms);
    unsigned char getch(const std::string& at);
    void passTime(std::uint64_t ms);

    std::vector<Key> keys_;
    std::size_t nextKey_ = 0;
    Settings settings_;
    Screen screen_;
    Stream stream_;
    std::uint64_t clock_ = 0;
    std::uint64_t ticks_ = 0;
    std::uint32_t randState_ = 1;
    bool gameOver_ = false, killScreen_ = false;
    std::uint64_t gameOverTime_ = 0, killScreenTime_ = 0;
};

}  // namespace model
