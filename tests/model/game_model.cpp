/*
 * Plays the whole game on a virtual clock and records the screens and tones it produces. run()
 * drives gameMain(), which shows the title, sets up a level and then repeats a tick: the player
 * moves by a key or the held heading, the four ghosts move in a fixed order, collisions are
 * checked, and a sleep emits a frame. Time advances only in sleeps, beeps and waits for a key. The
 * moves share block, last and yxblock, so the order of calls within a tick affects the result. A
 * thrown Ended unwinds to run() when time or keys run out.
 */
#include "tests/model/game_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/model/glyphs.h"

namespace model {
namespace {

constexpr unsigned char kGobbla = 0x01, kGhost = 0x02, kLive = 0x01;
// Indexed by ghost number, with entry 0 as filler because ghosts count from 1. Ghost 1 starts
// above the box, the other three inside it on row 14.
constexpr int kHomeX[5] = {0, 15, 14, 13, 15};
constexpr int kHomeY[5] = {0, 11, 14, 14, 14};
constexpr int kGhostColour[5] = {0, 12, 13, 11, 6};

// The level picture, '#' standing for the wall byte 0xDB.
constexpr const char* kMaze[] = {
    "",
    " ############################",
    " #............##............#",
    " #.####.#####.##.#####.####.#",
    " #O####.#####.##.#####.####O#",
    " #.####.#####.##.#####.####.#",
    " #..........................#",
    " #.####.##.########.##.####.#",
    " #.####.##.########.##.####.#",
    " #......##....##....##......#",
    " ######.##### ## #####.######",
    "      #.##          ##.#     ",
    "      #.## ###  ### ##.#     ",
    " ######.## #      # ##.######",
    "       .   #      #   .      ",
    " ######.## #      # ##.######",
    "      #.## ######## ##.#     ",
    "      #.##          ##.#     ",
    " ######.## ######## ##.######",
    " #............##............#",
    " #.####.#####.##.#####.####.#",
    " #O..##.......  .......##..O#",
    " ###.##.##.########.##.##.###",
    " #......##....##....##......#",
    " #.##########.##.##########.#",
    " #..........................#",
    " ############################",
    "                             ",
    " Score:          Lives:      ",
    " Level:                      ",
};

// The player's passability map, rows 0 to 30, columns 0 to 29.
constexpr const char* kPass[] = {
    "000000000000000000000000000000",
    "000000000000000000000000000000",
    "001111111111110011111111111100",
    "001000010000010010000010000100",
    "001000010000010010000010000100",
    "001000010000010010000010000100",
    "001111111111111111111111111100",
    "001000010010000000010010000100",
    "001000010010000000010010000100",
    "001111110011110011110011111100",
    "000000010000010010000010000000",
    "000000010011111111110010000000",
    "000000010010000000010010000000",
    "000000010010111111010010000000",
    "002111111110111111011111111200",
    "000000010010111111010010000000",
    "000000010010000000010010000000",
    "000000010011111111110010000000",
    "000000010010000000010010000000",
    "001111111111110011111111111100",
    "001000010000010010000010000100",
    "001110011111111111111110011100",
    "000010010010000000010010010000",
    "001111110011110011110011111100",
    "001000000000010010000000000100",
    "001111111111111111111111111100",
    "000000000000000000000000000000",
    "000000000000000000000000000000",
    "000000000000000000000000000000",
    "000000000000000000000000000000",
    "000000000000000000000000000000",
};

// Copied data the rules leave open: the block letters, the address, the
// pitches of the jingle.
const std::vector<std::string> kTitleTop = {
    "       \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB        ",
    "       \xDB\xDB          \xDB\xDB      \xDB\xDB  \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB          \xDB\xDB      \xDB\xDB  \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB    \xDB\xDB\xDB\xDB  \xDB\xDB      \xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB        ",
    "       \xDB\xDB      \xDB\xDB  \xDB\xDB      \xDB\xDB  \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB      \xDB\xDB  \xDB\xDB      \xDB\xDB  \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB        ",
};
const std::vector<std::string> kTitleBottom = {
    "       \xDB\xDB\xDB\xDB\xDB\xDB      \xDB\xDB              \xDB\xDB\xDB\xDB          ",
    "       \xDB\xDB    \xDB\xDB    \xDB\xDB            \xDB\xDB    \xDB\xDB        ",
    "       \xDB\xDB\xDB\xDB\xDB\xDB      \xDB\xDB          \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB      \xDB\xDB  \xDB\xDB          \xDB\xDB  \xDB\xDB\xDB\xDB  \xDB\xDB      ",
    "       \xDB\xDB      \xDB\xDB  \xDB\xDB          \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB      \xDB\xDB  \xDB\xDB          \xDB\xDB        \xDB\xDB      ",
    "       \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB  \xDB\xDB        \xDB\xDB      ",
};
const std::string kLabel = "                     Pixwerk                     ";
const std::string kAddress = "               www.pixwerk.example               ";
const std::string kPrompt = "            - Press Enter to start -             ";
const std::vector<std::vector<int>> kPhrases = {
    {523, 659, 784, 659},
    {587, 698, 880},
    {659, 784, 1046, 784},
    {698, 880, 784},
    {659, 587, 523, 494},
    {523, 659, 784, 659, 587, 698, 880, 698, 659, 784, 988, 784, 880, 988, 1046},
};

// The garbled maze of level 256, '#' for 0xDB.
constexpr const char* kKill[] = {
    " #############QO H  JN  1   1",
    " #............   *G FL .P  F ",
    " #.####.#####.   _H GM .Q  * ",
    " #O####.#####.     FNJ.G3=(  ",
    " #.####.#####.     GOK.H5=(  ",
    " #............    _P GPK )   ",
    " #.####.##.###   50Q HQL  [  ",
    " #.####.##.###   -H FGL    00",
    " #......##....   -I GHM    11",
    " ######.#####    -PP**M      ",
    "      #.##       -QQ  N      ",
    "      #.## ###       0N0(    ",
    " ######.## #         10)     ",
    "       .   #      PP 0       ",
    " ######.## #      QQ 1_0     ",
    "      #.## ###   B P P02     ",
    "      #.##         1(GO      ",
    " ######.## ###     2K H 1    ",
    " #............   J N 0 H     ",
    " #.####.#####.   FB        B ",
    " #O..##.......   GC        C ",
    " ###.##.##.###   NNN 05)/(/% ",
    " #......##....   COQ Q13     ",
    " #.###########   N M *P3(    ",
    " #............   B LG1()    /",
    " #############   000 17/(%(  ",
};
const std::string kKillScore = " Score:          JKL %(?`%&$%";

std::string walls(const char* row) {
    std::string s = row;
    std::replace(s.begin(), s.end(), '#', '\xDB');
    return s;
}

bool onTable(int x, int y) { return x >= 0 && x < 30 && y >= 0 && y < 31; }

// Joins 10*y and x as decimal text: (7,14) becomes "140" and "7", so 1407, and (12,14) becomes
// 14012. The zero between the parts keeps the keys of different dot cells apart. The lowest row
// with dots reaches 25027 at most, which fits punktefeld's 26000 entries.
int dotKey(int x, int y) {
    char text[32];
    std::snprintf(text, sizeof text, "%d%d", 10 * y, x);
    return std::atoi(text);
}

int offsetX(Dir d) { return d == kLeft ? -1 : d == kRight ? 1 : 0; }
int offsetY(Dir d) { return d == kUp ? -1 : d == kDown ? 1 : 0; }

// Directions of a draw: 0-10 up, 11-20 left, 21-30 right, 31-39 down.
Dir drawDir(int r) { return r <= 10 ? kUp : r <= 20 ? kLeft : r <= 30 ? kRight : kDown; }

std::string hex2(unsigned v) {
    static const char* digits = "0123456789abcdef";
    return {digits[(v >> 4) & 0xF], digits[v & 0xF]};
}

}  // namespace

// Cells off the table count as wall. (14,12) and (15,12) are 0 in kPass but 1 for ghosts, which
// joins the box to the corridor on row 11 and still keeps the player out. A 2 marks the tunnel
// ends on row 14, at columns 2 and 27.
int mapValue(int x, int y, int ghostFlag) {
    if (!onTable(x, y)) return 0;
    if (ghostFlag == 1 && y == 12 && (x == 14 || x == 15)) return 1;
    return kPass[y][x] - '0';
}

// The bounds leave out the empty row 0 and also column 29, since a maze row has 29 characters
// where a kPass row has 30.
bool isDotCell(int x, int y) {
    if (y < 1 || y > 26 || x < 0 || x >= 29) return false;
    const char c = kMaze[y][x];
    return c == '.' || c == 'O';
}

bool isPellet(int x, int y) { return isDotCell(x, y) && kMaze[y][x] == 'O'; }

const std::vector<std::string>& mazeRows() {
    static const std::vector<std::string> rows = [] {
        std::vector<std::string> r;
        for (const char* row : kMaze) r.push_back(walls(row));
        return r;
    }();
    return rows;
}

std::vector<Key> parseScript(const std::string& script) {
    std::vector<Key> keys;
    std::istringstream in(script);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word)) continue;
        const auto bad = [&] { return std::invalid_argument("line " + std::to_string(number)); };
        std::size_t used = 0;
        const unsigned long long time = std::stoull(word, &used, 10);
        // stoull stops at the first non-digit: "12x" gives used = 2 against a length of 3 and is
        // rejected.
        if (used != word.size()) throw bad();
        bool any = false;
        while (words >> word) {
            any = true;
            const auto add = [&](unsigned b) { keys.push_back({time, static_cast<unsigned char>(b)}); };
            // An arrow is two bytes and the game reads one per tick. The 224 only counts in
            // otherBytes and the player rests for that tick; the second byte steers on the next
            // one.
            if (word == "up") { add(224); add(72); }
            else if (word == "down") { add(224); add(80); }
            else if (word == "left") { add(224); add(75); }
            else if (word == "right") { add(224); add(77); }
            else if (word == "enter") add(13);
            else if (word == "esc") add(27);
            else if (word == "space") add(32);
            else {
                // Any other token is a byte value, so "13" and "0x0d" both queue 13. used counts
                // from after the prefix, hence the 2 taken off the length below.
                const bool hex = word.rfind("0x", 0) == 0;
                const unsigned long v = std::stoul(hex ? word.substr(2) : word, &used, hex ? 16 : 10);
                if (used != word.size() - (hex ? 2 : 0) || v > 255) throw bad();
                add(static_cast<unsigned>(v));
            }
        }
        // A time with no key after it is an error, unlike a blank or comment line.
        if (!any) throw bad();
    }
    // By time, and in script order within one time.
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    return keys;
}

