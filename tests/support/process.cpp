/*
 * Runs a program to its end with its standard streams on files in a scratch folder. What the child
 * needs is prepared before fork; the parent waits, turns the wait status into one number and reads
 * the outputs back before the folder goes. With files instead of pipes, the program cannot block
 * on a full pipe while the parent waits.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace support {
namespace {

// Where execve finds name: as given with a '/', else the first executable
// on PATH. Looked up before fork, so that the child only opens, duplicates
// and executes.
std::string resolve(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    // An empty entry means the current folder. The <= lets a trailing ':' count as one: "/bin:"
    // gives "/bin", then ".".
    for (std::size_t from = 0; from <= dirs.size();) {
        const std::size_t to = std::min(dirs.find(':', from), dirs.size());
        const std::string dir = to > from ? dirs.substr(from, to - from) : ".";
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        from = to + 1;
    }
    return name;
}

// Inherited entries named in changes are dropped first, so a bare "NAME" unsets and "NAME=VALUE"
// does not leave two entries.
std::vector<std::string> environment(const std::vector<std::string>& changes) {
    auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool changed = false;
        for (const std::string& c : changes) changed = changed || nameOf(c) == nameOf(entry);
        if (!changed) out.push_back(entry);
    }
    for (const std::string& c : changes)
        if (c.find('=') != std::string::npos) out.push_back(c);
    return out;
}

// The pointers lead into strings, which must stay unchanged until execve; the closing null ends
// the list for it.
std::vector<char*> pointers(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

ScratchDir::ScratchDir(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("gobbla-" + tag + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X's in pattern itself.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
}

ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramIo& io) {
    ProgramRun run;
    if (argv.empty()) return run;
    const ScratchDir dir("run");
    const std::string in = dir.file("in"), out = io.quiet ? "/dev/null" : dir.file("out"),
                      err = io.quiet ? "/dev/null" : dir.file("err");
    dir.write("in", io.input);
    const std::string path = resolve(argv[0]);
    const std::vector<std::string> env = environment(io.env);
    std::vector<char*> args = pointers(argv), envp = pointers(env);
    const rlimit most{io.maxOutputBytes, io.maxOutputBytes};

    const pid_t pid = fork();
    if (pid == 0) {
        const int i = open(in.c_str(), O_RDONLY);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (i < 0 || o < 0 || e < 0) _exit(127);
        // The limit outlasts execve and holds for each file separately, not for both outputs
        // together.
        if (io.maxOutputBytes != 0) setrlimit(RLIMIT_FSIZE, &most);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        execve(path.c_str(), args.data(), envp.data());
        // Reached only if execve failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    int status = 0;
    // A failed fork gives -1, which waitpid would take as any child; status then stays -1.
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run.status = 128 + WTERMSIG(status);
    }
    if (!io.quiet) {
        run.out = readFile(out);
        run.err = readFile(err);
    }
    return run;
}

}  // namespace support
