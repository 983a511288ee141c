#include "engine/camera/CameraManager.h"

#include "engine/camera/CameraComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceServices.h"

#include <map>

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

CameraComponent* CameraManager::GetCameraComponent(uint64_t handle, bool create) {
    if (handle == 0) {
        return nullptr;
    }
    const auto it = m_components.find(handle);
    if (it != m_components.end()) {
        return it->second.get();
    }
    if (!create) {
        return nullptr;
    }
    auto component = std::make_unique<CameraComponent>();
    component->SetTargetHandle(handle);
    CameraComponent* made = component.get();
    m_components.emplace(handle, std::move(component));
    return made;
}

void CameraManager::DestroyCameraComponent(uint64_t handle) {
    m_components.erase(handle);
}

void CameraManager::InstallInstanceServices() {
    InstanceServiceHooks hooks = GetInstanceServiceHooks();
    hooks.cameraComponent = [](uint64_t handle, bool create) {
        return CameraManager::EnsureCreated()->GetCameraComponent(handle, create);
    };
    hooks.setCameraTeleported = [](CameraComponent* camera) { camera->SetTeleported(true); };
    hooks.wasCameraTeleported = [](const CameraComponent* camera) { return camera->WasTeleported(); };
    SetInstanceServiceHooks(hooks);
    Instance::AddRemovalStep(Instance::RemovalStep::ComponentsAfterTransform, [](Instance* instance) {
        CameraManager::Get()->DestroyCameraComponent(instance->GetHandle());
    });
}

void CameraManager::Reset() {
    for (qel::Vector3& position : m_viewPositions) {
        position = qel::Vector3{};
    }
}

void CameraManager::ShiftOrigin(const qel::Vector3& offset) {
    const qel::Vector3 move{offset.x, offset.y, offset.z, 0.0f};
    for (qel::Vector3& position : m_viewPositions) {
        position = position + move;
    }
}

namespace {

std::map<uint32_t, qel::Vector3>& CameraUnitOffsetSums() {
    static std::map<uint32_t, qel::Vector3> sums;
    return sums;
}

} // namespace

void CameraUnitOffsets::Add(uint32_t unitId, const qel::Vector3& offset) {
    qel::Vector3& sum = CameraUnitOffsetSums()[unitId];
    sum = sum + qel::Vector3{offset.x, offset.y, offset.z, 0.0f};
}

bool CameraUnitOffsets::Get(uint32_t unitId, qel::Vector3* out) {
    const auto it = CameraUnitOffsetSums().find(unitId);
    if (it == CameraUnitOffsetSums().end()) {
        return false;
    }
    *out = it->second;
    return true;
}

void CameraUnitOffsets::Forget(uint32_t unitId) {
    CameraUnitOffsetSums().erase(unitId);
}

void CameraUnitOffsets::Clear() {
    CameraUnitOffsetSums().clear();
}
