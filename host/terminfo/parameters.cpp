#include "host/terminfo/parameters.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace host::terminfo {

namespace {

// Long enough for any capability a terminal has; a deeper string is bad.
constexpr int kStackDepth = 32;

struct Machine {
    int param[9] = {};
    int stack[kStackDepth] = {};
    int depth = 0;
    int dynamicVar[26] = {};

    void push(int v) {
        if (depth < kStackDepth) stack[depth++] = v;
    }
    int pop() { return depth > 0 ? stack[--depth] : 0; }
};

// Static variables (%PA..%PZ) live as long as the program, as in terminfo.
int gStaticVar[26] = {};

// 32-bit two's complement arithmetic, wrapping round: defined for every
// pair, as the C library's terminfo gives it on every machine of today.
int wrapped(std::uint32_t v) { return static_cast<int>(v); }
int plus(int a, int b) { return wrapped(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b)); }
int minus(int a, int b) { return wrapped(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b)); }
int times(int a, int b) { return wrapped(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b)); }
// By 0: 0, as terminfo's own routine gives. The one quotient that does not
// fit (the least int by -1) wraps round to itself, its remainder 0.
int divided(int a, int b) {
    if (b == 0) return 0;
    if (b == -1) return minus(0, a);
    return a / b;
}
int modulo(int a, int b) { return b == 0 || b == -1 ? 0 : a % b; }

// From just after "%?"-level position i, skips to the %e or %; that closes
// the current level (elseToo: a %e counts); returns the index after it.
std::size_t skipBranch(std::string_view s, std::size_t i, bool elseToo) {
    int level = 0;
    while (i + 1 < s.size()) {
        if (s[i] != '%') {
            ++i;
            continue;
        }
        const char c = s[i + 1];
        i += 2;
        if (c == '?') {
            ++level;
        } else if (c == ';') {
            if (level == 0) return i;
            --level;
        } else if (c == 'e' && level == 0 && elseToo) {
            return i;
        }
    }
    return s.size();
}

// Reads the digits at s[j...] as a number, saturating past kMostField.
int fieldNumber(std::string_view s, std::size_t& j) {
    int v = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
        v = v * 10 + (s[j++] - '0');
        if (v > kMostField) v = kMostField + 1;
    }
    return v;
}

enum class Field { done, unreadable, tooWide };

// %[[:]flags][width[.precision]][doxXs]: as printf would give it.
Field formatted(std::string& out, std::string_view s, std::size_t& i, Machine& m) {
    std::size_t j = i;
    if (j < s.size() && s[j] == ':') ++j;
    bool left = false, sign = false, space = false, alternate = false, zeros = false;
    for (; j < s.size(); ++j) {
        const char f = s[j];
        if (f == '-') left = true;
        else if (f == '+') sign = true;
        else if (f == ' ') space = true;
        else if (f == '#') alternate = true;
        else break;
    }
    // A width that starts with 0 pads with zeros.
    for (; j < s.size() && s[j] == '0'; ++j) zeros = true;
    const int width = fieldNumber(s, j);
    int precision = -1;
    if (j < s.size() && s[j] == '.') {
        ++j;
        precision = fieldNumber(s, j);
    }
    if (j >= s.size()) return Field::unreadable;
    const char conv = s[j];
    if (conv != 'd' && conv != 'o' && conv != 'x' && conv != 'X' && conv != 's') return Field::unreadable;
    if (width > kMostField || precision > kMostField) return Field::tooWide;
    // Only numbers are ever passed: a string conversion prints the number.
    const bool decimal = conv == 'd' || conv == 's';
    char spec[16];
    std::size_t k = 0;
    spec[k++] = '%';
    if (left) spec[k++] = '-';
    if (sign) spec[k++] = '+';
    if (space) spec[k++] = ' ';
    if (alternate && !decimal) spec[k++] = '#';  // a decimal has no prefix
    if (zeros) spec[k++] = '0';
    if (width > 0) k += static_cast<std::size_t>(std::snprintf(spec + k, sizeof spec - k, "%d", width));
    if (precision >= 0) k += static_cast<std::size_t>(std::snprintf(spec + k, sizeof spec - k, ".%d", precision));
    spec[k++] = decimal ? 'd' : conv;
    spec[k] = '\0';
    char buffer[kMostField + 16];
    const int v = m.pop();
    const int n = decimal ? std::snprintf(buffer, sizeof buffer, spec, v)
                          : std::snprintf(buffer, sizeof buffer, spec, static_cast<unsigned>(v));
    if (n > 0) out.append(buffer, std::min(static_cast<std::size_t>(n), sizeof buffer - 1));
    i = j + 1;
    return Field::done;
}

}  // namespace

