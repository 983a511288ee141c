// The camera data store: the camera records and camera-shake records (RIR records of resource types 42
// and 43) that the camera code uses, by RIR id, and the shake the active camera plays. When such a record
// unloads the store forgets it; unloading the shake the active camera plays also stops that shake.
//
// Created on first use; main thread only.
#pragma once

#include <cstdint>

namespace qel {

class CameraDataStore {
public:
    static CameraDataStore& Get();

    void AddCamera(int32_t rirId, const void* record);
    void AddShake(int32_t rirId, const void* record);
    const void* FindCamera(int32_t rirId) const;
    const void* FindShake(int32_t rirId) const;
    // The active camera starts playing a shake record (-1: none).
    void PlayShake(int32_t rirId) { m_activeShake = rirId; }
    int32_t GetActiveShake() const { return m_activeShake; }

    void ForgetCamera(int32_t rirId);
    void ForgetShake(int32_t rirId);
    void Reset();

private:
    CameraDataStore() = default;
    int32_t m_activeShake = -1;
};

// Installs the store's unload work in the resolve system's camera and camera-shake resource types
// (start-up).
void InstallCameraResolveHooks();

} // namespace qel
