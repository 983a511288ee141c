// The native file system: the bottom of the file-system chain, reading files of the operating system.
//
// Paths resolve against named sources (a root folder each): "\\name\rest" names a source, a path with a
// colon or a leading slash is absolute, any other path is taken relative to the default source's root.
// Requests wait in one priority queue; the request at the front is read in sector-aligned pieces into a
// fixed 8 MiB buffer (the upper half for urgent requests, which may park the request in progress) and
// handed to its receiver. The disk reads themselves run on each source's helper thread.
//
// Threads: no lock of its own. Process, Insert, Suspend and Resume run on the threaded file system's
// request thread or on the main thread under that file system's lock; before it exists only the main
// thread calls them (Wait and WaitIdle then drive the reading). Receivers are called from Update.
// Failures: the fatal messages "Can't open file %s\n", "Failed to open %s\n", "Disc error while reading
// file %s\n" and "Disc error while reading file attributes of %s\n"; a request whose file cannot be
// opened or read ends cancelled.
#pragma once

#include "engine/files/FileSystem.h"
#include "engine/files/MSFileSource.h"

#include <memory>
#include <string>
#include <vector>

namespace qel {

class MSFileSystem : public FileSystem {
public:
    static constexpr uint32_t PoolSize = 750;
    static constexpr uint32_t BufferSize = 0x802000;
    static constexpr uint32_t UrgentHalfOffset = 4198400;
    static constexpr uint32_t SectorSize = 2048;
    static constexpr uint32_t DefaultChunkSize = 1048576;
    static constexpr uint32_t ReadAheadWindow = 2097152;
    static constexpr uint32_t ReadAheadLimit = ReadAheadWindow + SectorSize;
    static constexpr uint32_t SkipThreshold = 262144;
    static constexpr uint32_t PathSize = 256;
    static constexpr uint32_t UnsubmittedKey = 0x60000000u;
    static constexpr uint32_t MaxGeneration = 0x1FFFFFFEu;

    // Request flag bits.
    static constexpr uint8_t Flag_InUse = 1u << 0;
    static constexpr uint8_t Flag_OwnHandle = 1u << 1;
    static constexpr uint8_t Flag_Cancelled = 1u << 2;
    static constexpr uint8_t Flag_Background = 1u << 4;

    // Request phases.
    enum Phase : uint32_t {
        Phase_Open = 0,
        Phase_Read = 1,
        Phase_Wait = 2,
        Phase_Deliver = 3,
        Phase_Parked = 4,
        Phase_Finish = 5,
        Phase_Finished = 6,
    };

    class File;

    class Request : public FileRequest {
    public:
        void AddRef() override { ++refCount; }
        void Release() override;
        void SetSize(uint32_t bytes) override { size = bytes; }
        void SetChunkSize(uint32_t bytes) override { chunkSize = bytes == 0 ? DefaultChunkSize : bytes; }
        void MarkBackground() override { flags |= Flag_Background; }
        bool IsBackground() override { return (flags & Flag_Background) != 0; }
        uint32_t GetState() override { return state; }
        void Submit(uint32_t priority) override;
        void Cancel() override;

        uint32_t Priority() const { return key >> 29; }

        MSFileSystem* owner = nullptr;
        MSFileSource* source = nullptr;
        NativeFileHandle handle = nullptr;
        uint32_t skip = 0;
        char path[PathSize] = {};
        uint32_t key = UnsubmittedKey;
        uint8_t flags = 0;
        File* file = nullptr;
        FileReceiver* receiver = nullptr;
        uint32_t state = FileRequestState_Idle;
        uint32_t refCount = 0;
        uint32_t chunkSize = DefaultChunkSize;
        uint32_t readCount = 0;
        uint32_t delivered = 0;
        uint32_t phase = Phase_Open;
        uint32_t startOffset = 0;
        uint32_t size = 0;
        Request* next = nullptr;
        bool queued = false; // submitted and not yet finished
    };

    class File : public qel::File {
    public:
        FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) override;
        uint32_t GetSize() override;
        ~File() override;

