// The camera manager's view records: the camera position of each rendered view, which the camera's
// per-frame step writes and the per-view environment blending reads. Views 0 to 31; main thread only.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

class CameraComponent;

class CameraManager {
public:
    static constexpr int32_t ViewCount = 32;

    static CameraManager* Get();
    // The one manager, made on first use (the same as Get).
    static CameraManager* EnsureCreated() { return Get(); }

    // The camera component of the instance of the handle; when it has none and create is set, one is made
    // for it (following the instance); null otherwise, and for handle 0.
    CameraComponent* GetCameraComponent(uint64_t handle, bool create);
    // The instance's camera component goes (instance destruction); nothing when it has none.
    void DestroyCameraComponent(uint64_t handle);
    uint32_t GetCameraComponentCount() const { return uint32_t(m_components.size()); }
    // Connects the instance services to the camera components: the camera component of an instance, its
    // teleported flag, and its destruction with the instance (start-up).
    static void InstallInstanceServices();

    // The camera position of the view (zero for a view without a camera or outside 0 to 31).
    qel::Vector3 GetViewVectorB(int32_t view) const;
    void SetViewVectorB(int32_t view, const qel::Vector3& position);
    // Every view without a camera again.
    void Reset();
    // The world origin moved: every view's camera position moves with it.
    void ShiftOrigin(const qel::Vector3& offset);

private:
    qel::Vector3 m_viewPositions[ViewCount];
    std::unordered_map<uint64_t, std::unique_ptr<CameraComponent>> m_components;
};

// The camera system's per-unit bookkeeping of relocations: the sum of every offset a stream unit was
// relocated by (a zero offset still records the unit). Forgotten when the unit goes. Main thread only.
class CameraUnitOffsets {
public:
    static void Add(uint32_t unitId, const qel::Vector3& offset);
    // The unit's sum; false when nothing was recorded for it.
    static bool Get(uint32_t unitId, qel::Vector3* out);
    static void Forget(uint32_t unitId);
    static void Clear();
};
