// Terminfo's parameter notation on any capability string with any
// parameters: no trap (the sanitizers watch the arithmetic), an expansion
// within mostExpanded() of the string's length, and a refusal that leaves
// the output as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/terminfo/parameters.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_parameters: %s\n", what);
    std::abort();
}

}  // namespace

// The input: nine parameters of four bytes each (big-endian, so that a
// seed reads), then the capability string.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int p[9] = {};
    std::size_t at = 0;
    for (int& v : p) {
        std::uint32_t u = 0;
        for (int b = 0; b < 4; ++b) u = (u << 8) | (at < size ? data[at++] : 0u);
        std::memcpy(&v, &u, sizeof v);
    }
    const std::string cap(reinterpret_cast<const char*>(data) + at, size - at);

    const std::string before = "before";
    std::string out = before;
    const bool ok = host::terminfo::expand(out, cap, {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]});
    check(out.compare(0, before.size(), before) == 0, "what was there before was changed");
    check(out.size() - before.size() <= host::terminfo::mostExpanded(cap.size()), "an expansion past its bound");
    if (!ok) check(out == before, "a refusal appended something");
    return 0;
}
