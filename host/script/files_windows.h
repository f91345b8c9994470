// A player's file by its name, on Windows: the name as the wide functions
// take it at any length, the names Windows keeps for its devices, and the
// system's reasons in the words the POSIX programs use, so that a message
// reads the same on every system. The recording (line_file_windows.cpp),
// the key scripts (key_script_open_windows.cpp) and the headless runner's
// cast (programs/headless/cast_file_windows.cpp) open their files so.
#pragma once

#include <string>

namespace host::script {

// Called by whatever opens a player's file on Windows before it names it to
// a wide function; returns path (UTF-8, the programs' code page) as an
// absolute path in UTF-16 with the "\\?\" prefix, which MAX_PATH does not
// bound (relative to the current folder, "." and ".." worked out, '/' as
// '\'). A path that already names the system's own name space ("\\?\",
// "\\.\") is kept as it is.
std::wstring systemPath(const std::string& path);

// Called by the same before they open path; returns the device whose name
// path's last component has (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9
// with any extension, in any case, and CONIN$, CONOUT$), upper-cased, or an
// empty string when it names none. Windows opens the device for such a
// name, wherever the folder.
std::string deviceNamed(const std::string& path);

// Called by the same for the reason a file of that device's name is
// refused: "it names the device NUL, not a file".
std::string deviceRefusal(const std::string& device);

// Called by the same with a GetLastError code; returns the reason as
// strerror gives it on a POSIX system where the two mean one thing ("No such
// file or directory", "Permission denied", "Is a directory", "No space left
// on device", ...), else the system's own words on one line.
std::string reasonFor(unsigned long error);

// Called by the same before opening path; returns whether it names a folder
// (what is opened there would be refused with "Permission denied").
bool isFolder(const std::wstring& systemPath);

}  // namespace host::script
