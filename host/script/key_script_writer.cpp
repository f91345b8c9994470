#include "host/script/key_script_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

KeyScriptWriter::~KeyScriptWriter() { close(); }

std::string KeyScriptWriter::open(const std::string& path, std::string_view header) {
    close();
    failed_ = false;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd_ < 0) return std::strerror(errno);
    if (!writeWhole(header)) {
        const std::string why = std::strerror(errno);
        close();
        return why;
    }
    return {};
}

bool KeyScriptWriter::write(std::uint64_t time, std::span<const unsigned char> bytes) {
    if (fd_ < 0 || failed_) return false;
    if (!writeWhole(keyScriptLine(time, bytes))) failed_ = true;
    return !failed_;
}

bool KeyScriptWriter::writeWhole(std::string_view line) {
    // One write for the line; a regular file takes it whole unless the disk
    // is full, and then the rest is tried once more.
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

void KeyScriptWriter::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace host::script
