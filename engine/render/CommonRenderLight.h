// CommonRenderLight: the render device's object for one light. Its parameters hold the intensity; its
// per-frame deferred-light record (made on first use) carries that intensity to the deferred pass, which
// reads the records that SubmitDeferred added to the frame's deferred-light list.
//
// The light submits to the list it was given (the render device's frame list by default). Parameters are
// main-thread data; GetIntensity and SubmitDeferred may run from the scene's light pass. Allocation failure
// leaves the light without a record: its intensity then reads 0 and nothing is submitted.
#pragma once

#include "engine/render/DeferredLightList.h"

#include <memory>

namespace qel {

class CommonRenderLight {
public:
    explicit CommonRenderLight(DeferredLightList* list = &DeferredLightList::GetFrameList());
    ~CommonRenderLight();
    CommonRenderLight(const CommonRenderLight&) = delete;
    CommonRenderLight& operator=(const CommonRenderLight&) = delete;

    // The parameters' intensity; also refreshes the record when there is one.
    void SetIntensity(float intensity);
    // The intensity of the current frame's parameters, from the deferred-light record (made first when
    // missing).
    float GetIntensity();
    // Makes sure the record exists and adds it to the frame's deferred-light list (at most once per frame;
    // nothing when the list is full).
    void SubmitDeferred();

    DeferredLightRecord* GetDeferredRecord() const { return m_record.get(); }

private:
    DeferredLightRecord* EnsureRecord();

    DeferredLightList* m_list;
    float m_intensity = 0.0f;
    std::unique_ptr<DeferredLightRecord> m_record;
};

} // namespace qel
