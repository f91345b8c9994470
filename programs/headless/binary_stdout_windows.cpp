// gobbla-headless.exe writes its records byte for byte as on every other
// platform: the standard output in binary mode, so no CR goes before a LF.
// Set during static initialisation, before the first record.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const int binaryStdout = _setmode(_fileno(stdout), _O_BINARY);

}  // namespace