// aufbau adds one to levelcount before the first tick, so a setting of 4 starts play at level 5,
// and 255 leads to the kill screen right after the title and one setup.
Game::Game(std::vector<Key> keys, Settings settings) : keys_(std::move(keys)), settings_(settings) {
    if (settings_.levelcount) levelcount = *settings_.levelcount;
    if (settings_.livescount) livescount = *settings_.livescount;
    if (settings_.highscore) highscore = *settings_.highscore;
}

// Raising the time keeps keys_ sorted, which keyWaiting and getch rely on because they look only
// at the key under nextKey_. A key for 100 added after one at 400 is queued at 400.
void Game::addKey(std::uint64_t time, unsigned char byte) {
    if (!keys_.empty()) time = std::max(time, keys_.back().time);
    keys_.push_back({time, byte});
}

bool Game::keyWaiting() const { return nextKey_ < keys_.size() && keys_[nextKey_].time <= clock_; }

// isDotCell has to come first: the key of another cell can lie beyond punktefeld, as (29,30) does
// with 30029.
bool Game::dotLeft(int x, int y) const { return isDotCell(x, y) && punktefeld[static_cast<std::size_t>(dotKey(x, y))]; }

// ---- the record stream -------------------------------------------------

void Game::frame(const std::string& at) {
    support::Frame f;
    f.t = clock_;
    f.at = at;
    f.width = screen_.width();
    f.height = screen_.height();
    f.cursorX = screen_.cursorX();
    f.cursorY = screen_.cursorY();
    for (int y = 0; y < f.height; ++y) {
        std::u32string text;
        std::string attrs;
        for (int x = 0; x < f.width; ++x) {
            text += glyph(screen_.ch(x, y));
            attrs += hex2(screen_.attr(x, y));
        }
        f.text.push_back(std::move(text));
        f.attrs.push_back(std::move(attrs));
    }
    std::ostringstream h;
    h << "frame t=" << f.t << " at=" << at << " size=" << f.width << "x" << f.height << " cursor=" << f.cursorX
      << "," << f.cursorY;
    // The index is the frame count before the push below, so the record points at the picture
    // added next.
    stream_.records.push_back({h.str(), static_cast<int>(stream_.frames.size())});
    stream_.frames.push_back(std::move(f));
}

