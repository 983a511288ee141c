// The engine's file-system interface: file systems, opened files, read requests, receivers and the events
// that wake a request thread.
//
// Every file access goes through a stack of FileSystem layers. Reading is asynchronous: RequestRead makes
// a request (not yet submitted) that holds two references, the caller's and the file system's own; the
// caller submits it, waits for it or polls its state, and releases its reference. Exactly one of
// OnComplete and OnCancelled ends a submitted request. Requests are pool records owned by the file system
// that made them. Receivers run on the request thread (receivers of the layers below the threaded file
// system) or on the main thread during the threaded file system's Update (receivers of game callers).
// Absent files answer null, false or 0; data that breaks a format goes to qel::ReportFatalError.
#pragma once

#include <cstdint>

namespace qel {

class FileReceiver;
class FileRequest;
class FileEventManager;
struct JobDesc;

// A path, or a pointer to a ravor location record where an operation says that one may stand instead.
using FilePath = const char*;

// Modes entered with PushMode; each is a nesting counter in the layers that care.
enum FileSystemMode : uint32_t {
    FileSystemMode_Hold = 0,       // the native file system files new priority 1-3 requests as low
    FileSystemMode_Suspend = 1,    // Suspend / Resume / IsSuspended
    FileSystemMode_LooseFiles = 2, // ravor archives pass their lookups to the layer below
};

// Request states.
enum FileRequestState : uint32_t {
    FileRequestState_Idle = 0,
    FileRequestState_Queued = 1,
    FileRequestState_Reading = 2,
    FileRequestState_Complete = 3,
    FileRequestState_Cancelled = 4,
};

// Request priorities (3 bits).
enum FilePriority : uint32_t {
    FilePriority_Urgent = 0,
    FilePriority_High = 1,
    FilePriority_Normal = 2,
    FilePriority_Low = 3,
};

// A file opened for repeated reads; keeps its handle (or archive entry) until destroyed.
class File {
public:
    // Reads from the opened file; the path is ignored by files that already hold a handle.
    virtual FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) = 0;
    virtual uint32_t GetSize() = 0;
    virtual ~File() = default;
};

class FileSystem {
public:
    virtual FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) = 0;
    virtual File* OpenFile(const char* path) = 0;
    virtual bool FileExists(FilePath path) = 0;
    virtual uint32_t GetFileSize(const char* path) = 0;
    virtual uint64_t GetFileTime(const char* path) = 0;
    virtual FileSystem* GetOwningFileSystem(const char* path) = 0;
    virtual void SetSpecMask(const uint64_t* mask) = 0;
    virtual uint64_t* GetSpecMask(uint64_t* out) = 0;
    virtual void SetEventManager(FileEventManager* manager) = 0;
    virtual int IsBusy() = 0;
    virtual int HasForegroundWork() = 0;
    virtual void Update() = 0;
    virtual void WaitIdle() = 0;
    // Runs Update until the request has ended; answers its final state.
    virtual uint32_t Wait(FileRequest* request) = 0;
    virtual void NextGeneration() = 0;
    virtual void Suspend() = 0;
    virtual bool Resume() = 0;
    virtual bool IsSuspended() = 0;
    virtual const uint8_t* GetBufferedData(FileRequest* request, uint32_t* outLength) = 0;
    virtual void PushMode(uint32_t mode, uint32_t argument) = 0;
    virtual void PopMode(uint32_t mode) = 0;
    virtual bool IsModeActive(uint32_t mode) = 0;
    virtual uint64_t GetPendingBytes() = 0;
    // Translates a path to the operating-system path (native file system only; others answer null).
    virtual void* ResolveNativePath(const char* path, char* out, uint32_t outSize) = 0;
    virtual ~FileSystem() = default;
};

class FileRequest {
public:
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual void Reserved2() {}
    // Bytes to read; 0 means up to the end of the file.
    virtual void SetSize(uint32_t bytes) = 0;
    // Largest single disk read; 0 restores the default of 1 MiB.
    virtual void SetChunkSize(uint32_t bytes) = 0;
    virtual void MarkBackground() = 0;
    virtual bool IsBackground() = 0;
    virtual uint32_t GetState() = 0;
    virtual void Submit(uint32_t priority) = 0;
    virtual void Cancel() = 0;
    virtual uint32_t Reserved10() { return 0; }
    FileSystem* GetFileSystem() const { return m_fileSystem; }
    void SetFileSystem(FileSystem* fileSystem) { m_fileSystem = fileSystem; }
    virtual ~FileRequest() = default;

protected:
    FileSystem* m_fileSystem = nullptr;
};

class FileReceiver {
public:
    // Returns the bytes consumed: fewer leaves the rest to be offered again (offset advanced), more asks
    // the reader to skip that many following bytes. Setting *keepInPlace asks the native file system not
    // to move the unconsumed rest inside its buffer.
    virtual uint32_t ReceiveData(FileRequest* request, const uint8_t* data, uint32_t length, uint32_t offset,
                                 uint8_t* keepInPlace) = 0;
    // Once, before the first ReceiveData, with the number of bytes the request will deliver.
    virtual void OnSize(FileRequest*, uint32_t) {}
    virtual void OnCancelled(FileRequest*) {}
    virtual void OnComplete(FileRequest*) {}
    virtual ~FileReceiver() = default;
};

class FileEvent {
public:
    virtual void Signal() = 0;
    // Appends this event to the descriptor as its next 64-bit parameter, so that the job can signal it
    // when its work is done (the job function reads it back as a FileEvent* and calls Signal).
    virtual void AddToJob(JobDesc* descriptor) = 0;
    virtual void Destroy() = 0;
    virtual ~FileEvent() = default;
};

class FileEventManager {
public:
    virtual ~FileEventManager() = default;
    // Null when the manager is full.
    virtual FileEvent* CreateEvent() = 0;
    // Blocks until a registered event fires; answers it (and resets it).
    virtual FileEvent* WaitAny() = 0;
};

} // namespace qel
