/*
 * Finds the first place where the model's stream and the program's run disagree, and turns queued
 * keys into script text. The program's raw output is cut down to its header lines, which are
 * matched by index against the model's records. Where both sides have a frame, the parsed pictures
 * are compared cell by cell as well, and the report prints the rows around the first cell that
 * differs.
 */
#include "tests/model/compare.h"

#include <algorithm>
#include <sstream>

#include "tests/model/glyphs.h"

namespace model {
namespace {

// Header lines of the program's records in order; frame pictures skipped.
std::vector<std::string> headersOf(const std::string& out) {
    std::vector<std::string> headers;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        headers.push_back(line);
        if (line.rfind("frame ", 0) != 0) continue;
        const auto at = line.find(" size=");
        // Without a size the length of the picture is unknown, so reading stops here; the headers
        // gathered so far, this one included, are still compared.
        if (at == std::string::npos) break;
        // A picture takes two lines per screen row, so size=50x25 skips 50 lines.
        const int h = std::atoi(line.c_str() + line.find('x', at) + 1);
        for (int i = 0; i < 2 * h && std::getline(in, line); ++i) {
        }
    }
    return headers;
}

// An attribute is two hex digits, so column 7 starts at offset 14.
std::string hexCell(const support::Frame& f, int x, int y) {
    return f.attrs[static_cast<std::size_t>(y)].substr(static_cast<std::size_t>(2 * x), 2);
}

std::string showCell(const support::Frame& f, int x, int y) {
    const char32_t c = f.text[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
    std::ostringstream s;
    s << "'" << utf8(std::u32string(1, c)) << "' (U+" << std::hex << static_cast<unsigned>(c) << ") attr "
      << hexCell(f, x, y);
    return s.str();
}

void showRows(std::ostringstream& s, const char* who, const support::Frame& f, int y) {
    s << who << ":\n";
    // Up to seven rows, clamped to the screen: y = 1 of 25 rows shows rows 0 to 4.
    for (int r = std::max(0, y - 3); r <= std::min(f.height - 1, y + 3); ++r) {
        s << (r == y ? " >" : "  ") << (r < 10 ? " " : "") << r << " |"
          << utf8(f.text[static_cast<std::size_t>(r)]) << "|  " << f.attrs[static_cast<std::size_t>(r)] << "\n";
    }
}

std::string frameDifference(const support::Frame& e, const support::Frame& a) {
    // No cell report for unequal sizes: the size is part of the header line, so the header
    // comparison catches them.
    if (e.width != a.width || e.height != a.height) return "";
    for (int y = 0; y < e.height; ++y) {
        for (int x = 0; x < e.width; ++x) {
            const auto ey = static_cast<std::size_t>(y), ex = static_cast<std::size_t>(x);
            if (e.text[ey][ex] == a.text[ey][ex] && e.attrs[ey].substr(2 * ex, 2) == a.attrs[ey].substr(2 * ex, 2))
                continue;
            std::ostringstream s;
            s << "cell (" << x << "," << y << "): expected " << showCell(e, x, y) << ", actual " << showCell(a, x, y)
              << "\n";
            showRows(s, "expected", e, y);
            showRows(s, "actual", a, y);
            return s.str();
        }
    }
    return "";
}

}  // namespace

std::string firstDifference(const Stream& expected, const support::Run& actual) {
    std::ostringstream s;
    if (actual.status != 0 || !actual.parsed) {
        s << "runner status " << actual.status << (actual.parsed ? "" : ", stream malformed") << ": " << actual.err;
        return s.str();
    }
    const std::vector<std::string> got = headersOf(actual.out);
    std::size_t frames = 0;
    for (std::size_t i = 0; i < expected.records.size(); ++i) {
        const Record& r = expected.records[i];
        const std::string have = i < got.size() ? got[i] : "(no record)";
        const support::Frame* ef = r.frame >= 0 ? &expected.frames[static_cast<std::size_t>(r.frame)] : nullptr;
        // The counter moves only when the program's own record is a frame, so beeps in between
        // don't shift which picture belongs to which header.
        const support::Frame* af =
            have.rfind("frame ", 0) == 0 && frames < actual.frames.size() ? &actual.frames[frames] : nullptr;
        if (af) ++frames;
        std::string cells = ef && af ? frameDifference(*ef, *af) : "";
        if (r.header == have && cells.empty()) continue;
        s << "record " << i;
        if (ef) s << " (frame " << r.frame << ")";
        s << " differs\n  expected: " << r.header << "\n  actual:   " << have << "\n";
        if (i > 0) s << "  after:    " << expected.records[i - 1].header << "\n";
        s << cells;
        return s.str();
    }
    // Reached only when every expected record matched, so a different count means extra records; a
    // missing one has already failed above as "(no record)".
    if (got.size() != expected.records.size()) {
        s << "the program wrote " << got.size() << " records, the model " << expected.records.size();
        return s.str();
    }
    return "";
}

std::string scriptOf(const std::vector<Key>& keys) {
    std::string out;
    // Decimal bytes read back unchanged through parseScript: a right arrow at 150 becomes the
    // lines "150 224" and "150 77".
    for (const Key& k : keys) out += std::to_string(k.time) + " " + std::to_string(k.byte) + "\n";
    return out;
}

}  // namespace model
