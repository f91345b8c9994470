// A player's name: problem() takes any bytes, says why in a short message
// of its own words, and lets stand only what a second, plain reading here
// takes for a name: UTF-8 by the table of well-formed byte sequences, 1 to
// kMostCharacters code points, no control, no separator, no noncharacter,
// not only spaces, and never a combining accent first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "programs/hall/names.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_hall_names: %s\n", what);
    std::abort();
}

// Well-formed UTF-8 byte sequences, as the Unicode standard tables them:
// the first byte's range, then each further byte's.
struct Form {
    unsigned char first[2];
    int more;
    unsigned char second[2];
};
constexpr Form kForms[] = {
    {{0x00, 0x7F}, 0, {0, 0}},       {{0xC2, 0xDF}, 1, {0x80, 0xBF}}, {{0xE0, 0xE0}, 2, {0xA0, 0xBF}},
    {{0xE1, 0xEC}, 2, {0x80, 0xBF}}, {{0xED, 0xED}, 2, {0x80, 0x9F}}, {{0xEE, 0xEF}, 2, {0x80, 0xBF}},
    {{0xF0, 0xF0}, 3, {0x90, 0xBF}}, {{0xF1, 0xF3}, 3, {0x80, 0xBF}}, {{0xF4, 0xF4}, 3, {0x80, 0x8F}},
};

bool plainDecode(std::string_view s, std::vector<std::uint32_t>& out) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const Form* form = nullptr;
        for (const Form& f : kForms)
            if (b >= f.first[0] && b <= f.first[1]) form = &f;
        if (!form || s.size() - i <= static_cast<std::size_t>(form->more)) return false;
        std::uint32_t c = form->more == 0 ? b : b & (0x3F >> form->more);
        for (int k = 1; k <= form->more; ++k) {
            const auto n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            const unsigned char low = k == 1 ? form->second[0] : 0x80, high = k == 1 ? form->second[1] : 0xBF;
            if (n < low || n > high) return false;
            c = c << 6 | (n & 0x3F);
        }
        out.push_back(c);
        i += static_cast<std::size_t>(form->more) + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::string why = programs::hall::names::problem(name);
    check(why == programs::hall::names::problem(name), "two answers for one name");
    if (!why.empty()) {
        check(why.rfind("the name ", 0) == 0 && why.size() < 200, "a refusal not in its own words");
        for (const char c : why)
            check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F,
                  "a raw byte in the refusal");
        return 0;
    }
    std::vector<std::uint32_t> cps;
    check(plainDecode(name, cps), "let stand a name that is not UTF-8");
    check(!cps.empty() && cps.size() <= programs::hall::names::kMostCharacters, "let stand a name of the wrong length");
    bool blank = true;
    for (const std::uint32_t c : cps) {
        check(c >= 0x20 && !(c >= 0x7F && c <= 0x9F), "let stand a control");
        check(c != 0x2028 && c != 0x2029, "let stand a separator");
        check((c & 0xFFFE) != 0xFFFE && !(c >= 0xFDD0 && c <= 0xFDEF), "let stand a noncharacter");
        check(!(c >= 0xE000 && c <= 0xF8FF) && c < 0xF0000, "let stand a private-use character");
        check(!(c >= 0x200B && c <= 0x200C) && !(c >= 0x200E && c <= 0x200F) && !(c >= 0x202A && c <= 0x202E) &&
                  !(c >= 0x2060 && c <= 0x206F) && c != 0xFEFF && c != 0xAD,
              "let stand a format character");
        check(!(c >= 0xFE00 && c <= 0xFE0F) && !(c >= 0xE0000 && c <= 0xE01EF), "let stand a selector or a tag");
        if (c != 0x20 && c != 0xA0 && c != 0x3000 && !(c >= 0x2000 && c <= 0x200A)) blank = false;
    }
    check(!blank, "let stand a blank name");
    check(!(cps[0] >= 0x300 && cps[0] <= 0x36F), "let stand a combining accent first");
    return 0;
}
