#include "host/terminfo/padding.h"

#include <algorithm>

namespace host::terminfo {

namespace {

// Longer than any delay can matter: 10^12 tenths of a millisecond.
constexpr unsigned long long kLongest = 1000000000000ull;

// The pad characters for one delay: "5", "20*/", "3.5"...
std::size_t count(const Line& line, std::string_view delay, bool always) {
    std::size_t j = 0;
    unsigned long long tenths = 0;  // of a millisecond; saturates
    const auto digit = [&] { return j < delay.size() && delay[j] >= '0' && delay[j] <= '9'; };
    if (!digit() && !(j < delay.size() && delay[j] == '.')) return 0;  // malformed
    for (; digit(); ++j) tenths = std::min(tenths * 10 + static_cast<unsigned>(delay[j] - '0'), kLongest);
    tenths *= 10;
    if (j < delay.size() && delay[j] == '.') {
        ++j;
        if (digit()) tenths += static_cast<unsigned>(delay[j] - '0');
        while (digit()) ++j;
    }
    bool mandatory = false;
    for (; j < delay.size() && (delay[j] == '*' || delay[j] == '/'); ++j) mandatory = mandatory || delay[j] == '/';
    const bool due = always || mandatory || (!line.xon && line.baud >= line.padBaud);
    if (!due || line.noPadChar || line.baud <= 0) return 0;
    return static_cast<std::size_t>(tenths / 10 * static_cast<unsigned long long>(line.baud) / 9000);
}

}  // namespace

bool resolve(const Line& line, std::string_view s, std::string& out, bool notation, bool always) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t at = s.find("$<", i);
        if (at == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, at - i));
        const std::size_t close = s.find('>', at);
        const std::size_t end = close == std::string_view::npos ? s.size() : close + 1;
        const std::size_t n = count(line, s.substr(at + 2, end - at - 2), always);
        if (n > kMostSequence) return false;
        out.append(notation && line.pad == '%' ? 2 * n : n, line.pad);
        i = end;
    }
    return out.size() <= kMostSequence;
}

}  // namespace host::terminfo
