#include "engine/camera/CameraDataStore.h"

#include "engine/core/container/HashMap.h"
#include "engine/files/resolve/ResourceTypes.h"

namespace qel {

namespace {

HashMap<uint32_t, const void*>& CameraRecords() {
    static HashMap<uint32_t, const void*> records;
    return records;
}

HashMap<uint32_t, const void*>& ShakeRecords() {
    static HashMap<uint32_t, const void*> records;
    return records;
}

const void* FindCameraStoreRecord(const HashMap<uint32_t, const void*>& records, int32_t rirId) {
    auto it = records.Find(uint32_t(rirId));
    return it.IsEnd() ? nullptr : it->value;
}

void UnloadCameraRecord(int32_t rirId) {
    CameraDataStore::Get().ForgetCamera(rirId);
}

void UnloadShakeRecord(int32_t rirId) {
    CameraDataStore::Get().ForgetShake(rirId);
}

} // namespace

CameraDataStore& CameraDataStore::Get() {
    static CameraDataStore store;
    return store;
}

void CameraDataStore::AddCamera(int32_t rirId, const void* record) {
    if (const void** slot = CameraRecords().FindOrAdd(uint32_t(rirId))) {
        *slot = record;
    }
}

void CameraDataStore::AddShake(int32_t rirId, const void* record) {
    if (const void** slot = ShakeRecords().FindOrAdd(uint32_t(rirId))) {
        *slot = record;
    }
}

const void* CameraDataStore::FindCamera(int32_t rirId) const {
    return FindCameraStoreRecord(CameraRecords(), rirId);
}

const void* CameraDataStore::FindShake(int32_t rirId) const {
    return FindCameraStoreRecord(ShakeRecords(), rirId);
}

void CameraDataStore::ForgetCamera(int32_t rirId) {
    CameraRecords().EraseKey(uint32_t(rirId));
}

void CameraDataStore::ForgetShake(int32_t rirId) {
    ShakeRecords().EraseKey(uint32_t(rirId));
    if (m_activeShake == rirId) {
        m_activeShake = -1;
    }
}

void CameraDataStore::Reset() {
    CameraRecords().Clear();
    ShakeRecords().Clear();
    m_activeShake = -1;
}

void InstallCameraResolveHooks() {
    CameraResourceType::SetUnloadHook(&UnloadCameraRecord);
    CameraShakeResourceType::SetUnloadHook(&UnloadShakeRecord);
}

} // namespace qel
