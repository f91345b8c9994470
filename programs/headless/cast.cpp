#include "programs/headless/cast.h"

#include <fstream>
#include <memory>

#include "host/demo/cast_recorder.h"

namespace programs::headless::cast {

namespace {

// The terminal a cast is drawn for: every window the game opens fits (the
// title screen's 50 columns, a level's 31 rows).
constexpr int kCols = 50, kRows = 31;

std::string gPath;
std::ofstream gFile;
std::unique_ptr<host::demo::CastRecorder> gCast;

}  // namespace

std::string start(host::headless::HeadlessHost& host, const std::string& path) {
    gPath = path;
    gFile.open(path, std::ios::binary | std::ios::trunc);
    if (!gFile) return "cannot write the cast '" + path + "'";
    gCast = std::make_unique<host::demo::CastRecorder>(kCols, kRows, [](std::string_view line) {
        gFile.write(line.data(), static_cast<std::streamsize>(line.size()));
    });
    host.setPresentWatcher([](const device::ConsoleModel& device, std::uint64_t ms) { gCast->present(device, ms); });
    return {};
}

std::string finish() {
    gCast->finish();
    gFile.close();
    if (!gFile) return "cannot write the cast '" + gPath + "'";
    return {};
}

}  // namespace programs::headless::cast
