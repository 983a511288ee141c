// A resolve system for one test: the data root "data\", memory section classes for a few section types
// (the previous table entries restored afterwards), an empty section table, and a file system that serves
// resource files by path and section payloads by ravor location record, a few bytes per update, offering
// bytes a receiver did not take again with more appended. The section layer over it is the top file system.
#pragma once

#include "engine/files/FileSystemChain.h"
#include "engine/files/RavorFormat.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/resolve/DrmFormat.h"
#include "engine/files/resolve/RavorSectionFSLayer.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionTable.h"
#include "engine/files/resolve/tests/SectionTestSupport.h"
#include "tools/ashdata/DrmBuilder.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace qel::resolvetest {

constexpr uint32_t MemoryTypeA = 2;
constexpr uint32_t MemoryTypeB = 11;

class ResolveFileSystem : public FileSystemLayer {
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
        }
        void Cancel() override { cancelRequested = true; }

        FileReceiver* receiver = nullptr;
        std::string name;
        std::string bytes;
        size_t delivered = 0;
        size_t offered = 0;
        int refs = 2;
        uint32_t state = FileRequestState_Idle;
        uint32_t priority = 0;
        bool cancelRequested = false;
        bool ended = false;
        std::vector<uint32_t> chunkSizes;
    };

    ResolveFileSystem() : FileSystemLayer(nullptr) {}
    ~ResolveFileSystem() override {
        for (Request* request : requests) {
            delete request;
        }
    }

    static std::string Lower(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(tolower(c)); });
        return text;
    }

    FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t) override {
        Request* request = new Request();
        request->receiver = receiver;
        if (IsRavorLocationRecord(path)) {
            RavorLocationRecord record;
            memcpy(&record, path, sizeof(record));
            request->name = "(sections)";
            request->bytes = part.substr(RavorLocationOffset(record.location), record.size);
        } else {
            auto file = files.find(Lower(path));
            if (file == files.end()) {
                delete request;
                return nullptr;
            }
            request->name = path;
            request->bytes = file->second;
        }
        requests.push_back(request);
        return request;
    }
    int IsBusy() override { return Pending() ? 1 : 0; }
    int HasForegroundWork() override { return IsBusy(); }
    bool IsModeActive(uint32_t) override { return false; }
    void Update() override {
        for (size_t i = 0; i < requests.size(); ++i) {
            Request* r = requests[i];
            if (r->ended || r->state == FileRequestState_Idle || (holdFiles && r->name != "(sections)")) {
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
            r->offered = std::min(r->bytes.size(), std::max(r->offered, r->delivered) + pieceSize);
            if (r->delivered < r->offered) {
                const uint32_t length = uint32_t(r->offered - r->delivered);
                const uint32_t taken = r->receiver->ReceiveData(
                    r, reinterpret_cast<const uint8_t*>(r->bytes.data()) + r->delivered, length,
                    uint32_t(r->delivered), nullptr);
                r->delivered += taken;
            }
            if ((r->delivered >= r->bytes.size() || r->offered == r->bytes.size()) && !r->cancelRequested) {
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
    Request* Find(const std::string& name) const {
        for (Request* r : requests) {
            if (r->name == name) {
                return r;
            }
        }
        return nullptr;
    }

    std::map<std::string, std::string> files;
    std::string part;
    std::vector<Request*> requests;
    size_t pieceSize = 1 << 20;
    // Resource files wait (section payloads still flow) while set.
    bool holdFiles = false;
};

struct ResolveWorld {
    sectiontest::MemorySection typeA;
    sectiontest::MemorySection typeB;
    ResolveSection* previous[SectionTypeCount] = {};
    FileSystem* previousTop = GetMultiFileSystem();
    uint64_t previousFlags = GetCurrentSpecMask();
    ResolveFileSystem fs;
    RavorSectionFSLayer layer{&fs};

    ResolveWorld() {
        for (uint32_t type = 0; type < SectionTypeCount; ++type) {
            previous[type] = GetSectionType(type);
        }
        InitResolveSystem("data\\");
        RegisterSectionType(MemoryTypeA, &typeA);
        RegisterSectionType(MemoryTypeB, &typeB);
        ResetSectionTable();
        SetTopFileSystem(&layer);
        SetCurrentSpecMask(~0ull);
    }
    ~ResolveWorld() {
        EXPECT_EQ(GetResolveEntryCount(), 0u) << "entries left behind";
        SetTopFileSystem(previousTop);
        SetCurrentSpecMask(previousFlags);
        ResetSectionTable();
        for (uint32_t type = 0; type < SectionTypeCount; ++type) {
            RegisterSectionType(type, previous[type]);
        }
    }

    // Stores the resource file under "data\<name>.drm" with its payloads appended to the archive part.
    void Add(const std::string& name, const ashdata::DrmBuilder& builder) {
        fs.part.resize((fs.part.size() + 15) & ~size_t(15), '\0');
        const uint64_t location = MakeRavorLocation(0, 0, 0, uint32_t(fs.part.size()));
        fs.part += builder.Payloads();
        fs.files[ResolveFileSystem::Lower(Path(name))] = builder.Bytes(location);
    }
    static std::string Path(const std::string& name) { return "data\\" + name + ".drm"; }

    // Updates until nothing is left to do (bounded).
    void Pump(int limit = 10000) {
        int updates = 0;
        while (layer.IsBusy() == 1 && updates < limit) {
            layer.Update();
            ++updates;
        }
        EXPECT_LT(updates, limit) << "the resolve system never became idle";
    }
};

// One section of memory type A whose data are the text.
inline uint32_t AddText(ashdata::DrmBuilder& builder, uint32_t id, const std::string& text,
                        uint64_t mask = ~0ull, uint32_t type = MemoryTypeA) {
    return builder.AddSection(type, id, ashdata::SectionPayloadBuilder(text), 0, mask);
}

// Records the completions it is told about.
struct CallbackLog {
    struct Call {
        std::string tag;
        void* object;
        ResolveEntry* entry;
    };
    std::vector<Call> calls;

    static void Record(void* object, void* context, void* argument, ResolveEntry* entry) {
        static_cast<CallbackLog*>(context)->calls.push_back(
            {static_cast<const char*>(argument), object, entry});
    }
};

} // namespace qel::resolvetest
