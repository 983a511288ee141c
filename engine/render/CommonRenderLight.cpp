#include "engine/render/CommonRenderLight.h"

#include <new>

namespace qel {

CommonRenderLight::CommonRenderLight(DeferredLightList* list) : m_list(list) {}

CommonRenderLight::~CommonRenderLight() = default;

void CommonRenderLight::SetIntensity(float intensity) {
    m_intensity = intensity;
    if (m_record != nullptr) {
        m_record->intensity = intensity;
    }
}

DeferredLightRecord* CommonRenderLight::EnsureRecord() {
    if (m_record == nullptr) {
        m_record.reset(new (std::nothrow)
                           DeferredLightRecord{this, m_intensity, DeferredLightRecord::NotListed});
    }
    return m_record.get();
}

float CommonRenderLight::GetIntensity() {
    const DeferredLightRecord* record = EnsureRecord();
    return record != nullptr ? record->intensity : 0.0f;
}

void CommonRenderLight::SubmitDeferred() {
    DeferredLightRecord* record = EnsureRecord();
    if (record != nullptr && m_list != nullptr) {
        m_list->Add(record);
    }
}

} // namespace qel
