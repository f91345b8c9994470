#include "host/screen/parameters.h"

#include <charconv>
#include <cstdio>

namespace host::screen {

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

// %[[:]flags][width[.precision]][doxXs]: as printf would give it.
bool formatted(std::string& out, std::string_view s, std::size_t& i, Machine& m) {
    std::size_t j = i;
    std::string spec = "%";
    if (j < s.size() && s[j] == ':') ++j;
    while (j < s.size() && (s[j] == '-' || s[j] == '+' || s[j] == '#' || s[j] == ' ')) spec += s[j++];
    while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.')) spec += s[j++];
    if (j >= s.size()) return false;
    const char conv = s[j];
    if (conv != 'd' && conv != 'o' && conv != 'x' && conv != 'X' && conv != 's') return false;
    // Only numbers are ever passed: a string conversion prints the number.
    spec += conv == 's' ? 'd' : conv;
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, spec.c_str(), m.pop());
    if (n > 0) out.append(buffer, static_cast<std::size_t>(n < 64 ? n : 63));
    i = j + 1;
    return true;
}

}  // namespace

void expand(std::string& out, std::string_view s, std::initializer_list<int> params) {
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
            int v = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
            if (i < s.size() && s[i] == '}') ++i;
            m.push(v);
            break;
        }
        case 'l': m.pop(); m.push(0); break;  // no string parameters
        case '+': case '-': case '*': case '/': case 'm':
        case '&': case '|': case '^': case '=': case '<': case '>':
        case 'A': case 'O': {
            const int b = m.pop(), a = m.pop();
            int v = 0;
            switch (c) {
            case '+': v = a + b; break;
            case '-': v = a - b; break;
            case '*': v = a * b; break;
            case '/': v = b != 0 ? a / b : 0; break;
            case 'm': v = b != 0 ? a % b : 0; break;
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
        case 'i': ++m.param[0]; ++m.param[1]; break;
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
            if (!formatted(out, s, i, m)) ++i;  // unreadable: skipped
            break;
        }
    }
}

}  // namespace host::screen