// The frame or beep is already recorded when the limit is tested, and the clock keeps its new
// value. With maxMs 1000, a sleep of 150 at 950 ends the run at t=1100; landing exactly on 1000
// would not end it.
void Game::passTime(std::uint64_t ms) {
    clock_ += ms;
    if (settings_.maxMs && clock_ > *settings_.maxMs) throw Ended{"max-ms"};
}

void Game::sleep(unsigned ms) {
    frame("sleep:" + std::to_string(ms));
    passTime(ms);
}

void Game::beep(int hz, unsigned ms) {
    stream_.records.push_back(
        {"beep t=" + std::to_string(clock_) + " f=" + std::to_string(hz) + " d=" + std::to_string(ms), -1});
    passTime(ms);
}

// The frame goes out before any waiting, so it carries the time at which the wait began. A key
// already due leaves the clock alone, a later one moves it forward without the maxMs test of
// passTime, and an exhausted queue ends the run as blocked.
unsigned char Game::getch(const std::string& at) {
    frame(at);
    if (!keyWaiting()) {
        if (nextKey_ >= keys_.size()) throw Ended{"blocked"};
        clock_ = std::max(clock_, keys_[nextKey_].time);
    }
    return keys_[nextKey_++].byte;
}

void Game::write(const std::string& s) {
    for (char c : s) screen_.put(static_cast<unsigned char>(c));
}

