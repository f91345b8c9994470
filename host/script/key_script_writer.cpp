#include "host/script/key_script_writer.h"

namespace host::script {

namespace {

const char* singleName(unsigned char b) {
    switch (b) {
    case 13: return "enter";
    case 27: return "esc";
    case 32: return "space";
    default: return nullptr;
    }
}

const char* arrowName(unsigned char code) {
    switch (code) {
    case 72: return "up";
    case 80: return "down";
    case 75: return "left";
    case 77: return "right";
    default: return nullptr;
    }
}

}  // namespace

std::string keyScriptLine(std::uint64_t time, std::span<const unsigned char> bytes) {
    std::string line = std::to_string(time);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        line += ' ';
        if (bytes[i] == 224 && i + 1 < bytes.size() && arrowName(bytes[i + 1])) {
            line += arrowName(bytes[++i]);
        } else if (const char* name = singleName(bytes[i])) {
            line += name;
        } else {
            line += std::to_string(bytes[i]);
        }
    }
    line += '\n';
    return line;
}

std::string keyScriptHeader(std::string_view program, std::string_view version) {
    std::string h = "# ";
    h += program;
    h += ' ';
    h += version;
    h += " key script: play it with gobbla --replay FILE or gobbla-headless --keys FILE\n";
    return h;
}

KeyScriptWriter::~KeyScriptWriter() { file_.close(!begun_); }

std::string KeyScriptWriter::open(const std::string& path) {
    file_.close(!begun_);
    begun_ = false;
    stoppedAt_.reset();
    failure_.clear();
    return file_.open(path);
}

bool KeyScriptWriter::begin(std::string_view header) {
    if (!file_.isOpen() || begun_) return false;
    begun_ = true;
    if (std::string why = file_.empty(); !why.empty()) {
        stoppedAt_ = 0;
        failure_ = std::move(why);
        return false;
    }
    return put(0, header);
}

bool KeyScriptWriter::write(std::uint64_t time, std::span<const unsigned char> bytes) {
    return put(time, keyScriptLine(time, bytes));
}

bool KeyScriptWriter::end(std::uint64_t time) {
    const bool ok = put(time, std::to_string(time) + " end\n");
    close();
    return ok;
}

bool KeyScriptWriter::put(std::uint64_t time, std::string_view line) {
    if (!file_.isOpen() || !begun_ || stoppedAt_) return false;
    if (std::string why = file_.append(line); !why.empty()) {
        stoppedAt_ = time;
        failure_ = std::move(why);
        return false;
    }
    return true;
}

void KeyScriptWriter::close() { file_.close(!begun_); }

}  // namespace host::script
