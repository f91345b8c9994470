// How readKeyScriptFile opens a key script's file and waits for its bytes:
// each system's calls (key_script_open_posix.cpp, key_script_open_windows.cpp).
#pragma once

#include <string>

namespace host::script {

struct KeyScriptFile {
    int fd = -1;
    // Not a regular file (a FIFO, a device): opened non-blocking, and each
    // wait for its next bytes is bounded.
    bool waitsBounded = false;
};

// Called by readKeyScriptFile; opens the file at path for reading. Returns
// it, or a descriptor of -1 with why set to the reason (the system's words,
// as strerror gives them).
KeyScriptFile openKeyScript(const std::string& path, std::string& why);

// Called by readKeyScriptFile before each read of a file that waitsBounded;
// returns an empty string once bytes (or the end) can be read, or why the
// file is given up: a writer that stays idle must not hold the program.
std::string awaitKeyScript(const KeyScriptFile& file);

}  // namespace host::script