// Only a normal return adds the closing "end" frame; an Ended goes straight to the end record. The
// stream is moved out on return, so a Game serves for one run.
Stream Game::run() {
    try {
        const int code = gameMain();
        frame("end");
        stream_.records.push_back({"end t=" + std::to_string(clock_) + " reason=exit code=" + std::to_string(code), -1});
        stream_.endReason = "exit";
    } catch (const Ended& e) {
        stream_.records.push_back({"end t=" + std::to_string(clock_) + " reason=" + e.reason, -1});
        stream_.endReason = e.reason;
    }
    stream_.endT = clock_;
    stream_.seen = seen;
    return std::move(stream_);
}

// ---- the game ----------------------------------------------------------

int Game::nextRand() {
    randState_ = randState_ * 214013u + 2531011u;
    return static_cast<int>((randState_ >> 16) & 0x7FFF);
}

int Game::gameMain() {
    screen_.mode(50, 25);
    stream_.records.push_back({"title Gobbla by Quarzfeld", -1});
    logo();
    aufbau();
    do {
        // Tested before the level change below, so a setup inside the loop that reaches 256 still
        // plays out its tick before the game leaves for the kill screen.
        if (levelcount == 256) {
            livescount = 0;
            break;
        }
        // 2240 points since the last setup are 224 cells at 10 each. aufbau sets the counter back
        // to 0, so one full count triggers one setup.
        if (highscorecount == 2240) aufbau();
        if (beforeKeyboard) beforeKeyboard(*this);
        // At most one byte is read per tick. With none due, the player goes on in the heading that
        // step left in the four flags.
        if (keyWaiting()) {
            switch (getch("getch")) {
            case 72: step(xp, yp, kUp, 5, 0); break;
            case 80: step(xp, yp, kDown, 5, 0); break;
            case 75: step(xp, yp, kLeft, 5, 0); break;
            case 77: step(xp, yp, kRight, 5, 0); break;
            default: ++seen.otherBytes; break;
            }
        } else if (oben == 1) {
            step(xp, yp, kUp, 5, 0);
        } else if (unten == 1) {
            step(xp, yp, kDown, 5, 0);
        } else if (rechts == 1) {
            step(xp, yp, kRight, 5, 0);
        } else if (links == 1) {
            step(xp, yp, kLeft, 5, 0);
        }
        ghost1ai();
        ghostRandomAi(2);
        ghostRandomAi(3);
        ghost4ai();
        // Runs once everyone has moved, so only the final positions of the tick count.
        ghostcheck();
        score();
        // Counting down after ghostcheck makes the pellet's own tick count. With imba at 50, that
        // tick and the next 49 protect the player, 7500 ms of sleeps.
        if (imbacount != 0) --imbacount;
        ++ticks_;
        sleep(150);
    } while (livescount != 0);

    // This test comes before the game-over screen because the break above also sets livescount to
    // 0. killscreen waits for one key itself, and the getch here waits for a second.
    if (levelcount == 256) {
        killscreen();
        getch("getch");
        return 0;
    }
    gameOver_ = true;
    screen_.cls();
    screen_.gotoxy(10, 14);
    screen_.textcolor(12);
    write("Game Over!");
    screen_.gotoxy(8, 16);
    screen_.textcolor(12);
    write("Score: " + std::to_string(highscore));
    // Taken before getch, which can move the clock on to the next key's time.
    gameOverTime_ = clock_;
    getch("getch");
    return 0;
}