        MSFileSystem* owner = nullptr;
        MSFileSource* source = nullptr;
        NativeFileHandle handle = nullptr;
        char path[PathSize] = {};
        File* previous = nullptr;
        File* next = nullptr;
    };

    MSFileSystem();
    ~MSFileSystem() override;
    MSFileSystem(const MSFileSystem&) = delete;
    MSFileSystem& operator=(const MSFileSystem&) = delete;

    // Adds a disk source; a root that is not empty and does not end in a separator gets a backslash.
    void AddSource(const char* name, const char* root);
    // Adds a source of the caller's making; the file system owns and destroys it.
    void AddSource(const char* name, const char* root, MSFileSource* source);
    // The first source with this name (ignoring case) becomes the default; false when there is none.
    bool SelectDefaultSource(const char* name);
    // Writes the resolved path (at most 255 characters; empty when longer) and answers its source, or
    // null when there is no source to resolve against.
    MSFileSource* ResolvePath(const char* path, char* out);

    FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) override;
    qel::File* OpenFile(const char* path) override;
    bool FileExists(FilePath path) override;
    uint32_t GetFileSize(const char* path) override;
    uint64_t GetFileTime(const char* path) override;
    FileSystem* GetOwningFileSystem(const char*) override { return this; }
    void SetSpecMask(const uint64_t*) override {}
    uint64_t* GetSpecMask(uint64_t* out) override;
    void SetEventManager(FileEventManager* manager) override;
    int IsBusy() override { return m_queueHead != nullptr ? 1 : 0; }
    int HasForegroundWork() override;
    void Update() override { Process(); }
    void WaitIdle() override;
    uint32_t Wait(FileRequest* request) override;
    void NextGeneration() override;
    void Suspend() override;
    bool Resume() override;
    bool IsSuspended() override { return m_suspendCount > 0; }
    const uint8_t* GetBufferedData(FileRequest* request, uint32_t* outLength) override;
    void PushMode(uint32_t mode, uint32_t argument) override;
    void PopMode(uint32_t mode) override;
    bool IsModeActive(uint32_t mode) override;
    uint64_t GetPendingBytes() override;
    void* ResolveNativePath(const char* path, char* out, uint32_t outSize) override;

    // Reads a text file through the source rules, each line followed by "\r\n"; the caller frees the
    // result with delete[]. An empty string when the file cannot be opened.
    char* ReadNativeTextFile(const char* path);

    uint32_t GetFreeCount() const { return m_freeCount; }
    uint32_t GetQueuedCount() const { return m_queuedCount; }
    uint32_t GetGeneration() const { return m_generation; }

private:
    struct SourceRecord {
        std::string name;
        std::unique_ptr<MSFileSource> source;
        std::string root;
    };
    struct SavedReadState {
        uint32_t buffered = 0;
        uint32_t lead = 0;
        uint32_t readPos = 0;
        uint32_t filePos = 0;
        uint32_t phase = 0;
    };

    Request* MakeRequest(FileReceiver* receiver, const char* path, uint32_t offset, File* file);
    void Insert(Request* request, uint32_t key);
    void Process();
    void Deliver(Request* request, bool compact);
    void Park(Request* request);
    void RemoveFromQueue(Request* request);
    void SignalWake();
    uint8_t* BufferHalf(const Request* request) const;
    void ReleaseRequest(Request* request);

    std::vector<SourceRecord> m_sources;
    SourceRecord* m_defaultSource = nullptr;
    uint32_t m_generation = 0;
    uint8_t* m_buffer = nullptr;
    uint32_t m_buffered = 0;
    uint32_t m_lead = 0;
    uint32_t m_readPos = 0;
    uint32_t m_filePos = 0;
    SavedReadState m_saved;
    Request* m_requests = nullptr;
    Request* m_queueHead = nullptr;
    Request* m_freeList = nullptr;
    uint32_t m_queuedCount = 0;
    uint32_t m_freeCount = PoolSize;
    FileEvent* m_wakeEvent = nullptr;
    File* m_openFiles = nullptr;
    int32_t m_suspendCount = 0;
    int32_t m_holdCount = 0;
};

} // namespace qel