void clearStaticVariables() {
    for (int& v : gStaticVar) v = 0;
}

bool expand(std::string& out, std::string_view s, std::initializer_list<int> params) {
    const std::size_t before = out.size();
    Machine m;
    int k = 0;
    for (const int p : params)
        if (k < 9) m.param[k++] = p;

    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '%') {
            out += s[i++];
            continue;
        }
        if (i + 1 >= s.size()) break;
        const char c = s[i + 1];
        i += 2;
        switch (c) {
        case '%': out += '%'; break;
        case 'c': {
            // A NUL would end the string in C; terminfo sends 0x80 instead.
            const int v = m.pop();
            out += v == 0 ? '\x80' : static_cast<char>(v);
            break;
        }
        case 'p':
            if (i < s.size() && s[i] >= '1' && s[i] <= '9') m.push(m.param[s[i] - '1']);
            ++i;
            break;
        case 'P':
        case 'g':
            if (i < s.size()) {
                const char v = s[i++];
                int* slot = v >= 'a' && v <= 'z'   ? &m.dynamicVar[v - 'a']
                            : v >= 'A' && v <= 'Z' ? &gStaticVar[v - 'A']
                                                   : nullptr;
                if (slot && c == 'P') *slot = m.pop();
                else if (slot) m.push(*slot);
            }
            break;
        case '\'':
            if (i < s.size()) m.push(static_cast<unsigned char>(s[i]));
            i += 2;  // the character and its closing quote
            break;
        case '{': {
            std::uint32_t v = 0;  // wraps round, as the arithmetic does
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + static_cast<std::uint32_t>(s[i++] - '0');
            if (i < s.size() && s[i] == '}') ++i;
            m.push(wrapped(v));
            break;
        }
        case 'l': m.pop(); m.push(0); break;  // no string parameters
        case '+': case '-': case '*': case '/': case 'm':
        case '&': case '|': case '^': case '=': case '<': case '>':
        case 'A': case 'O': {
            const int b = m.pop(), a = m.pop();
            int v = 0;
            switch (c) {
            case '+': v = plus(a, b); break;
            case '-': v = minus(a, b); break;
            case '*': v = times(a, b); break;
            case '/': v = divided(a, b); break;
            case 'm': v = modulo(a, b); break;
            case '&': v = a & b; break;
            case '|': v = a | b; break;
            case '^': v = a ^ b; break;
            case '=': v = a == b; break;
            case '<': v = a < b; break;
            case '>': v = a > b; break;
            case 'A': v = a && b; break;
            default: v = a || b; break;
            }
            m.push(v);
            break;
        }
        case '!': m.push(!m.pop()); break;
        case '~': m.push(~m.pop()); break;
        case 'i':
            m.param[0] = plus(m.param[0], 1);
            m.param[1] = plus(m.param[1], 1);
            break;
        case '?': break;
        case 't':
            if (!m.pop()) i = skipBranch(s, i, true);
            break;
        case 'e': i = skipBranch(s, i, false); break;  // the then-part ran
        case ';': break;
        case 'd': {
            // The common case, without printf.
            char buffer[16];
            const auto r = std::to_chars(buffer, buffer + sizeof buffer, m.pop());
            out.append(buffer, r.ptr);
            break;
        }
        default:
            i -= 1;  // back to the character after '%'
            switch (formatted(out, s, i, m)) {
            case Field::done: break;
            case Field::unreadable: ++i; break;  // skipped
            case Field::tooWide: out.resize(before); return false;
            }
            break;
        }
    }
    return true;
}

}  // namespace host::terminfo