void Game::logo() {
    screen_.color(0x0E);
    write("\n");
    for (const auto& row : kTitleTop) write(row + "\n");
    write("\n");
    for (const auto& row : kTitleBottom) write(row + "\n");
    write("\n\n");
    screen_.textcolor(9);
    write(kLabel + "\n");
    write(kAddress + "\n");
    screen_.textcolor(14);
    write("\n\n");
    write(kPrompt + "\n");
    write("\n");
    // The byte read is also printed at the cursor, and whatever its value, the game starts.
    writeByte(getch("getche"));
}

// 33 tones of 125 ms, five pauses of 50 and a last one of 900 add up to 5275 ms, all spent inside
// aufbau. Each pause emits a frame, and keys falling due meanwhile stay queued for the ticks that
// follow.
void Game::titelmelodie() {
    for (std::size_t p = 0; p < kPhrases.size(); ++p) {
        for (int hz : kPhrases[p]) beep(hz, 125);
        sleep(p + 1 < kPhrases.size() ? 50 : 900);
    }
}

void Game::killscreen() {
    killScreen_ = true;
    screen_.cls();
    screen_.color(0x08);
    screen_.mode(30, 31);
    write("\n");
    for (const char* row : kKill) write(walls(row) + "\n");
    write("\n");
    write(kKillScore + "\n");
    write("\n");
    killScreenTime_ = clock_;
    writeByte(getch("getche"));
}

// Starts the next level. The number goes up before it is printed, and level() has to run before
// lives(), score() and the other output, which print over its picture. Score and lives carry over,
// while dots, heading and positions are reset; with links at 1 the player sets off to the left
// without a key.
void Game::aufbau() {
    screen_.cls();
    imbacount = 0;
    ++levelcount;
    ++seen.levelSetups;
    level();
    lives();
    score();
    // Marks every entry as uneaten, whether or not a dot cell maps to it. Entry 0 is left out, and
    // no dot cell has that key.
    std::fill(punktefeld.begin() + 1, punktefeld.end(), 1);
    oben = unten = rechts = 0;
    links = 1;
    for (int g = 1; g <= 4; ++g) home(g);
    screen_.gotoxy(10, 17);
    screen_.textcolor(15);
    write("GET READY!");
    screen_.gotoxy(7, 29);
    screen_.textcolor(15);
    write(std::to_string(levelcount));
    xp = 15;
    yp = 21;
    screen_.gotoxy(15, 21);
    screen_.textcolor(14);
    writeByte(kGobbla);
    titelmelodie();
    // Ten blanks cover the ten letters. Row 17 of the maze is empty from column 10 to 19, so no
    // wall or dot is lost.
    screen_.gotoxy(10, 17);
    write("          ");
    highscorecount = 0;
}

void Game::level() {
    screen_.color(0x08);
    screen_.mode(30, 31);
    write("\n");
    // The newline above stands for the empty row 0, so maze row y lands on screen row y and one
    // pair of coordinates serves both.
    for (std::size_t y = 1; y < mazeRows().size(); ++y) write(mazeRows()[y] + "\n");
}

// A count outside 0 to 3 leaves the display as it is. All three cells are written each time, so a
// count of 2 prints two symbols and a blank over the lost one.
void Game::lives() {
    if (livescount < 0 || livescount > 3) return;
    screen_.gotoxy(24, 28);
    screen_.textcolor(14);
    for (int i = 0; i < 3; ++i) writeByte(i < livescount ? kLive : ' ');
}

