#include "engine/object/InstanceRef.h"

#include "engine/instance/Instance.h"

#include <cstring>

namespace qel {

namespace {

template <typename T> T ReadRefField(const uint8_t* data, uint32_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

} // namespace

uint64_t HashUniqueID32(uint32_t seed, uint32_t value) {
    return Instance::Combine(seed, value);
}

uint64_t HashUniqueIDSeed(uint32_t seed) {
    return Instance::Combine(seed, 0x00000000FFFFFFFFull);
}

uint64_t CombineUniqueID64(uint64_t h, uint64_t v) {
    return Instance::Combine(h, v);
}

void InstanceRef::Clear() {
    Set(nullptr, 0, 0);
}

void InstanceRef::Set(const uint8_t* data, uint64_t ownerHandle, uint32_t seed) {
    m_ownerHandle = ownerHandle;
    m_targetHandle = 0;
    m_containerHandle = 0;
    m_targetUniqueID = 0;
    m_containerUniqueID = 0;
    m_data = data;
    m_seed = seed;
}

int32_t InstanceRef::GetMarker() const {
    return m_data != nullptr ? ReadRefField<int32_t>(m_data, PlacementRef_Marker) : 0;
}

void InstanceRef::InitWithValue(const uint8_t* data, uint32_t seed) {
    Set(data, 0, seed);
}

void InstanceRef::InitWithOwner(const uint8_t* data, const Instance* owner) {
    Set(data, owner != nullptr ? owner->GetHandle() : 0, 0);
}

void InstanceRef::InitWithValueOrEmpty(const uint8_t* data, uint32_t seed) {
    const bool empty =
        data != nullptr && ReadRefField<int32_t>(data, PlacementRef_Marker) == PlacementRef_NoTarget;
    Set(data, 0, empty ? 0 : seed);
}

void InstanceRef::InitWithOwnerOrEmpty(const uint8_t* data, const Instance* owner) {
    const bool empty =
        data != nullptr && ReadRefField<int32_t>(data, PlacementRef_Marker) == PlacementRef_NoTarget;
    Set(data, !empty && owner != nullptr ? owner->GetHandle() : 0, 0);
}

void InstanceRef::InitFromPlacement(const uint8_t* data, const Instance* owner, uint32_t defaultSeed) {
    if (data == nullptr) {
        Set(nullptr, 0, 0);
        return;
    }
    const int32_t marker = ReadRefField<int32_t>(data, PlacementRef_Marker);
    if (marker == PlacementRef_NoTarget) {
        Set(data, 0, 0);
    } else if (marker == 0 || marker == -1) {
        if (owner != nullptr) {
            Set(data, owner->GetHandle(), 0);
        } else {
            Set(data, 0, defaultSeed);
        }
    } else {
        Set(data, 0, uint32_t(marker));
    }
}

uint32_t InstanceRef::GetChainLength() const {
    if (m_data == nullptr) {
        return 0;
    }
    uint32_t length = 0;
    if (ReadRefField<uint64_t>(m_data, PlacementRef_FirstID) != 0) {
        ++length;
    }
    if (ReadRefField<uint64_t>(m_data, PlacementRef_SecondID) != 0) {
        ++length;
    }
    if (const auto* more = ReadRefField<const uint8_t*>(m_data, PlacementRef_MoreIDs)) {
        for (uint32_t i = 0; ReadRefField<uint64_t>(more, i * 8) != 0; ++i) {
            ++length;
        }
    }
    return length;
}

uint64_t InstanceRef::GetChainID(uint32_t position) const {
    if (position == 0) {
        return ReadRefField<uint64_t>(m_data, PlacementRef_FirstID);
    }
    if (position == 1) {
        return ReadRefField<uint64_t>(m_data, PlacementRef_SecondID);
    }
    const auto* more = ReadRefField<const uint8_t*>(m_data, PlacementRef_MoreIDs);
    return ReadRefField<uint64_t>(more, (position - 2) * 8);
}

uint64_t InstanceRef::GetSeedRoot() const {
    return m_seed != 0 ? HashUniqueIDSeed(m_seed) : 0;
}

void InstanceRef::ResolveFromRoot(uint64_t root) {
    if (m_data == nullptr || GetMarker() == PlacementRef_NoTarget) {
        m_targetUniqueID = 0;
        m_containerUniqueID = 0;
        return;
    }
    m_containerUniqueID = root;
    const uint32_t length = GetChainLength();
    uint64_t h = root;
    for (uint32_t position = 0; position < length; ++position) {
        h = Instance::Combine(h, GetChainID(position));
        if (length > 1 && position == length - 2) {
            m_containerUniqueID = h;
        }
    }
    m_targetUniqueID = h;
}

void InstanceRef::Resolve() {
    if (m_data == nullptr || GetMarker() == PlacementRef_NoTarget) {
        ResolveFromRoot(0);
        return;
    }
    uint64_t root = 0;
    if (m_ownerHandle != 0) {
        const Instance* owner = Instance::FromHandle(m_ownerHandle);
        if (owner == nullptr) {
            return; // tried again on the next query
        }
        root = owner->GetUniqueID();
    } else {
        root = GetSeedRoot();
        if (root == 0) {
            return;
        }
    }
    ResolveFromRoot(root);
}

uint64_t InstanceRef::GetUniqueID() {
    if (m_targetUniqueID == 0) {
        Resolve();
    }
    return m_targetUniqueID;
}

uint64_t InstanceRef::GetContainerUniqueID() {
    if (m_targetUniqueID == 0) {
        Resolve();
    }
    return m_containerUniqueID;
}

Instance* InstanceRef::GetCachedInstance(uint64_t& handle, bool container) {
    if (handle != 0) {
        if (Instance* instance = Instance::FromHandle(handle)) {
            return instance;
        }
        handle = 0; // stale: the target was destroyed, or born again in another slot
    }
    const uint64_t uniqueID = container ? GetContainerUniqueID() : GetUniqueID();
    if (uniqueID == 0) {
        return nullptr;
    }
    handle = Instance::FindHandleByUniqueID(uniqueID);
    return handle != 0 ? Instance::FromHandle(handle) : nullptr;
}

Instance* InstanceRef::GetInstance() {
    return GetCachedInstance(m_targetHandle, false);
}

Instance* InstanceRef::GetContainerInstance() {
    return GetCachedInstance(m_containerHandle, true);
}

uint64_t InstanceRef::GetHandle() {
    if (m_targetHandle == 0) {
        const uint64_t uniqueID = GetUniqueID();
        if (uniqueID != 0) {
            m_targetHandle = Instance::FindHandleByUniqueID(uniqueID);
        }
    }
    return m_targetHandle;
}

uint32_t InstanceRef::GetOwnerUnitID() const {
    const Instance* owner = m_ownerHandle != 0 ? Instance::FromHandle(m_ownerHandle) : nullptr;
    if (owner == nullptr) {
        return m_seed;
    }
    return Instance::GetStreamUnitId(owner);
}

} // namespace qel
