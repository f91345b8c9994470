// Key scripts read from a file or a descriptor, as gobbla-headless --keys
// and gobbla --replay both read them, with the same messages.
#pragma once

#include <string>

#include "host/script/key_script.h"

namespace host::script {

// Reads the whole script from the open descriptor fd; name says in messages where it comes from ("'game.keys'", "on
// standard input"). Returns an empty string, or the message:
// "cannot read the key script NAME: why" (the system's words),
// "the key script NAME, line N: why" (the reader's). warning: set when the
// last line was cut short and left out, else emptied.
std::string readKeyScript(int fd, const std::string& name, KeyScript& script, std::string& warning);

// Opens the file at path and reads it as readKeyScript does, the file named
// in messages as path shown printable.
std::string readKeyScriptFile(const std::string& path, KeyScript& script, std::string& warning);

}  // namespace host::script
