/*
 * Turns presented console states into cast lines and hands them to out_. present composes the
 * device into composition_, sends the header ahead of the first event and lets writer_ produce the
 * bytes; finish draws the last composition once more with a changed cursor.
 */
#include "host/demo/cast_recorder.h"

#include <utility>

#include "host/demo/asciicast.h"
#include "host/screen/glyphs.h"

namespace host::demo {

CastRecorder::CastRecorder(int cols, int rows, std::function<void(std::string_view)> out)
    : cols_(cols), rows_(rows), out_(std::move(out)), writer_(screen::xtermCapabilities(), screen::utf8Glyphs()) {}

void CastRecorder::header(std::string_view title) {
    started_ = true;
    out_(castHeader(cols_, rows_, title.empty() ? "Gobbla" : title, kCastTerm));
}

void CastRecorder::present(const device::ConsoleModel& device, std::uint64_t ms) {
    screen::compose(device, screen::Target(rows_, cols_), composition_);
    const screen::Frame frame = composition_.frame();
    // The first frame's title names the whole cast, as the header is sent once.
    if (!started_) header(frame.title);
    bytes_.clear();
    writer_.write(frame, bytes_);
    // Most presents change nothing: an event only for what shows something new.
    if (!bytes_.empty()) out_(castOutput(ms, bytes_));
}

void CastRecorder::finish(std::uint64_t ms) {
    if (!started_) return header({});
    screen::Frame last = composition_.frame();
    last.cursor = screen::Cursor{true, rows_ - 1, 0};
    last.changedRows = {};
    last.bell = false;
    // Assigning drops the bytes of the previous present, so the closing event starts with the
    // reset string.
    bytes_ = writer_.capabilities().reset;
    writer_.write(last, bytes_);
    out_(castOutput(ms, bytes_));
}

}  // namespace host::demo
