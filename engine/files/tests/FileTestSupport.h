// Helpers for the file-system tests: a receiver that collects what it is given (optionally consuming
// less, or skipping), an in-memory file source that records the reads asked of it, and file writing.
#pragma once

#include "engine/files/MSFileSource.h"

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace qel::filetest {

// Random-looking but reproducible bytes.
inline std::string PatternBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1664525u + 1013904223u;
        bytes[i] = char(x >> 24);
    }
    return bytes;
}

class CollectingReceiver : public FileReceiver {
public:
    struct Piece {
        uint32_t offset;
        uint32_t length;
    };

    uint32_t ReceiveData(FileRequest* request, const uint8_t* data, uint32_t length, uint32_t offset,
                         uint8_t* keepInPlace) override {
        threads.push_back(std::this_thread::get_id());
        pieces.push_back({offset, length});
        uint32_t take = length;
        if (consumeAtMost != 0 && take > consumeAtMost) {
            take = consumeAtMost;
        }
        if (bytes.size() < size_t(offset) + take) {
            bytes.resize(size_t(offset) + take);
        }
        memcpy(bytes.data() + offset, data, take);
        if (onData) {
            onData(request);
        }
        if (skipAfterFirst != 0 && pieces.size() == 1) {
            return take + skipAfterFirst;
        }
        (void)keepInPlace;
        return take;
    }
    void OnSize(FileRequest*, uint32_t total) override {
        ++sizeCalls;
        announced = total;
    }
    void OnCancelled(FileRequest*) override {
        ++cancelled;
        threads.push_back(std::this_thread::get_id());
        if (onEnd) {
            onEnd();
        }
    }
    void OnComplete(FileRequest*) override {
        ++completed;
        threads.push_back(std::this_thread::get_id());
        if (onEnd) {
            onEnd();
        }
    }

    std::string bytes;
    std::vector<Piece> pieces;
    std::vector<std::thread::id> threads;
    uint32_t consumeAtMost = 0;  // 0: everything
    uint32_t skipAfterFirst = 0; // extra bytes asked to skip after the first piece
    uint32_t announced = 0;
    int sizeCalls = 0;
    int completed = 0;
    int cancelled = 0;
    std::function<void(FileRequest*)> onData;
    std::function<void()> onEnd;
};

// Files in memory. Reads complete at once unless pendingPolls makes PollRead answer "still reading"
// that many times first.
class MemorySource : public MSFileSource {
public:
    struct Read {
        std::string path;
        uint32_t offset;
        uint32_t size;
    };

    NativeFileHandle Open(const char* path) override {
        auto found = files.find(path);
        if (found == files.end()) {
            return nullptr;
        }
        ++opens;
        handles.push_back(path);
        return reinterpret_cast<NativeFileHandle>(handles.size());
    }
    void Close(NativeFileHandle) override { ++closes; }
    bool BeginRead(NativeFileHandle handle, uint32_t offset, uint32_t size, uint8_t* destination,
                   const char* path) override {
        const std::string& content = files[handles[reinterpret_cast<size_t>(handle) - 1]];
        reads.push_back({path, offset, size});
        m_lastRead = offset < content.size() ? uint32_t(std::min<size_t>(size, content.size() - offset)) : 0;
        memcpy(destination, content.data() + std::min<size_t>(offset, content.size()), m_lastRead);
        m_pollsLeft = pendingPolls;
        return true;
    }
    int PollRead(NativeFileHandle, uint32_t* bytesRead, const char*) override {
        if (m_pollsLeft > 0) {
            --m_pollsLeft;
            return FilePoll_Reading;
        }
        *bytesRead = m_lastRead;
        return FilePoll_Done;
    }
    uint32_t GetSize(NativeFileHandle handle, const char*) override {
        return uint32_t(files[handles[reinterpret_cast<size_t>(handle) - 1]].size());
    }
    uint64_t GetFileTimeByPath(const char*) override { return 0; }
    void SetEventManager(FileEventManager*) override {}

    std::map<std::string, std::string> files;
    std::vector<std::string> handles;
    std::vector<Read> reads;
    int opens = 0;
    int closes = 0;
    int pendingPolls = 0;

private:
    uint32_t m_lastRead = 0;
    int m_pollsLeft = 0;
};

} // namespace qel::filetest
