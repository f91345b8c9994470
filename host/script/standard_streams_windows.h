// The standard streams' files, on Windows: as on a POSIX system
// (standard_streams_posix.h), a file a program writes while it runs must be
// none of them. A file is known by its volume's serial number and its index
// on the volume (GetFileInformationByHandleEx, FileIdInfo), whatever name
// reached it.
#pragma once

namespace host::script {

// Called by LineFile::open and the headless runner's cast file
// (programs/headless/cast_file_windows.cpp) with two open handles (HANDLE);
// returns whether both are files on a disk and one file.
bool sameFile(void* a, void* b);

// Called by the same before they write a file; returns the first of the
// standard streams in streams (a bit each: 1 input, 2 output, 4 error)
// whose handle is the file the handle file is open on, as 0, 1 or 2; -1
// when none is.
int standardStreamOn(void* file, unsigned streams = 7);

}  // namespace host::script
