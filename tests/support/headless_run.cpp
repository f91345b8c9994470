/*
 * Turns the record stream of a gobbla-headless run into titles, beeps and frames, and answers
 * questions about the cells of those frames. runHeadless waits for the program to end, then hands
 * its whole standard output to parseRecords, which fills the Run. Rows of text are kept as code
 * points, one per cell, so that a column number is also an index; they become UTF-8 again only
 * when a test asks for a string.
 */
#include "tests/support/headless_run.h"

#include "device/cp437.h"
#include "tests/support/process.h"

#include <cstdlib>
#include <sstream>

namespace support {
namespace {

// The lead byte gives the length and the top bits, and each further byte adds six bits: E2 96 88
// goes through 2 and 0x96 to 0x2588.
std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n && i + static_cast<std::size_t>(k) < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        out += cp;
        i += static_cast<std::size_t>(n);
    }
    return out;
}

std::string encodeUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t cp : s) device::appendUtf8(out, cp);
    return out;
}

// "key=value" out of a record line, or "" when absent.
std::string field(const std::string& line, const std::string& key) {
    // The leading space keeps a key from matching the tail of a longer one: " t=" is not found in
    // " at=sleep:150".
    const std::string want = " " + key + "=";
    const auto at = line.find(want);
    if (at == std::string::npos) return "";
    const auto from = at + want.size();
    // For the last field find returns npos; the count is then still larger than what is left, and
    // substr stops at the line's end.
    return line.substr(from, line.find(' ', from) - from);
}

}  // namespace

// Cell x starts at digit 2 * x, so cell 3 is digits 6 and 7, and "1F" there gives 31. A row
// outside the frame throws std::out_of_range.
int Frame::attr(int x, int y) const {
    return std::stoi(attrs.at(static_cast<std::size_t>(y)).substr(static_cast<std::size_t>(x) * 2, 2),
                     nullptr, 16);
}

std::string Frame::row(int y) const { return encodeUtf8(text.at(static_cast<std::size_t>(y))); }

// Cut by code points before encoding, so x and n count cells, not bytes.
std::string Frame::cells(int x, int y, int n) const {
    return encodeUtf8(text.at(static_cast<std::size_t>(y)).substr(static_cast<std::size_t>(x),
                                                                  static_cast<std::size_t>(n)));
}

// The pointers lead into frames: they hold only while this Run lives and its frames are left
// alone.
std::vector<const Frame*> Run::framesAt(const std::string& at) const {
    std::vector<const Frame*> out;
    for (const Frame& f : frames)
        if (f.at == at) out.push_back(&f);
    return out;
}

std::vector<Cell> cellsShowing(const Frame& f, char32_t glyph) {
    std::vector<Cell> out;
    // Stops above the status lines, whose characters must not count as maze cells. A frame of
    // fewer than 27 rows throws in ch().
    for (int y = 0; y < kMazeRows; ++y)
        for (int x = 0; x < f.width; ++x)
            if (f.ch(x, y) == glyph) out.push_back({x, y});
    return out;
}

int dotsShown(const Frame& f) {
    return static_cast<int>(cellsShowing(f, U'.').size() + cellsShowing(f, U'O').size());
}

std::string headlessPath() {
    if (const char* p = std::getenv("GOBBLA_HEADLESS")) return p;
    return GOBBLA_HEADLESS_PATH;
}

void parseRecords(const std::string& out, Run& run) {
    run.parsed = true;
    std::istringstream in(out);
    std::string line;
    bool ended = false;
    auto bad = [&] { run.parsed = false; };
    while (std::getline(in, line)) {
        // The end record must be the last line.
        if (ended) return bad();
        if (line.rfind("title ", 0) == 0) {
            run.titles.push_back(line.substr(6));
        } else if (line.rfind("beep ", 0) == 0) {
            Beep b;
            b.t = std::stoull(field(line, "t"));
            b.hz = std::stoi(field(line, "f"));
            b.ms = std::stoi(field(line, "d"));
            run.beeps.push_back(b);
        } else if (line.rfind("frame ", 0) == 0) {
            Frame f;
            f.t = std::stoull(field(line, "t"));
            f.at = field(line, "at");
            const std::string size = field(line, "size");
            const std::string cur = field(line, "cursor");
            const auto x = size.find('x');
            const auto comma = cur.find(',');
            if (x == std::string::npos || comma == std::string::npos) return bad();
            f.width = std::stoi(size.substr(0, x));
            f.height = std::stoi(size.substr(x + 1));
            f.cursorX = std::stoi(cur.substr(0, comma));
            f.cursorY = std::stoi(cur.substr(comma + 1));
            // All text rows come first, then as many attribute rows: a 30 by 31 frame takes 62
            // lines after its header. It joins run.frames only once complete.
            for (int y = 0; y < f.height; ++y) {
                if (!std::getline(in, line)) return bad();
                f.text.push_back(decodeUtf8(line));
                if (static_cast<int>(f.text.back().size()) != f.width) return bad();
            }
            for (int y = 0; y < f.height; ++y) {
                if (!std::getline(in, line) || static_cast<int>(line.size()) != 2 * f.width)
                    return bad();
                f.attrs.push_back(line);
            }
            run.frames.push_back(std::move(f));
        } else if (line.rfind("end ", 0) == 0) {
            run.endT = std::stoull(field(line, "t"));
            run.endReason = field(line, "reason");
            const std::string code = field(line, "code");
            if (!code.empty()) run.endCode = std::stoi(code);
            ended = true;
        } else {
            return bad();
        }
    }
    // A stream without an end record, as from a runner stopped midway, is malformed too; what was
    // read before stays in run.
    if (!ended) bad();
}

Run runHeadless(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {headlessPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramIo io;
    io.input = script;
    // A run that never ends must not fill the disk: past 256 MiB of records
    // the runner is stopped (SIGXFSZ) and the test fails.
    io.maxOutputBytes = 256u << 20;
    const ProgramRun p = runProgram(argv, io);
    Run run;
    run.status = p.status;
    run.out = p.out;
    run.err = p.err;
    parseRecords(run.out, run);
    return run;
}

}  // namespace support
