// The threaded file system: moves all disk work off the main thread. A request thread of its own runs
// the chain below (its Update) whenever one of its events fires; what arrives is copied into a 40 MiB
// staging buffer, and the main thread hands the buffered data to the callers' receivers in Update (once
// per frame, or from Wait), so callers' receivers run on the main thread only and need no locks.
//
// One recursive lock (Lock/Unlock) guards every field; the request thread holds it while the chain below
// runs, so the receivers of the layers below run under it too. Other code takes it while it changes the
// layers below (opening archives, changing lists). Requests come from a pool of 750; callers stay below
// that. A request whose inner read failed ends cancelled, never complete.
//
// Wait ends once the request's receiver was told OnComplete or OnCancelled (a read refused or failed
// below ends cancelled) and answers that final state; a request never submitted is answered at once, and a
// wait from inside a delivery (nested) for a request that is not urgent, which nothing would ever serve,
// is refused through the fatal path and answers the request's current state. WaitIdle ends when no
// request is active here or busy below.
#pragma once

#include "engine/files/FileSystem.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qel {

class ThreadedFileSystem : public FileSystem {
public:
    static constexpr uint32_t StagingSize = 41943040;
    static constexpr uint32_t PoolSize = 750;
    static constexpr uint32_t ActiveCapacity = 2 * PoolSize;
    static constexpr uint32_t InterruptBufferSize = 32768;
    static constexpr uint32_t PathSize = 256;

    class Request : public FileRequest {
    public:
        void AddRef() override;
        void Release() override;
        void Reserved2() override { inner->Reserved2(); }
        void SetSize(uint32_t bytes) override { inner->SetSize(bytes); }
        void SetChunkSize(uint32_t bytes) override { inner->SetChunkSize(bytes); }
        void MarkBackground() override { inner->MarkBackground(); }
        bool IsBackground() override { return inner->IsBackground(); }
        uint32_t GetState() override { return state; }
        void Submit(uint32_t priority) override;
        void Cancel() override;
        uint32_t Reserved10() override { return inner->Reserved10(); }

        ThreadedFileSystem* owner = nullptr;
        FileRequest* inner = nullptr;
        FileReceiver* receiver = nullptr;
        Request* next = nullptr;
        uint32_t refCount = 0;
        uint32_t state = FileRequestState_Idle;
        uint32_t priority = FilePriority_Low;
        bool sizeAnnounced = false;
        bool innerDone = false;
        bool innerCancelled = false;
        bool inActive = false;
        bool ended = false; // its receiver got OnComplete or OnCancelled
        const uint8_t* bufData = nullptr;
        uint32_t bufLength = 0;
        uint32_t totalSize = 0;
        uint32_t bufOffset = 0;
        uint32_t skip = 0;
    };

    // The receiver of every inner request; runs on the request thread.
    class Receiver : public FileReceiver {
    public:
        explicit Receiver(ThreadedFileSystem* owner) : m_owner(owner) {}
        uint32_t ReceiveData(FileRequest* inner, const uint8_t* data, uint32_t length, uint32_t offset,
                             uint8_t* keepInPlace) override;
        void OnSize(FileRequest* inner, uint32_t size) override;
        void OnCancelled(FileRequest* inner) override;
        void OnComplete(FileRequest* inner) override;

    private:
        ThreadedFileSystem* m_owner;
    };

    class File : public qel::File {
    public:
        FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) override;
        uint32_t GetSize() override;
        ~File() override;

        ThreadedFileSystem* owner = nullptr;
        qel::File* inner = nullptr;
        char path[PathSize] = {};
    };

    explicit ThreadedFileSystem(FileSystem* next);
    ~ThreadedFileSystem() override;
    ThreadedFileSystem(const ThreadedFileSystem&) = delete;
    ThreadedFileSystem& operator=(const ThreadedFileSystem&) = delete;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;

    FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) override;
    qel::File* OpenFile(const char* path) override;
    bool FileExists(FilePath path) override;
    uint32_t GetFileSize(const char* path) override;
    uint64_t GetFileTime(const char* path) override;
    FileSystem* GetOwningFileSystem(const char* path) override;
    void SetSpecMask(const uint64_t* mask) override;
    uint64_t* GetSpecMask(uint64_t* out) override;
    void SetEventManager(FileEventManager*) override {}
    int IsBusy() override;
    int HasForegroundWork() override;
    void Update() override;
    void WaitIdle() override;
    uint32_t Wait(FileRequest* request) override;
    void NextGeneration() override;
    void Suspend() override;
    bool Resume() override;
    bool IsSuspended() override;
    const uint8_t* GetBufferedData(FileRequest* request, uint32_t* outLength) override;
    void PushMode(uint32_t mode, uint32_t argument) override;
    void PopMode(uint32_t mode) override;
    bool IsModeActive(uint32_t mode) override;
    uint64_t GetPendingBytes() override;
    void* ResolveNativePath(const char* path, char* out, uint32_t outSize) override;

    FileSystem* GetNext() const { return m_next; }
    uint32_t GetFreeCount() const { return m_freeCount; }
    // Bytes of staging in use (for tests and diagnostics; read under the lock).
    uint32_t GetStagingUsed() const { return m_used; }

    // The threaded file system of the running program (the last one made and not yet destroyed), or null.
    static ThreadedFileSystem* GetActive();

protected:
    // Wakes waiters in Wait and WaitIdle: the request thread made progress.
    void NotifyProgress();
    // The progress count now; WaitForProgress waits (at most the given milliseconds) until it moves on.
    uint64_t ProgressMark();
    void WaitForProgress(uint64_t mark, uint32_t milliseconds);
    // Leaves the lock completely and answers how often it was entered; Reenter takes it that often again.
    virtual uint32_t LeaveAll() = 0;
    virtual void Reenter(uint32_t count) = 0;

    FileSystem* m_next;
    uint8_t* m_staging = nullptr;
    uint32_t m_used = 0;
    FileEventManager* m_eventManager = nullptr;
    FileEvent* m_quitEvent = nullptr;
    FileEvent* m_workEvent = nullptr;

private:
    Request* FindPending(FileRequest* inner);
    void AddActive(Request* request);
    void UnlinkPending(Request* request);
    void ReleaseRecord(Request* request);

    Request* m_requests = nullptr;
    Request* m_active[ActiveCapacity] = {};
    uint32_t m_activeCount = 0;
    Request* m_freeList = nullptr;
    Request* m_pending = nullptr;
    uint32_t m_freeCount = PoolSize;
    Receiver m_receiver;
    std::atomic<uint32_t> m_updateDepth{0};
    Request* m_waitedRequest = nullptr;
    uint32_t m_interruptSize = 0;
    uint32_t m_interruptOffset = 0;
    uint8_t* m_interruptBuffer = nullptr;
    std::mutex m_progressMutex;
    std::condition_variable m_progress;
    uint64_t m_progressCount = 0;
};

} // namespace qel
