// Helpers for the section tests: a section class that keeps its objects in memory and counts the calls made
// to it, the request machinery of in-memory file systems and one that serves ravor location-record reads in
// pieces of a chosen size on Update, and a recording owner of a section loader.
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
#include <utility>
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

// The request machinery of the in-memory file systems below: requests stay queued until Update, which
// reports the size, hands the bytes to the receiver through Deliver (the derived class's pace) and ends each
// request with its completion or, once cancelled, its cancellation. Requests live as long as the file system.
class InMemoryFileSystem : public FileSystemLayer {
public:
    class Request : public FileRequest {
    public:
        void AddRef() override { ++refs; }
        void Release() override { --refs; }
        void SetSize(uint32_t) override {}
        void SetChunkSize(uint32_t bytes) override { chunkSizes.push_back(bytes); }
        void MarkBackground() override {}
        bool IsBackground() override { return false; }
        uint32_t GetState() override { return state; }
        void Submit(uint32_t p) override {
            state = FileRequestState_Queued;
            priority = p;
            owner->OnSubmitted(*this);
        }
        void Cancel() override { cancelRequested = true; }

        InMemoryFileSystem* owner = nullptr;
        FileReceiver* receiver = nullptr;
        std::string name;
        std::string bytes;
        size_t delivered = 0;
        size_t offered = 0;
        size_t index = 0;
        int refs = 2;
        uint32_t state = FileRequestState_Idle;
        uint32_t priority = 0;
        bool cancelRequested = false;
        bool ended = false;
        std::vector<uint32_t> chunkSizes;
    };

    InMemoryFileSystem() : FileSystemLayer(nullptr) {}
    ~InMemoryFileSystem() override {
        for (Request* request : requests) {
            delete request;
        }
    }

    int IsBusy() override { return Pending() ? 1 : 0; }
    int HasForegroundWork() override { return IsBusy(); }
    bool IsModeActive(uint32_t) override { return false; }
    void Update() override {
        for (size_t i = 0; i < requests.size(); ++i) {
            Request* r = requests[i];
            if (r->ended || r->state == FileRequestState_Idle || Held(*r)) {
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
            if (Deliver(*r) && !r->cancelRequested) {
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

    std::vector<Request*> requests;
    size_t pieceSize = 1 << 20;
    // Requests made from now on fail below.
    bool failNewRequests = false;

protected:
    // A new request owned by this file system, listed in `requests`.
    Request* AddRequest(FileReceiver* receiver, std::string name, std::string bytes) {
        Request* request = new Request();
        request->owner = this;
        request->receiver = receiver;
        request->name = std::move(name);
        request->bytes = std::move(bytes);
        // A read that fails below (a read error): it ends cancelled on its first update.
        request->cancelRequested = failNewRequests;
        requests.push_back(request);
        return request;
    }
    virtual void OnSubmitted(Request&) {}
    // True while the request is to wait (neither data nor cancellation).
    virtual bool Held(const Request&) const { return false; }
    // Hands the receiver this update's bytes; true when the request has nothing more to give.
    virtual bool Deliver(Request& r) = 0;
};

// Serves reads of ravor location records from in-memory parts, `pieceSize` bytes per request and Update.
class PieceFileSystem : public InMemoryFileSystem {
public:
    struct Read {
        RavorLocationRecord record;
        uint32_t priority = 0;
    };

    FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t) override {
        EXPECT_TRUE(IsRavorLocationRecord(path));
        RavorLocationRecord record;
        memcpy(&record, path, sizeof(record));
        auto part = parts.find(RavorLocationPart(record.location));
        if (part == parts.end()) {
            return nullptr;
        }
        Request* request =
            AddRequest(receiver, "", part->second.substr(RavorLocationOffset(record.location), record.size));
        request->index = reads.size();
        reads.push_back({record, 0});
        return request;
    }

    std::map<uint32_t, std::string> parts;
    std::vector<Read> reads;

protected:
    void OnSubmitted(Request& request) override { reads[request.index].priority = request.priority; }
    bool Deliver(Request& r) override {
        if (r.delivered < r.bytes.size()) {
            const size_t n = std::min(pieceSize, r.bytes.size() - r.delivered);
            const uint32_t taken =
                r.receiver->ReceiveData(&r, reinterpret_cast<const uint8_t*>(r.bytes.data()) + r.delivered,
                                        uint32_t(n), uint32_t(r.delivered), nullptr);
            r.delivered += std::max<size_t>(taken, 1);
        }
        return r.delivered >= r.bytes.size();
    }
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
    void OnSectionFailed(uint32_t key) override { sectionFailedKeys.push_back(key); }
    void OnSectionsFailed() override { ++failedCalls; }

    std::vector<uint32_t> createdKeys;
    std::vector<uint32_t> failedKeys;
    std::vector<uint32_t> loadedKeys;
    // Sections whose data failed, and the failed ends of the loader.
    std::vector<uint32_t> sectionFailedKeys;
    int cancelled = 0;
    int resolvedCalls = 0;
    int failedCalls = 0;
};

} // namespace qel::sectiontest
