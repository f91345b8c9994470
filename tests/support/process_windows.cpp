// Scratch folders and programs run to their end on Windows, for the unit
// tests built as Windows programs (run under Wine): the same contract as
// process.cpp, through CreateProcess.
#include "tests/support/process.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace support {
namespace {

// One argument as the child's C runtime splits its command line: quoted,
// with the backslashes before a quote doubled.
std::string quoted(const std::string& arg) {
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        if (c == '"') slashes = slashes * 2 + 1;
        out.append(slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

HANDLE openInherited(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, write ? CREATE_ALWAYS : OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The environment block: this one with the changes ("NAME=VALUE" sets,
// "NAME" unsets), each entry NUL-terminated, the block by one more NUL.
std::string environmentBlock(const std::vector<std::string>& changes) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=', 1)); };
    std::string block;
    if (char* env = GetEnvironmentStringsA()) {
        for (const char* e = env; *e; e += std::char_traits<char>::length(e) + 1) {
            const std::string entry = e;
            bool changed = false;
            for (const std::string& c : changes) changed = changed || nameOf(c) == nameOf(entry);
            if (!changed) block += entry + '\0';
        }
        FreeEnvironmentStringsA(env);
    }
    for (const std::string& c : changes)
        if (c.find('=') != std::string::npos) block += c + '\0';
    return block + '\0';
}

}  // namespace

ScratchDir::ScratchDir(const std::string& tag) {
    static std::atomic<unsigned> serial{0};
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const std::string name = "gobbla-" + tag + "-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(serial++);
        const std::string dir = (base / name).string();
        if (CreateDirectoryA(dir.c_str(), nullptr)) path_ = dir;
    }
    if (path_.empty()) throw std::runtime_error("no scratch folder under " + base.string());
}

ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramIo& io) {
    ProgramRun run;
    if (argv.empty()) return run;
    const ScratchDir dir("run");
    const std::string in = dir.file("in"), out = io.quiet ? "NUL" : dir.file("out"),
                      err = io.quiet ? "NUL" : dir.file("err");
    dir.write("in", io.input);

    HANDLE i = openInherited(in, false), o = openInherited(out, true), e = openInherited(err, true);
    // Why a program did not run, for the failure message (its own errors
    // are in its standard error).
    std::string failure;
    if (i == INVALID_HANDLE_VALUE || o == INVALID_HANDLE_VALUE || e == INVALID_HANDLE_VALUE) {
        failure = "cannot open the standard streams' files in " + dir.path() + ": error " +
                  std::to_string(GetLastError());
    } else {
        std::string line;
        for (const std::string& a : argv) line += (line.empty() ? "" : " ") + quoted(a);
        std::string env = environmentBlock(io.env);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = i;
        si.hStdOutput = o;
        si.hStdError = e;
        PROCESS_INFORMATION pi{};
        // No application name: the command line's first word is looked up
        // as Windows does, on PATH too.
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, env.data(), nullptr, &si,
                           &pi)) {
            WaitForSingleObject(pi.hProcess, INFINITE);
            DWORD code = 0;
            if (GetExitCodeProcess(pi.hProcess, &code)) run.status = static_cast<int>(code);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        } else {
            failure = "cannot start " + argv[0] + ": error " + std::to_string(GetLastError());
        }
    }
    for (HANDLE h : {i, o, e})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!io.quiet) {
        run.out = readFile(out);
        run.err = readFile(err);
        // Windows has no limit on the size of a process's files: an output
        // past the limit is found afterwards and counts as the run stopped
        // there (128 + SIGXFSZ, as process.cpp reports it).
        if (io.maxOutputBytes != 0 && run.out.size() > io.maxOutputBytes) run.status = 128 + 25;
    }
    run.err += failure;
    return run;
}

}  // namespace support
