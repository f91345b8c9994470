// How readKeyScriptFile opens a key script's file: each system's calls
// (key_script_open_posix.cpp, key_script_open_windows.cpp).
#pragma once

#include <string>

namespace host::script {

// Called by readKeyScriptFile; opens the file at path for reading. Returns
// its descriptor, or -1 with why set to the reason (the system's words, as
// strerror gives them).
int openKeyScript(const std::string& path, std::string& why);

}  // namespace host::script
