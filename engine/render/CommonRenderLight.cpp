#include "engine/render/CommonRenderLight.h"

#include <cmath>
#include <cstring>
#include <new>

namespace qel {

CommonRenderLight::CommonRenderLight(DeferredLightList* list) : m_list(list) {}

CommonRenderLight::~CommonRenderLight() = default;

CommonRenderLight* CommonRenderLight::CreateFromDescription(const uint8_t* description) {
    auto* light = new (std::nothrow) CommonRenderLight();
    if (light != nullptr && description != nullptr) {
        light->WriteDescription(description);
    }
    return light;
}

void CommonRenderLight::WriteDescription(const uint8_t* description) {
    if (description == nullptr) {
        return;
    }
    if (m_description == nullptr) {
        m_description.reset(new (std::nothrow) uint8_t[DescriptionSize]);
    }
    if (m_description != nullptr) {
        std::memcpy(m_description.get(), description, DescriptionSize);
    }
    float intensity = 0.0f;
    std::memcpy(&m_type, description, sizeof(m_type));
    std::memcpy(&m_radius, description + 4, sizeof(m_radius));
    std::memcpy(&intensity, description + 8, sizeof(intensity));
    SetIntensity(intensity);
}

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

float CommonRenderLight::DistanceTo(const Vector3& point, bool surfaceMode) const {
    const Vector3 d = point - m_transform[3];
    const float distance = std::sqrt(LengthSquared(d));
    if (!surfaceMode) {
        return distance;
    }
    const float size = m_params.size > 0.0f ? m_params.size : m_radius;
    return distance > size ? distance - size : 0.0f;
}

} // namespace qel
