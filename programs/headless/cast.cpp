#include "programs/headless/cast.h"

#include <fstream>

#include "host/demo/cast_recorder.h"

namespace programs::headless::cast {

namespace {
std::string gPath;
std::ofstream gFile;
host::demo::CastRecorder gCast;
}  // namespace

std::string start(host::headless::HeadlessHost& host, const std::string& path) {
    gPath = path;
    gFile.open(path, std::ios::binary | std::ios::trunc);
    if (!gFile) return "cannot write the cast '" + path + "'";
    host.setPresentWatcher([](const device::ConsoleModel& device, std::uint64_t ms) { gCast.present(device, ms); });
    return {};
}

std::string finish() {
    gFile << gCast.cast();
    gFile.close();
    if (!gFile) return "cannot write the cast '" + gPath + "'";
    return {};
}

}  // namespace programs::headless::cast
