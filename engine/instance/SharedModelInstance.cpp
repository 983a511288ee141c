#include "engine/instance/SharedModelInstance.h"

#include "engine/core/container/HashMap.h"
#include "engine/render/CommonRenderDevice.h"

#include <cstring>
#include <new>

namespace {

using qel::RenderDescription;

// One cached model instance; entries whose descriptions hash alike are chained.
struct SharedModelEntry {
    RenderDescription description;
    qel::CommonRenderModelInstance* modelInstance = nullptr;
    int32_t refs = 0;
    SharedModelEntry* next = nullptr;
};

struct SharedModelCache {
    qel::HashMap<uint64_t, SharedModelEntry*> byHash;
    qel::HashMap<uint64_t, SharedModelEntry*> byInstance;
};

SharedModelCache& Cache() {
    static SharedModelCache s_cache;
    return s_cache;
}

uint64_t InstanceKey(const qel::CommonRenderModelInstance* modelInstance) {
    return uint64_t(reinterpret_cast<uintptr_t>(modelInstance));
}

bool AllZero(const uint8_t* bytes, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

template <class T> T ReadField(const uint8_t* data, uint32_t offset) {
    T value;
    memcpy(&value, data + offset, sizeof(T));
    return value;
}

} // namespace

namespace qel {

void RenderDescription::SetConstants(const uint8_t* record) {
    m_hashValid = false;
    if (record != nullptr) {
        memcpy(m_constants, record, ConstantsSize);
        m_contentFlags |= Content_Constants;
    } else if (!AllZero(m_constants, ConstantsSize)) {
        memset(m_constants, 0, ConstantsSize);
        m_contentFlags |= Content_Constants;
    } else {
        m_contentFlags &= uint8_t(~Content_Constants);
    }
}

void RenderDescription::SetGlowRecord(const uint8_t* record) {
    m_hashValid = false;
    if (record != nullptr && record[0] != 0) {
        memcpy(m_glow, record, GlowSize);
        m_contentFlags |= Content_Glow;
    } else {
        memset(m_glow, 0, GlowSize);
        m_contentFlags &= uint8_t(~Content_Glow);
    }
}

void RenderDescription::SetMask(uint32_t mask) {
    m_hashValid = false;
    m_mask = mask;
}

void RenderDescription::SetOptionalValue(uint64_t value) {
    m_hashValid = false;
    m_optionalValue = value;
    m_hasOptionalValue = true;
}

void RenderDescription::AddOverrides(const uint8_t* records, uint32_t count) {
    m_hashValid = false;
    for (uint32_t i = 0; records != nullptr && i < count; ++i) {
        const uint8_t* record = records + uint64_t(i) * 24;
        const int32_t materialId = ReadField<int32_t>(record, 0);
        const uint64_t replacement = uint64_t(reinterpret_cast<uintptr_t>(ReadField<const void*>(record, 8)));
        uint64_t material = 0;
        if (materialId != 0) {
            const Material* found = FindMaterial(materialId);
            if (found == nullptr) {
                continue;
            }
            material = uint64_t(reinterpret_cast<uintptr_t>(found));
        }
        // Lower bound of the material among the sorted pairs (material 0 sorts first).
        uint32_t low = 0;
        uint32_t high = m_overrides.GetCount();
        while (low < high) {
            const uint32_t middle = (low + high) / 2;
            if (m_overrides[middle].material < material) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        if (low < m_overrides.GetCount() && m_overrides[low].material == material) {
            m_overrides[low].replacement = replacement;
            continue;
        }
        const Override pair{material, replacement};
        m_overrides.InsertRange(m_overrides.GetData() + low, &pair, &pair + 1);
    }
}

uint64_t RenderDescription::Hash() const {
    if (m_hashValid) {
        return m_hash;
    }
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(m_model));
    uint64_t a = 17;
    if ((m_contentFlags & Content_Constants) != 0) {
        a = 1;
        // Nine words: the 68 bytes of constants and word, then the first four glow bytes.
        uint8_t packed[72];
        memcpy(packed, m_constants, ConstantsSize);
        memcpy(packed + ConstantsSize, m_glow, 4);
        for (uint32_t i = 0; i < 9; ++i) {
            h ^= a * ReadField<uint64_t>(packed, 8 * i);
            a += 2;
        }
    }
    if ((m_contentFlags & Content_Glow) != 0) {
        h ^= a * ReadField<uint64_t>(m_glow, 0);
    }
    a += 2;
    for (const Override& pair : m_overrides) {
        h ^= (a * pair.material) ^ ((a + 2) * pair.replacement);
        a += 4;
    }
    m_hash = h;
    m_hashValid = true;
    return h;
}

bool RenderDescription::Equals(const RenderDescription& other) const {
    // The model and the mask count too: a description differing only in them must not share a model
    // instance that carries another model or mask.
    if (Hash() != other.Hash() || m_model != other.m_model || m_mask != other.m_mask ||
        memcmp(m_constants, other.m_constants, ConstantsSize) != 0 || memcmp(m_glow, other.m_glow, GlowSize) != 0 ||
        m_overrides.GetCount() != other.m_overrides.GetCount()) {
        return false;
    }
    if (m_hasOptionalValue && other.m_hasOptionalValue && m_optionalValue != other.m_optionalValue) {
        return false;
    }
    for (uint32_t i = 0; i < m_overrides.GetCount(); ++i) {
        if (m_overrides[i].material != other.m_overrides[i].material ||
            m_overrides[i].replacement != other.m_overrides[i].replacement) {
            return false;
        }
    }
    return true;
}

void RenderDescription::ApplyTo(CommonRenderModelInstance* modelInstance) const {
    if (modelInstance == nullptr) {
        return;
    }
    Vector3 constant4{};
    if ((m_contentFlags & Content_Constants) != 0) {
        for (uint32_t slot = 0; slot < 4; ++slot) {
            modelInstance->SetShaderConstant(slot, ReadField<Vector3>(m_constants, 16 * slot));
        }
        constant4 = modelInstance->GetShaderConstant(4);
        constant4.w = ReadField<float>(m_constants, 64);
    }
    modelInstance->SetShaderConstant(4, constant4);
    Vector3 constant8 = modelInstance->GetShaderConstant(8);
    memcpy(&constant8.x, &m_mask, sizeof(m_mask));
    modelInstance->SetShaderConstant(8, constant8);
    const float strength = (m_contentFlags & Content_Glow) != 0 ? ReadField<float>(m_glow, 4) : 0.0f;
    modelInstance->SetShaderConstant(
        5, (m_contentFlags & Content_Glow) != 0 ? Vector3{650.0f * strength, 150.0f * strength, 0.0f, 0.0f}
                                                : Vector3{});
    for (const Override& pair : m_overrides) {
        const auto* replacement = reinterpret_cast<const Material*>(uintptr_t(pair.replacement));
        if (pair.material == 0) {
            modelInstance->SetMaterialOverride(-1, replacement);
        } else {
            modelInstance->ReplaceMaterial(reinterpret_cast<const Material*>(uintptr_t(pair.material)),
                                           replacement);
        }
    }
}

CommonRenderModelInstance* AcquireSharedModelInstance(const RenderDescription& description) {
    SharedModelCache& cache = Cache();
    const uint64_t hash = description.Hash();
    SharedModelEntry** head = cache.byHash.FindOrAdd(hash);
    if (head == nullptr) {
        return nullptr;
    }
    for (SharedModelEntry* entry = *head; entry != nullptr; entry = entry->next) {
        if (entry->description.Equals(description)) {
            ++entry->refs;
            return entry->modelInstance;
        }
    }
    CommonRenderDevice* device = CommonRenderDevice::Get();
    CommonRenderModelInstance* modelInstance =
        device != nullptr ? device->CreateRenderModelInstance(description.GetModel()) : nullptr;
    auto* entry = modelInstance != nullptr ? new (std::nothrow) SharedModelEntry{description} : nullptr;
    SharedModelEntry** reverse = entry != nullptr ? cache.byInstance.FindOrAdd(InstanceKey(modelInstance)) : nullptr;
    if (reverse == nullptr) {
        delete entry;
        if (modelInstance != nullptr) {
            modelInstance->Release();
        }
        if (*head == nullptr) {
            cache.byHash.EraseKey(hash);
        }
        return nullptr;
    }
    description.ApplyTo(modelInstance);
    entry->modelInstance = modelInstance;
    entry->refs = 1;
    entry->next = *head;
    *head = entry;
    *reverse = entry;
    return modelInstance;
}

bool ReleaseSharedModelInstance(CommonRenderModelInstance* modelInstance) {
    SharedModelCache& cache = Cache();
    const auto found = cache.byInstance.Find(InstanceKey(modelInstance));
    if (found.IsEnd()) {
        return false;
    }
    SharedModelEntry* entry = found->value;
    if (--entry->refs > 0) {
        return true;
    }
    cache.byInstance.Erase(found);
    const uint64_t hash = entry->description.Hash();
    SharedModelEntry** head = cache.byHash.FindOrAdd(hash);
    for (SharedModelEntry** link = head; link != nullptr && *link != nullptr; link = &(*link)->next) {
        if (*link == entry) {
            *link = entry->next;
            break;
        }
    }
    if (head != nullptr && *head == nullptr) {
        cache.byHash.EraseKey(hash);
    }
    entry->modelInstance->Release();
    delete entry;
    return true;
}

int32_t GetSharedModelInstanceRefCount(const CommonRenderModelInstance* modelInstance) {
    const auto found = Cache().byInstance.Find(InstanceKey(modelInstance));
    return found.IsEnd() ? 0 : found->value->refs;
}

uint32_t GetSharedModelInstanceCount() {
    return uint32_t(Cache().byInstance.GetCount());
}

} // namespace qel