void Game::score() {
    screen_.gotoxy(7, 28);
    screen_.textcolor(15);
    write(std::to_string(highscore));
}

// A value of 0 leaves block untouched, so the outcome depends on what was there before. step
// clears it first; the probes of ghosts 1 and 4 don't, and there a 1 from an earlier move also
// lets a wall cell pass.
void Game::sperre(int x, int y, int ghostFlag) {
    const int v = mapValue(x, y, ghostFlag);
    if (v != 0) block = v;
}

// Deals with the cell being left, not the one entered, so a dot is eaten by the player's next step
// after arriving on it. yxblock is set first because lastchar works on it. An eaten cell returns
// early and keeps the blank that step put in last.
void Game::punkte(int x, int y, int ghostFlag) {
    yxblock = dotKey(x, y);
    if (!isDotCell(x, y)) return;
    if (punktefeld[static_cast<std::size_t>(yxblock)] == 0) return;
    if (isPellet(x, y)) {
        if (ghostFlag == 0) {
            lastchar(0);
            imbacount = imba;
            ++seen.pelletsEaten;
        } else if (ghostFlag == 1) {
            lastchar(1);
        }
        return;
    }
    lastchar(ghostFlag);
}

// The player scores and clears the cell. A ghost leaves it uneaten and only has '.' printed back
// behind it. Pellets come through here as well and so score 10 too.
void Game::lastchar(int ghostFlag) {
    if (ghostFlag == 0) {
        highscore += 10;
        highscorecount += 10;
        punktefeld[static_cast<std::size_t>(yxblock)] = 0;
        last = ' ';
    } else if (ghostFlag == 1) {
        last = '.';
    }
}

// Tries one move of the player (mover 5, flag 0) or of a ghost (flag 1). The target is looked up
// first, then the cell under the mover is settled, and only then does the position change. Points
// and heading are therefore updated even when the way is blocked: steering into a wall replaces
// the old heading and stops the player there. x and y are references, so the caller's position
// moves.
void Game::step(int& x, int& y, Dir d, int mover, int ghostFlag) {
    const int dx = offsetX(d), dy = offsetY(d);
    block = 0;
    xgh = x + dx;
    ygh = y + dy;
    sperre(xgh, ygh, ghostFlag);
    last = ' ';
    punkte(x, y, ghostFlag);
    if (ghostFlag == 0) {
        oben = d == kUp;
        unten = d == kDown;
        links = d == kLeft;
        rechts = d == kRight;
    }
    if (block != 1 && block != 2) ++(ghostFlag == 0 ? seen.playerBlocked : seen.ghostRefused);
    if (block == 1 && ghostFlag == 1 && last == '.') ++seen.ghostLeftDot;
    if (block == 1) {
        screen_.gotoxy(x, y);
        screen_.textcolor(8);
        writeByte(last);
        x += dx;
        y += dy;
        screen_.gotoxy(x, y);
        coutchar(mover);
    } else if (block == 2 && dx != 0) {
        ++(ghostFlag == 0 ? seen.playerTunnel : seen.ghostTunnel);
        screen_.gotoxy(x, y);
        screen_.textcolor(8);
        writeByte(last);
        // The ends are landed beside, not on: left from column 3 meets the 2 at column 2 and comes
        // out at 26, right from 26 meets column 27 and comes out at 3.
        x = dx < 0 ? 26 : 3;
        y = 14;
        screen_.gotoxy(x, y);
        coutchar(mover);
    }
}

// Ghosts take colour 15 while imbacount runs. The colour is chosen only when a ghost is drawn, so
// one that stays put keeps the old one until it moves.
void Game::coutchar(int mover) {
    if (mover >= 1 && mover <= 4) {
        screen_.textcolor(imbacount != 0 ? 15 : kGhostColour[mover]);
        writeByte(kGhost);
    } else if (mover == 5) {
        screen_.textcolor(14);
        writeByte(kGobbla);
    }
}

// Uses the ghost's own colour even while imbacount runs; its next move paints it in 15 again. The
// cell it came from is not cleared here.
void Game::home(int g) {
    xg[g] = kHomeX[g];
    yg[g] = kHomeY[g];
    screen_.gotoxy(xg[g], yg[g]);
    screen_.textcolor(kGhostColour[g]);
    writeByte(kGhost);
}

