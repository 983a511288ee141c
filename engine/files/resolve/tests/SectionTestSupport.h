// Helpers for the section tests: a section class that keeps its objects in memory and counts the calls made
// to it, an in-memory file system that serves ravor location-record reads in pieces of a chosen size on
// Update, and a recording owner of a section loader.
#pragma once

#include "engine/files/FileSystemLayer.h"
#include "engine/files/RavorFormat.h"
#include "engine/files/resolve/IRavorSectionLoadListener.h"
#include "engine/files/resolve/ResolveSection.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace qel::sectiontest {

class MemorySection : public ResolveSection {
public:
    struct Object {
        std::vector<uint8_t> storage;
        uint32_t refs = 0;
        uint16_t tag = 0;
        int dataComplete = 0;
        int resolved = 0;
    };

    int32_t Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) override {
        ++creates;
        if (failCreation) {
            return -1;
        }
        Object& object = objects[id];
        *existed = object.refs != 0;
        if (!*existed) {
            object.storage.assign(size, 0);
            object.tag = tag;
        }
        ++object.refs;
        return id;
    }
    void Release(int32_t id) override {
        ++releases;
        Drop(id);
    }
    void Discard(int32_t id) override {
        ++discards;
        Drop(id);
    }
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override {
        Object& object = objects.at(id);
        EXPECT_LE(size_t(offset) + length, object.storage.size());
        memcpy(object.storage.data() + offset, source, length);
        return length;
    }
    void DataComplete(int32_t id, const SectionDescriptor&) override { ++objects.at(id).dataComplete; }
    void Resolve(int32_t id, const SectionDescriptor&) override { ++objects.at(id).resolved; }
    void* GetObject(int32_t id) override {
        auto it = objects.find(id);
        return it == objects.end() || it->second.storage.empty() ? nullptr : it->second.storage.data();
    }
    uint32_t GetSize(int32_t id) override {
        auto it = objects.find(id);
        return it == objects.end() ? 0 : uint32_t(it->second.storage.size());
    }
    uint32_t GetRefCount(int32_t id) override { return GetRefCountIfPresent(id); }
    uint32_t GetRefCountIfPresent(int32_t id) override {
        auto it = objects.find(id);
        return it == objects.end() ? 0 : it->second.refs;
    }
    int32_t FindId(int32_t id) override { return objects.count(id) != 0 ? id : -1; }

    std::string Bytes(int32_t id) const {
        const Object& object = objects.at(id);
        return std::string(object.storage.begin(), object.storage.end());
    }

    std::map<int32_t, Object> objects;
    int creates = 0;
    int releases = 0;
    int discards = 0;
    bool failCreation = false;

private:
    void Drop(int32_t id) {
        auto it = objects.find(id);
        ASSERT_NE(it, objects.end());
        if (--it->second.refs == 0) {
            objects.erase(it);
        }
    }
};

// Serves reads of ravor location records from in-memory parts, `pieceSize` bytes per request and Update.
class PieceFileSystem : public FileSystemLayer {
public:
    struct Read {
        RavorLocationRecord record;
        uint32_t priority = 0;
    };

    class Request : public FileRequest {
    public:
        void AddRef() override { ++refs; }
        void Release() override { --refs; }
        void SetSize(uint32_t) override {}
        void SetChunkSize(uint32_t) override {}
        void MarkBackground() override {}
        bool IsBackground() override { return false; }
        uint32_t GetState() override { return state; }
        void Submit(uint32_t priority) override {
            state = FileRequestState_Queued;
            owner->reads[index].priority = priority;
        }
        void Cancel() override { cancelRequested = true; }

        PieceFileSystem* owner = nullptr;
        FileReceiver* receiver = nullptr;
        std::string bytes;
        size_t delivered = 0;
        size_t index = 0;
        int refs = 2;
        uint32_t state = FileRequestState_Idle;
        bool cancelRequested = false;
        bool ended = false;
    };

    PieceFileSystem() : FileSystemLayer(nullptr) {}
    ~PieceFileSystem() override {
        for (Request* request : requests) {
            delete request;
        }
    }

    FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t) override {
        EXPECT_TRUE(IsRavorLocationRecord(path));
        RavorLocationRecord record;
        memcpy(&record, path, sizeof(record));
        auto part = parts.find(RavorLocationPart(record.location));
        if (part == parts.end()) {
            return nullptr;
        }
        Request* request = new Request();
        request->owner = this;
        request->receiver = receiver;
        request->index = reads.size();
        request->bytes = part->second.substr(RavorLocationOffset(record.location), record.size);
        reads.push_back({record, 0});
        requests.push_back(request);
        return request;
    }
    int IsBusy() override { return Pending() ? 1 : 0; }
    int HasForegroundWork() override { return IsBusy(); }
    bool IsModeActive(uint32_t) override { return false; }
    void Update() override {
        for (size_t i = 0; i < requests.size(); ++i) {
            Request* r = requests[i];
            if (r->ended || r->state == FileRequestState_Idle) {
                continue;
            }
            if (r->cancelRequested) {
                r->ended = true;
                r->state = FileRequestState_Cancelled;
                r->receiver->OnCancelled(r);
                r->Release();
                continue;
            }
            if (r->state == FileRequestState_Queued) {
                r->state = FileRequestState_Reading;
                r->receiver->OnSize(r, uint32_t(r->bytes.size()));
            }
            if (r->delivered < r->bytes.size()) {
                const size_t n = std::min(pieceSize, r->bytes.size() - r->delivered);
                const uint32_t taken = r->receiver->ReceiveData(
                    r, reinterpret_cast<const uint8_t*>(r->bytes.data()) + r->delivered, uint32_t(n),
                    uint32_t(r->delivered), nullptr);
                r->delivered += std::max<size_t>(taken, 1);
            }
            if (r->delivered >= r->bytes.size() && !r->cancelRequested) {
                r->ended = true;
                r->state = FileRequestState_Complete;
                r->receiver->OnComplete(r);
                r->Release();
            }
        }
    }
    bool Pending() const {
        for (const Request* r : requests) {
            if (!r->ended && r->state != FileRequestState_Idle) {
                return true;
            }
        }
        return false;
    }

    std::map<uint32_t, std::string> parts;
    std::vector<Read> reads;
    std::vector<Request*> requests;
    size_t pieceSize = 1 << 20;
};

class RecordingOwner : public IRavorSectionBatchListener {
public:
    void OnSectionCreated(const SectionDescriptor&, const SectionLocator& locator, int32_t,
                          bool failed) override {
        (failed ? failedKeys : createdKeys).push_back(locator.key);
    }
    void OnSectionLoaded(uint32_t key) override { loadedKeys.push_back(key); }
    void OnSectionCancelled() override { ++cancelled; }
    const char* GetRequesterName() override { return "test.drm"; }
    void OnAllSectionsResolved() override { ++resolvedCalls; }

    std::vector<uint32_t> createdKeys;
    std::vector<uint32_t> failedKeys;
    std::vector<uint32_t> loadedKeys;
    int cancelled = 0;
    int resolvedCalls = 0;
};

} // namespace qel::sectiontest
