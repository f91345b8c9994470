#include "programs/headless/cast.h"

#include <memory>

#include "host/demo/cast_recorder.h"
#include "host/demo/demo_hosts.h"
#include "host/text/shown.h"
#include "programs/headless/cast_file.h"

namespace programs::headless::cast {

namespace {

// The terminal a cast is drawn for: every window the game opens fits (the
// title screen's 50 columns, a level's 31 rows).
constexpr int kCols = 50, kRows = 31;

std::string gName;  // the cast's file as messages show it, quoted
std::string gBuffer;
std::unique_ptr<host::demo::CastRecorder> gCast;
std::unique_ptr<host::demo::CastHost> gFront;

// Writes in batches of up to 64 KiB. A failed write is not noticed here: cast_file remembers it,
// and commit reports it.
void put(std::string_view line) {
    constexpr std::size_t kFlushAt = 64 * 1024;
    if (gBuffer.size() + line.size() > kFlushAt) {
        cast_file::write(gBuffer);
        gBuffer.clear();
    }
    gBuffer.append(line);
}

std::string refused(const std::string& why) { return "cannot write the cast " + gName + ": " + why; }

}  // namespace

std::string start(const std::string& path, const std::optional<std::string>& keys) {
    gName = "'" + host::text::shownForMessage(path) + "'";
    if (const std::string why = cast_file::open(path, keys); !why.empty()) return refused(why);
    gCast = std::make_unique<host::demo::CastRecorder>(kCols, kRows, put);
    return {};
}

device::Host& front(host::headless::HeadlessHost& host) {
    // The clock holds host by reference, so host must outlive gFront.
    gFront = std::make_unique<host::demo::CastHost>(host, *gCast, [&host] { return host.now(); });
    return *gFront;
}

std::string finish(std::uint64_t ms) {
    // Comes before the last write, so that anything the recorder still hands to put reaches the
    // file.
    gCast->finish(ms);
    cast_file::write(gBuffer);
    gBuffer.clear();
    if (const std::string why = cast_file::commit(); !why.empty()) return refused(why);
    return {};
}

void discard() { cast_file::discard(); }

}  // namespace programs::headless::cast
