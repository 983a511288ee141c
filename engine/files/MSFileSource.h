// A source of native files for the native file system: opens, sizes and reads files by resolved path.
// Handles are opaque (null = none). BeginRead starts one asynchronous read; PollRead reports its end.
// Failures of reads and size queries go to the fatal path with the native file system's messages.
// Called on the request thread, or on the main thread under the threaded file system's lock.
#pragma once

#include "engine/files/FileSystem.h"

namespace qel {

using NativeFileHandle = void*;

// Answers of PollRead.
enum FilePollResult : int {
    FilePoll_Reading = 0,
    FilePoll_Done = 1,
    FilePoll_Restart = 2,
    FilePoll_Failed = 3, // the read failed (already reported); the request cannot go on
};

class MSFileSource {
public:
    virtual NativeFileHandle Open(const char* path) = 0;
    virtual void Close(NativeFileHandle handle) = 0;
    virtual bool BeginRead(NativeFileHandle handle, uint32_t offset, uint32_t size, uint8_t* destination,
                           const char* path) = 0;
    virtual int PollRead(NativeFileHandle handle, uint32_t* bytesRead, const char* path) = 0;
    // Open, GetSize, Close; 0 when the file cannot be opened.
    virtual uint32_t GetSizeByPath(const char* path);
    virtual uint32_t GetSize(NativeFileHandle handle, const char* path) = 0;
    virtual uint64_t GetFileTimeByPath(const char* path) = 0;
    // GetSizeByPath is not 0 (an empty file counts as missing).
    virtual bool Exists(const char* path);
    virtual void SetEventManager(FileEventManager* manager) = 0;
    virtual ~MSFileSource() = default;
};

} // namespace qel
