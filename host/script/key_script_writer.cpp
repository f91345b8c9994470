#include "host/script/key_script_writer.h"

#include <algorithm>

#include "host/script/key_script.h"

namespace host::script {

namespace {

// The named key that bytes begins with, or nullptr.
const KeyName* namedAt(std::span<const unsigned char> bytes) {
    for (const KeyName& n : kKeyNames) {
        const auto count = static_cast<std::size_t>(n.count);
        if (bytes.size() >= count && std::equal(n.bytes, n.bytes + count, bytes.begin())) return &n;
    }
    return nullptr;
}

}  // namespace

std::string keyScriptLine(std::uint64_t time, std::span<const unsigned char> bytes) {
    std::string line = std::to_string(time);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        line += ' ';
        if (const KeyName* key = namedAt(bytes.subspan(i))) {
            line += key->name;
            i += static_cast<std::size_t>(key->count) - 1;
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

void KeyScriptWriter::keepInMemory(std::size_t most) {
    inMemory_ = true;
    most_ = most;
    memory_.clear();
    outgrew_ = memoryEnded_ = false;
}

bool KeyScriptWriter::begin(std::string_view header) {
    if ((!file_.isOpen() && !inMemory_) || begun_) return false;
    begun_ = true;
    toFile_ = file_.isOpen();
    if (toFile_) {
        if (std::string why = file_.empty(); !why.empty()) {
            stoppedAt_ = 0;
            failure_ = std::move(why);
        }
    }
    return put(0, header);
}

bool KeyScriptWriter::write(std::uint64_t time, std::span<const unsigned char> bytes) {
    return put(time, keyScriptLine(time, bytes));
}

bool KeyScriptWriter::end(std::uint64_t time) {
    const bool ok = put(time, std::to_string(time) + " end\n");
    if (begun_ && inMemory_) memoryEnded_ = true;
    close();
    return ok;
}

bool KeyScriptWriter::put(std::uint64_t time, std::string_view line) {
    if (!begun_ || memoryEnded_) return false;
    if (inMemory_ && !outgrew_) {
        if (memory_.size() + line.size() > most_) {
            // Dropped whole: a script without its middle would be another game.
            outgrew_ = true;
            std::string().swap(memory_);
        } else {
            memory_ += line;
        }
    }
    if (!toFile_) return true;
    if (!file_.isOpen() || stoppedAt_) return false;
    if (std::string why = file_.append(line); !why.empty()) {
        stoppedAt_ = time;
        failure_ = std::move(why);
        return false;
    }
    return true;
}

void KeyScriptWriter::close() { file_.close(!begun_); }

}  // namespace host::script
