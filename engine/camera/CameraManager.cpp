#include "engine/camera/CameraManager.h"

CameraManager* CameraManager::Get() {
    static CameraManager manager;
    return &manager;
}

qel::Vector3 CameraManager::GetViewVectorB(int32_t view) const {
    return view >= 0 && view < ViewCount ? m_viewPositions[view] : qel::Vector3{};
}

void CameraManager::SetViewVectorB(int32_t view, const qel::Vector3& position) {
    if (view >= 0 && view < ViewCount) {
        m_viewPositions[view] = position;
    }
}

void CameraManager::Reset() {
    for (qel::Vector3& position : m_viewPositions) {
        position = qel::Vector3{};
    }
}