// Chases the player in three stages, ending at the first that yields a direction. The first closes
// the column gap, or the row gap once the columns match: from (15,11) with the player at (14,21),
// xgh is -1 and (14,11) is open, so it goes left. The last takes the first open side in the order
// up, down, left, right. block is not cleared between probes, so a 1 left by an earlier move lets
// the first probe accept a wall; step then looks again and refuses the move.
void Game::ghost1ai() {
    int& x = xg[1];
    int& y = yg[1];
    xgh = xp - x;
    ygh = y - yp;
    Dir chosen = kNone;
    const auto probe = [&](int px, int py) {
        sperre(px, py, 1);
        return block == 1;
    };
    if (xgh < 0) {
        if (probe(x - 1, y)) chosen = kLeft;
    } else if (xgh > 0) {
        if (probe(x + 1, y)) chosen = kRight;
    } else if (ygh < 0) {
        if (probe(x, y + 1)) chosen = kDown;
    } else if (ygh > 0) {
        if (probe(x, y - 1)) chosen = kUp;
    }
    if (chosen != kNone && mapValue(x + offsetX(chosen), y + offsetY(chosen), 1) != 1) ++seen.ghost1StaleAccept;
    if (chosen == kNone) {
        // The cell opposite the chosen direction decides.
        if (ygh < 0) {
            if (probe(x, y - 1)) chosen = kDown;
        } else if (ygh > 0) {
            if (probe(x, y + 1)) chosen = kUp;
        }
        if (chosen != kNone) ++seen.ghost1Stage2;
    }
    if (chosen == kNone) {
        ++seen.ghost1Stage3;
        if (probe(x, y - 1)) chosen = kUp;
        else if (probe(x, y + 1)) chosen = kDown;
        else if (probe(x - 1, y)) chosen = kLeft;
        else if (probe(x + 1, y)) chosen = kRight;
    }
    if (chosen != kNone) step(x, y, chosen, 1, 1);
}

// A refused direction is not redrawn; the ghost stays where it is until the next tick. The 40
// values split 11, 10, 10 and 9, slightly in favour of up.
void Game::ghostRandomAi(int g) { step(xg[g], yg[g], drawDir(nextRand() % 40), g, 1); }

// Draws until block is 1, then steps in the drawn direction, which step may still refuse. At home
// on (15,14) a draw of 14 means left: the cell probed is (16,14), it is open, and the ghost moves
// to (14,14). block still holds the result of ghost 3's step on entry, so a 1 there ends the loop
// at the first draw unless the probed cell is a 2.
void Game::ghost4ai() {
    int& x = xg[4];
    int& y = yg[4];
    Dir d = kNone;
    for (;;) {
        d = drawDir(nextRand() % 40);
        // The cell behind the drawn direction is the one probed.
        sperre(x - offsetX(d), y - offsetY(d), 1);
        if (block == 1) break;
        ++seen.ghost4Redraws;
    }
    step(x, y, d, 4, 1);
}

// Compares each ghost's cell with the player's. While imbacount runs, each ghost met goes home;
// otherwise one life goes and everyone returns to the start. No home cell is (15,21), so the
// ghosts still to be checked can't match after that, and one call costs at most one life.
void Game::ghostcheck() {
    const bool imbaOn = imbacount != 0;
    for (int g = 1; g <= 4; ++g) {
        if (xg[g] != xp || yg[g] != yp) continue;
        if (imbaOn) {
            ++seen.ghostsSentHome;
            home(g);
            continue;
        }
        ++seen.lifeLosses;
        --livescount;
        lives();
        xp = 15;
        yp = 21;
        screen_.gotoxy(15, 21);
        screen_.textcolor(14);
        writeByte(kGobbla);
        // All old cells are blanked before home() overwrites the positions. The ghost that was hit
        // shares the player's old cell, so this clears that one as well.
        for (int k = 1; k <= 4; ++k) {
            screen_.gotoxy(xg[k], yg[k]);
            writeByte(' ');
        }
        for (int k = 1; k <= 4; ++k) home(k);
    }
}

}  // namespace model
