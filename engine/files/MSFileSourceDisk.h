// The disk source: regular files of the operating system, read by a helper thread
// ("MSFileSource Read Helper") one synchronous read at a time, so that the request thread only starts
// reads and polls them. Archive-style paths with backslashes are turned into slashes for the system.
// BeginRead must not be called again before PollRead has answered Done (or Failed) for the previous read.
// The helper thread starts on first use and is joined when the source is destroyed.
#pragma once

#include "engine/core/thread/Thread.h"
#include "engine/files/MSFileSource.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace qel {

class MSFileSourceDisk : public MSFileSource {
public:
    static constexpr int StatusPending = 997;

    MSFileSourceDisk() = default;
    ~MSFileSourceDisk() override;

    NativeFileHandle Open(const char* path) override;
    void Close(NativeFileHandle handle) override;
    bool BeginRead(NativeFileHandle handle, uint32_t offset, uint32_t size, uint8_t* destination,
                   const char* path) override;
    int PollRead(NativeFileHandle handle, uint32_t* bytesRead, const char* path) override;
    uint32_t GetSize(NativeFileHandle handle, const char* path) override;
    uint64_t GetFileTimeByPath(const char* path) override;
    void SetEventManager(FileEventManager* manager) override;

    // The completion event (null until an event manager was given).
    FileEvent* GetCompletionEvent() const { return m_completion; }

private:
    static uint32_t ReaderThreadBody(void* self);

    FileEvent* m_completion = nullptr;
    ThreadHandle m_thread = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_hasWork = false;
    bool m_quit = false;
    // The published read.
    int m_fd = -1;
    uint8_t* m_destination = nullptr;
    uint64_t m_offset = 0;
    uint32_t m_size = 0;
    uint32_t m_bytesRead = 0;
    std::atomic<int> m_status{0};
};

} // namespace qel
