/*
 * Writes a headless run as a cast: start opens the file and has the host's present watcher feed
 * the recorder, and finish writes the result in one go.
 */
#include "programs/headless_cast.h"

#include <fstream>

#include "console/host/demo/cast_recorder.h"

namespace headless_cast {

namespace {
std::string gPath;
std::ofstream gFile;
ic::host::demo::CastRecorder gCast;
}  // namespace

std::string start(ic::host::HeadlessHost& host, const std::string& path) {
    gPath = path;
    gFile.open(path, std::ios::binary | std::ios::trunc);
    if (!gFile) return "cannot write the cast '" + path + "'";
    host.setPresentWatcher([](const ic::ConsoleModel& device, std::uint64_t ms) { gCast.present(device, ms); });
    return {};
}

std::string finish() {
    gFile << gCast.cast();
    // Closing flushes, so the check below also catches late write errors.
    gFile.close();
    if (!gFile) return "cannot write the cast '" + gPath + "'";
    return {};
}

}  // namespace headless_cast
