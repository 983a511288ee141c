// DeferredLightList: the frame's list of deferred-light records, at most 1024, each at most once per frame.
// Any thread may add under the list's spin lock; BeginFrame (main thread, between frames) empties it.
#pragma once

#include <atomic>
#include <cstdint>

namespace qel {

class CommonRenderLight;

// A render light's per-frame deferred-light record.
struct DeferredLightRecord {
    const CommonRenderLight* light;
    float intensity;        // the factor that scales the light's luminance-normalised colour
    uint32_t listedInFrame; // the list frame in which the record was added, or NotListed
    static constexpr uint32_t NotListed = 0xFFFFFFFFu;
};

class DeferredLightList {
public:
    static constexpr uint32_t Capacity = 1024;

    DeferredLightList() = default;
    DeferredLightList(const DeferredLightList&) = delete;
    DeferredLightList& operator=(const DeferredLightList&) = delete;

    // The render device's list for the current frame.
    static DeferredLightList& GetFrameList();

    // Adds the record unless it is already listed this frame or the list is full; answers whether it was
    // added.
    bool Add(DeferredLightRecord* record);
    // Empties the list for a new frame.
    void BeginFrame();

    uint32_t GetCount() const { return m_count; }
    DeferredLightRecord* Get(uint32_t index) const { return m_records[index]; }

private:
    DeferredLightRecord* m_records[Capacity] = {};
    uint32_t m_count = 0;
    uint32_t m_frame = 0;
    std::atomic_flag m_lock = ATOMIC_FLAG_INIT;
};

} // namespace qel
