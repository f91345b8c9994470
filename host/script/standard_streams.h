// The standard streams, on every system: a program keeps their numbers for
// them before it opens a file of its own, and their names for a message.
// (Which file each stream is: standard_streams_posix.h,
// standard_streams_windows.h.)
#pragma once

namespace host::script {

// Called by a program's main before it opens any file;
// opens the null device on whichever of the descriptors 0, 1 and 2 is
// closed, so that no file opened later takes a standard stream's number
// (and with it what the program says there). Returns a bit for each that
// was closed: 1 standard input, 2 output, 4 error. Windows' C runtime keeps
// its own: nothing to do there.
unsigned keepStandardDescriptors();

// The standard streams' names for a message, by number.
inline constexpr const char* kStandardStreams[] = {"standard input", "standard output", "standard error"};

}  // namespace host::script
