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

class ResolveFileSystem : public sectiontest::InMemoryFileSystem {
public:
    static std::string Lower(std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(tolower(c)); });
        return text;
    }

    FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t) override {
        if (IsRavorLocationRecord(path)) {
            RavorLocationRecord record;
            memcpy(&record, path, sizeof(record));
            Request* request = AddRequest(receiver, "(sections)",
                                          part.substr(RavorLocationOffset(record.location), record.size));
            request->cancelRequested = request->cancelRequested || failSectionReads;
            return request;
        }
        auto file = files.find(Lower(path));
        if (file == files.end()) {
            return nullptr;
        }
        return AddRequest(receiver, path, file->second);
    }
    bool FileExists(FilePath path) override { return files.count(Lower(path)) != 0; }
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
    // Resource files wait (section payloads still flow) while set.
    bool holdFiles = false;
    // Section payload reads fail below (a read error) while set.
    bool failSectionReads = false;

protected:
    bool Held(const Request& r) const override { return holdFiles && r.name != "(sections)"; }
    // Offers `pieceSize` more bytes each update together with any the receiver did not take before.
    bool Deliver(Request& r) override {
        r.offered = std::min(r.bytes.size(), std::max(r.offered, r.delivered) + pieceSize);
        if (r.delivered < r.offered) {
            const uint32_t length = uint32_t(r.offered - r.delivered);
            const uint32_t taken =
                r.receiver->ReceiveData(&r, reinterpret_cast<const uint8_t*>(r.bytes.data()) + r.delivered,
                                        length, uint32_t(r.delivered), nullptr);
            r.delivered += taken;
        }
        return r.delivered >= r.bytes.size() || r.offered == r.bytes.size();
    }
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
