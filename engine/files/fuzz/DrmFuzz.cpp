// Fuzzes the resource-file parser: the input is one resource file, requested through the resolve system
// over an in-memory file system that serves it (and section payload reads from the same bytes), once
// whole and once in 7-byte pieces. Every resource must load or be refused, then release, without crashing
// or touching memory outside the buffers. The log sink is silenced: a refused input logs its fatal error,
// and a run prints nothing per input.
#include "engine/files/FileSystemChain.h"
#include "engine/files/FileSystemLayer.h"
#include "engine/files/RavorFormat.h"
#include "engine/files/resolve/RavorSectionFSLayer.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionTable.h"
#include "testing/QuietFatalPath.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Objects of at most 64 KiB in memory; larger sections are refused.
class DrmFuzzSection : public qel::ResolveSection {
public:
    int32_t Create(int32_t id, uint16_t, uint32_t size, bool* existed) override {
        auto it = m_objects.find(id);
        *existed = it != m_objects.end();
        if (*existed) {
            ++it->second.refs;
            return id;
        }
        if (size > 65536) {
            return -1;
        }
        m_objects[id] = {std::vector<uint8_t>(size), 1};
        return id;
    }
    void Release(int32_t id) override {
        auto it = m_objects.find(id);
        if (it != m_objects.end() && --it->second.refs == 0) {
            m_objects.erase(it);
        }
    }
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override {
        auto it = m_objects.find(id);
        if (it != m_objects.end() && offset < it->second.bytes.size()) {
            memcpy(it->second.bytes.data() + offset, source,
                   std::min<size_t>(length, it->second.bytes.size() - offset));
        }
        return length;
    }
    void DataComplete(int32_t, const qel::SectionDescriptor&) override {}
    void* GetObject(int32_t id) override {
        auto it = m_objects.find(id);
        return it == m_objects.end() || it->second.bytes.empty() ? nullptr : it->second.bytes.data();
    }
    uint32_t GetSize(int32_t id) override {
        auto it = m_objects.find(id);
        return it == m_objects.end() ? 0 : uint32_t(it->second.bytes.size());
    }
    uint32_t GetRefCount(int32_t id) override { return GetRefCountIfPresent(id); }
    uint32_t GetRefCountIfPresent(int32_t id) override {
        auto it = m_objects.find(id);
        return it == m_objects.end() ? 0 : it->second.refs;
    }
    int32_t FindId(int32_t id) override { return m_objects.count(id) != 0 ? id : -1; }

private:
    struct Object {
        std::vector<uint8_t> bytes;
        uint32_t refs;
    };
    std::map<int32_t, Object> m_objects;
};

class DrmFuzzFileSystem : public qel::FileSystemLayer {
public:
    struct Request : qel::FileRequest {
        void AddRef() override {}
        void Release() override {}
        void SetSize(uint32_t) override {}
        void SetChunkSize(uint32_t) override {}
        void MarkBackground() override {}
        bool IsBackground() override { return false; }
        uint32_t GetState() override { return state; }
        void Submit(uint32_t) override { state = qel::FileRequestState_Queued; }
        void Cancel() override { cancel = true; }

        qel::FileReceiver* receiver = nullptr;
        std::string bytes;
        size_t delivered = 0;
        size_t offered = 0;
        uint32_t state = qel::FileRequestState_Idle;
        bool cancel = false;
        bool ended = false;
    };

    DrmFuzzFileSystem(const std::string& file, size_t piece)
        : FileSystemLayer(nullptr), m_file(file), m_piece(piece) {}
    ~DrmFuzzFileSystem() override {
        for (Request* request : m_requests) {
            delete request;
        }
    }

    qel::FileRequest* RequestRead(qel::FileReceiver* receiver, qel::FilePath path, uint32_t) override {
        std::string bytes;
        if (qel::IsRavorLocationRecord(path)) {
            qel::RavorLocationRecord record;
            memcpy(&record, path, sizeof(record));
            const size_t offset = qel::RavorLocationOffset(record.location);
            bytes = offset < m_file.size() ? m_file.substr(offset, record.size) : std::string();
        } else if (strcmp(path, "data\\fuzz.drm") == 0) {
            bytes = m_file;
        } else {
            return nullptr;
        }
        Request* request = new Request();
        request->receiver = receiver;
        request->bytes = std::move(bytes);
        m_requests.push_back(request);
        return request;
    }
    int IsBusy() override {
        for (const Request* r : m_requests) {
            if (!r->ended && r->state != qel::FileRequestState_Idle) {
                return 1;
            }
        }
        return 0;
    }
    int HasForegroundWork() override { return IsBusy(); }
    bool IsModeActive(uint32_t) override { return false; }
    void Update() override {
        for (size_t i = 0; i < m_requests.size(); ++i) {
            Request* r = m_requests[i];
            if (r->ended || r->state == qel::FileRequestState_Idle) {
                continue;
            }
            if (r->cancel) {
                r->ended = true;
                r->state = qel::FileRequestState_Cancelled;
                r->receiver->OnCancelled(r);
                continue;
            }
            if (r->state == qel::FileRequestState_Queued) {
                r->state = qel::FileRequestState_Reading;
                r->receiver->OnSize(r, uint32_t(r->bytes.size()));
            }
            r->offered = std::min(r->bytes.size(), std::max(r->offered, r->delivered) + m_piece);
            if (r->delivered < r->offered) {
                r->delivered += r->receiver->ReceiveData(
                    r, reinterpret_cast<const uint8_t*>(r->bytes.data()) + r->delivered,
                    uint32_t(r->offered - r->delivered), uint32_t(r->delivered), nullptr);
            }
            if ((r->delivered >= r->bytes.size() || r->offered == r->bytes.size()) && !r->cancel) {
                r->ended = true;
                r->state = qel::FileRequestState_Complete;
                r->receiver->OnComplete(r);
            }
        }
    }

private:
    std::string m_file;
    size_t m_piece;
    std::vector<Request*> m_requests;
};

void DrmFuzzPump(qel::FileSystem& layer) {
    for (int i = 0; i < 20000 && layer.IsBusy() == 1; ++i) {
        layer.Update();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DrmFuzzSection sections[qel::SectionTypeCount];
    static const bool ready = [] {
        ash::testing::SilenceFatalPath();
        qel::InitResolveSystem("data\\");
        for (uint32_t type = 0; type < qel::SectionTypeCount; ++type) {
            if (type != qel::SectionType_Empty) {
                qel::RegisterSectionType(type, &sections[type]);
            }
        }
        return true;
    }();
    (void)ready;
    const std::string file(reinterpret_cast<const char*>(data), size);
    for (size_t piece : {size_t(1) << 20, size_t(7)}) {
        DrmFuzzFileSystem fs(file, piece);
        qel::RavorSectionFSLayer layer(&fs);
        SetTopFileSystem(&layer);
        qel::ResolveEntry* entry = qel::ResolveEntry::Request("data\\fuzz.drm", nullptr, nullptr, nullptr,
                                                              nullptr, nullptr, nullptr, 0, 3, false);
        DrmFuzzPump(layer);
        qel::ResolveEntry::Release(&entry);
        DrmFuzzPump(layer);
        SetTopFileSystem(nullptr);
        qel::ResetSectionTable();
    }
    return 0;
}
