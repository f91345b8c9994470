#include <cstring>

#include "host/script/standard_streams.h"
#include "host/script/standard_streams_windows.h"

// After the standard headers: <windows.h> defines macros freely.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace host::script {

namespace {

// What the system says of the file a handle is open on: its volume's serial
// number (0 where the system cannot tell: Wine's handles for the
// descriptors a Unix parent left), its index there, and its times.
struct Identity {
    FILE_ID_INFO id{};
    FILE_BASIC_INFO times{};
};

bool identify(HANDLE h, Identity& i) {
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetFileType(h) == FILE_TYPE_DISK &&
           ::GetFileInformationByHandleEx(h, FileIdInfo, &i.id, sizeof i.id) &&
           ::GetFileInformationByHandleEx(h, FileBasicInfo, &i.times, sizeof i.times);
}

}  // namespace

bool sameFile(void* a, void* b) {
    Identity one, other;
    if (!identify(a, one) || !identify(b, other)) return false;
    if (std::memcmp(&one.id.FileId, &other.id.FileId, sizeof one.id.FileId) != 0) return false;
    if (one.id.VolumeSerialNumber != 0 && other.id.VolumeSerialNumber != 0)
        return one.id.VolumeSerialNumber == other.id.VolumeSerialNumber;
    // A volume unknown: the same index and the same times to the 100 ns
    // are one file, not two on different volumes.
    return one.times.LastWriteTime.QuadPart == other.times.LastWriteTime.QuadPart &&
           one.times.ChangeTime.QuadPart == other.times.ChangeTime.QuadPart &&
           one.times.CreationTime.QuadPart == other.times.CreationTime.QuadPart;
}

int standardStreamOn(void* file, unsigned streams) {
    const DWORD handles[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int s = 0; s < 3; ++s)
        if ((streams & (1u << s)) != 0 && sameFile(file, ::GetStdHandle(handles[s]))) return s;
    return -1;
}

// The C runtime opens its own standard streams whatever the parent left.
unsigned keepStandardDescriptors() { return 0; }

}  // namespace host::script
