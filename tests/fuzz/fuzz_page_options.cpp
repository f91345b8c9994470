// The web page's arguments (parsePageOptions) on any key script and hold
// list: the page reads the address's script in one piece, the runner
// streams its file in pieces. Both must come to the same keys, the same
// refusal and the same warning, each message a short line of printable
// bytes; a hold list is taken only with keys, and only game times.
//
// The input: a byte of piece size for the runner's reading, a byte that
// says whether a hold list follows the script (after a NUL), then the text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/script/key_script.h"
#include "programs/player/options.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz_page_options: %s\n", what);
    std::abort();
}

void checkMessage(const std::string& m) {
    check(m.size() < 400, "a long message");
    for (char c : m) {
        const unsigned char b = static_cast<unsigned char>(c);
        check(b >= 0x20 && b != 0x7f, "a control byte in a message");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t piece = std::max<std::size_t>(1, data[0]);
    const bool withHold = (data[1] & 1) != 0;
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    std::string_view hold;
    if (withHold) {
        const std::size_t nul = text.rfind('\0');
        if (nul != std::string_view::npos) {
            hold = text.substr(nul + 1);
            text = text.substr(0, nul);
        }
    }

    std::vector<std::string> args{"--keys", std::string(text)};
    if (withHold) args.insert(args.end(), {"--hold", std::string(hold)});
    const programs::player::PageOptions page = programs::player::parsePageOptions(args);

    // The runner's reading: the same text in pieces.
    std::vector<host::script::KeyEvent> events;
    host::script::KeyScriptReader reader(events);
    bool ok = true;
    for (std::size_t at = 0; ok && at < text.size(); at += piece) ok = reader.feed(text.substr(at, piece));
    ok = ok && reader.finish();

    const std::string prefix = "the key script in the address, ";
    if (!ok) {
        check(page.error == prefix + reader.error(), "the page refuses otherwise than the runner");
        check(!page.keys, "keys with a refusal");
    } else if (!page.error.empty()) {
        // Only the hold list may be refused when the script is good.
        check(withHold, "a good script refused");
        check(page.error.rfind("--hold", 0) == 0, "a good script refused for another reason");
    } else {
        check(page.keys && *page.keys == events, "the page's keys are not the runner's");
        check(page.warning == (reader.warning().empty() ? std::string() : prefix + reader.warning()),
              "the page warns otherwise than the runner");
        for (const std::uint64_t t : page.hold) check(t <= host::script::kMostKeyTime, "a hold past the latest time");
        check(withHold || page.hold.empty(), "a hold list from nowhere");
    }
    checkMessage(page.error);
    checkMessage(page.warning);
    return 0;
}
