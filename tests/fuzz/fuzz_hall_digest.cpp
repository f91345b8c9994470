// A recording's digest and end mark on any bytes: the end mark is the key
// script reader's, the digest 64 hex digits, and what the runner does not
// tell apart the digest does not either: a comment or a blank line more,
// and a byte's name for its number.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/script/key_script.h"
#include "programs/hall/replay.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_hall_digest: %s\n", what);
    std::abort();
}

// Every "enter" word as 13: the same bytes, spelt another way. (Inside a
// comment too, where it changes nothing either.)
std::string respelled(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const bool startsWord = i == 0 || std::string_view(" \t\r\v\f\n").find(text[i - 1]) != std::string_view::npos;
        const bool endsWord = i + 5 == text.size() ||
                              (i + 5 < text.size() && std::string_view(" \t\r\v\f\n#").find(text[i + 5]) != std::string_view::npos);
        if (startsWord && endsWord && text.substr(i, 5) == "enter") {
            out += "13";
            i += 5;
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<host::script::KeyEvent> keys;
    host::script::KeyScriptReader reader(keys);
    const bool ok = reader.feed(text) && reader.finish();

    const std::int64_t end = programs::hall::endMarkMs(text);
    check(end == (ok && reader.end() ? static_cast<std::int64_t>(*reader.end()) : -1), "another end mark than the reader's");

    const std::string d = programs::hall::digest(text);
    check(d.size() == 64 && d.find_first_not_of("0123456789abcdef") == std::string::npos, "not 64 hex digits");
    // A good script with no line cut short: a comment line and a blank line
    // after its last line end, and enter respelt, leave the game as it was.
    if (!ok || !reader.warning().empty()) return 0;
    if (text.empty() || text.back() == '\n')
        check(programs::hall::digest(std::string(text) + "# more\n\n") == d, "a comment changed the digest");
    check(programs::hall::digest(respelled(text)) == d, "a respelt key changed the digest");
    return 0;
}
