// The standard streams' files, on a POSIX system. A file a program writes
// while it runs must be none of them: its bytes would be mixed with what
// the program reads or says there (standard error sent to the same file,
// say). Windows' counterpart: standard_streams_windows.h.
#pragma once

#include <sys/stat.h>

#include "host/script/standard_streams.h"

namespace host::script {

// Called by LineFile::open and the headless runner's cast file
// (programs/headless/cast_file_posix.cpp), and by whatever else compares
// two files it has asked about; returns whether a and b are one file.
bool sameFile(const struct stat& a, const struct stat& b);

// Called by LineFile::open and the headless runner's cast file before they
// write a file; returns the first of the standard streams in streams (a bit
// each: 1 input, 2 output, 4 error, as keepStandardDescriptors counts them)
// whose descriptor is open on the file that file describes, as 0, 1 or 2;
// -1 when none is.
int standardStreamOn(const struct stat& file, unsigned streams = 7);

}  // namespace host::script
