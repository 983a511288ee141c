#include "engine/stream/DynamicLight.h"

#include "engine/core/math/Matrix.h"
#include "engine/instance/Instance.h"
#include "engine/render/CommonRenderLight.h"
#include "engine/stream/LightInstance.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/StreamUnit.h"

#include <cmath>
#include <new>

namespace qel {

namespace {

constexpr float DynamicLightChangeThreshold = 0.001f;

struct DynamicLightPool {
    DynamicLightEntry entries[DynamicLightPoolSize];
    uint32_t count = 0;
    int32_t nextSequence = 1;
    uint32_t tickRemainder = 0;
    DynamicLightOwnerQueries queries;
};

DynamicLightPool& Pool() {
    static DynamicLightPool pool;
    return pool;
}

bool OwnerHidden(const ::Instance* owner) {
    const DynamicLightOwnerQueries& q = Pool().queries;
    return owner != nullptr && q.isHidden != nullptr && q.isHidden(owner);
}

float OwnerDimming(const ::Instance* owner) {
    const DynamicLightOwnerQueries& q = Pool().queries;
    return owner != nullptr && q.dimming != nullptr ? q.dimming(owner) : 0.0f;
}

// The entry's light when it is active and its light is still the one registered under its key.
LightInstance* LiveLight(const DynamicLightEntry& entry) {
    LightManager* manager = LightManager::Get();
    if (!entry.IsActive() || entry.light == nullptr || manager == nullptr) {
        return nullptr;
    }
    return manager->FindLight(entry.key) == entry.light ? entry.light : nullptr;
}

// Takes the entry's light out of the manager, destroys it and closes the hole with the last entry.
void RemoveEntryAt(uint32_t index) {
    DynamicLightPool& pool = Pool();
    DynamicLightEntry& entry = pool.entries[index];
    if (LightManager* manager = LightManager::Get()) {
        if (manager->FindLight(entry.key) == entry.light) {
            manager->RemoveLight(entry.key);
        }
    }
    delete entry.light;
    entry = DynamicLightEntry{};
    const uint32_t last = pool.count - 1;
    if (index != last) {
        pool.entries[index] = pool.entries[last];
        pool.entries[last] = DynamicLightEntry{};
    }
    --pool.count;
}

uint32_t EntryIndex(const DynamicLightEntry* entry) {
    const DynamicLightPool& pool = Pool();
    if (entry < pool.entries || entry >= pool.entries + DynamicLightPoolSize) {
        return DynamicLightPoolSize;
    }
    return uint32_t(entry - pool.entries);
}

Vector3 NormaliseApprox(const Vector3& v) {
    const float lengthSquared = LengthSquared(v);
    if (!(lengthSquared > 0.0f)) {
        return v;
    }
    return v * (1.0f / std::sqrt(lengthSquared));
}

// The owner's stream unit as the lights know it.
uint32_t OwnerUnitId(const ::Instance* owner) {
    return owner != nullptr ? ::Instance::GetStreamUnitId(owner) : 0;
}

void ApplyDynamicState(LightInstance& light, const DynamicLightEntry& entry) {
    CommonRenderLight* renderLight = light.GetRenderLight();
    if (renderLight == nullptr) {
        return;
    }
    RenderLightParams& params = renderLight->GetParams();
    if ((entry.flags & DynamicLightEntry::Flag_RadiusChanged) != 0) {
        params.size = light.GetRadius();
    }
    if ((entry.flags & DynamicLightEntry::Flag_ParameterBChanged) != 0) {
        params.parameterB = light.GetParameterB();
    }
    renderLight->SetTransform(light.GetWorldTransform());
    renderLight->SetParentSpace(entry.owner != nullptr ? light.GetStreamUnit() : nullptr);
    renderLight->SetIntensity(light.GetBaseIntensity() * light.GetIntensityMultiplier());
    params.parameterA = light.GetParameterA();
}

} // namespace

void SetDynamicLightOwnerQueries(const DynamicLightOwnerQueries& queries) {
    Pool().queries = queries;
}

void InitDynamicLights() {
    DynamicLightPool& pool = Pool();
    pool.count = 0;
    for (DynamicLightEntry& entry : pool.entries) {
        entry.flags &= DynamicLightEntry::Flag_StaysInPlace;
    }
    LightInstance::GetDefaultParameterBlock();
}

uint32_t GetDynamicLightCount() {
    return Pool().count;
}

DynamicLightEntry* GetDynamicLight(uint32_t index) {
    return index < Pool().count ? &Pool().entries[index] : nullptr;
}

DynamicLightEntry* CreateDynamicLight(::Instance* instance, uint8_t boneKind, int16_t boneId, int8_t priority,
                                      int32_t lifetime, bool startDark, const uint8_t* data,
                                      bool staysInPlace) {
    DynamicLightPool& pool = Pool();
    LightManager* manager = LightManager::Get();
    if (instance == nullptr || manager == nullptr) {
        return nullptr;
    }
    for (uint32_t i = 0; i < pool.count; ++i) {
        if (pool.entries[i].owner == instance) {
            StopDynamicLight(&pool.entries[i], 0, true);
            break;
        }
    }
    if (pool.count >= DynamicLightPoolSize) {
        uint32_t lowest = 0;
        for (uint32_t i = 1; i < pool.count; ++i) {
            if (pool.entries[i].priority < pool.entries[lowest].priority) {
                lowest = i;
            }
        }
        if (pool.entries[lowest].priority >= priority) {
            return nullptr;
        }
        RemoveEntryAt(lowest);
    }
    auto* light = new (std::nothrow) LightInstance();
    if (light == nullptr) {
        return nullptr;
    }
    light->InitDynamic(data, startDark);
    const uint32_t unitId = OwnerUnitId(instance);
    light->SetUnitId(unitId);
    light->SetStreamUnit(StreamUnit::FindLoaded(unitId));

    DynamicLightEntry& entry = pool.entries[pool.count];
    entry = DynamicLightEntry{};
    entry.owner = instance;
    entry.followed = instance;
    entry.remaining = lifetime;
    entry.priority = priority;
    entry.boneKind = boneKind;
    entry.boneId = boneId;
    entry.baseIntensity =
        data != nullptr ? ReadLightDef<float>(data, LightDef_Intensity - LightDefDynamicDataOffset) : 1.0f;
    entry.sequence = pool.nextSequence++;
    entry.flags = uint8_t(DynamicLightEntry::Flag_Active | DynamicLightEntry::Flag_RadiusChanged |
                          DynamicLightEntry::Flag_ParameterBChanged |
                          (staysInPlace ? DynamicLightEntry::Flag_StaysInPlace : 0));
    entry.key = instance->GetUniqueID();
    entry.light = light;
    ++pool.count;
    if (!manager->RegisterLight(light, entry.key, instance)) {
        RemoveEntryAt(pool.count - 1);
        return nullptr;
    }
    entry.SetDirection(Vector3{0.0f, -1.0f, 0.0f});
    UpdateDynamicLightTransform(entry);
    light->Refresh();
    return &entry;
}

void StopDynamicLight(DynamicLightEntry* entry, int32_t fadeOut, bool force) {
    const uint32_t index = EntryIndex(entry);
    if (index >= Pool().count || !entry->IsActive()) {
        return;
    }
    if (fadeOut != 0) {
        entry->fadeOut = fadeOut;
        entry->remaining = fadeOut;
    } else if (entry->remaining == -1 || entry->remaining > entry->fadeOut) {
        entry->remaining = entry->fadeOut;
    }
    if (entry->remaining > 0 && !force) {
        return; // fades out
    }
    RemoveEntryAt(index);
}

void StopDynamicLights(const ::Instance* instance, int32_t userId) {
    DynamicLightPool& pool = Pool();
    for (uint32_t i = 0; i < pool.count;) {
        const DynamicLightEntry& entry = pool.entries[i];
        if ((entry.owner == instance || entry.followed == instance) &&
            (userId == -1 || entry.userId == userId)) {
            RemoveEntryAt(i); // the last entry moved here: look at the same index again
        } else {
            ++i;
        }
    }
}

void RemoveAllDynamicLights() {
    while (Pool().count > 0) {
        RemoveEntryAt(Pool().count - 1);
    }
}

void ShiftDynamicLights(const Vector3& offset) {
    DynamicLightPool& pool = Pool();
    for (uint32_t i = 0; i < pool.count; ++i) {
        if (LightInstance* light = LiveLight(pool.entries[i])) {
            Vector3& t = light->GetWorldTransform()[3];
            t = Vector3{t.x + offset.x, t.y + offset.y, t.z + offset.z, t.w};
        }
    }
}

DynamicLightEntry* FindDynamicLightBySequence(int32_t sequence) {
    DynamicLightPool& pool = Pool();
    for (uint32_t i = 0; i < pool.count; ++i) {
        if (pool.entries[i].IsActive() && pool.entries[i].sequence == sequence) {
            return &pool.entries[i];
        }
    }
    return nullptr;
}

DynamicLightEntry* FindDynamicLight(const ::Instance* instance, int32_t userId) {
    if (instance == nullptr) {
        return nullptr;
    }
    DynamicLightPool& pool = Pool();
    for (uint32_t i = 0; i < pool.count; ++i) {
        const DynamicLightEntry& entry = pool.entries[i];
        if (entry.IsActive() && entry.owner == instance && (userId == -1 || entry.userId == userId)) {
            return &pool.entries[i];
        }
    }
    return nullptr;
}

// Steering -------------------------------------------------------------------------------------------------

void DynamicLightEntry::SetDirection(const Vector3& direction) {
    LightInstance* l = LiveLight(*this);
    if (l == nullptr) {
        return;
    }
    Matrix& m = l->GetWorldTransform();
    const Vector3 z = NormaliseApprox(direction);
    const Vector3 x = NormaliseApprox(Cross(Vector3{0.0f, 0.0f, 1.0f}, z));
    const Vector3 y = NormaliseApprox(Cross(x, z));
    m[0] = Vector3{x.x, x.y, x.z, 0.0f};
    m[1] = Vector3{y.x, y.y, y.z, 0.0f};
    m[2] = Vector3{z.x, z.y, z.z, 0.0f};
}

void DynamicLightEntry::SetPosition(const Vector3& position) {
    if (LightInstance* l = LiveLight(*this)) {
        Vector3& t = l->GetWorldTransform()[3];
        t = Vector3{position.x, position.y, position.z, t.w};
    }
}

void DynamicLightEntry::SetColour(uint8_t red, uint8_t green, uint8_t blue) {
    if (LightInstance* l = LiveLight(*this)) {
        l->SetColour(red, green, blue);
    }
}

void DynamicLightEntry::SetRadius(float value) {
    LightInstance* l = LiveLight(*this);
    if (l == nullptr) {
        return;
    }
    const bool changed = std::fabs(value - l->GetRadius()) >= DynamicLightChangeThreshold;
    flags = changed ? uint8_t(flags | Flag_RadiusChanged) : uint8_t(flags & ~Flag_RadiusChanged);
    if (changed) {
        l->SetRadius(value);
    }
}

void DynamicLightEntry::SetParameterB(float value) {
    LightInstance* l = LiveLight(*this);
    if (l == nullptr) {
        return;
    }
    const bool changed = std::fabs(value - l->GetParameterB()) >= DynamicLightChangeThreshold;
    flags = changed ? uint8_t(flags | Flag_ParameterBChanged) : uint8_t(flags & ~Flag_ParameterBChanged);
    if (changed) {
        l->SetParameterB(value);
    }
}

void DynamicLightEntry::SetChannel(uint32_t channel) {
    if (LightInstance* l = LiveLight(*this)) {
        l->SetChannel(channel);
    }
}

float DynamicLightEntry::GetFadeFactor() const {
    if (elapsed < fadeIn) {
        return float(elapsed) / float(fadeIn);
    }
    if (remaining != -1 && remaining < fadeOut) {
        return float(remaining) / float(fadeOut);
    }
    return 1.0f;
}

void DynamicLightEntry::SetIntensity(float value) {
    LightInstance* l = LiveLight(*this);
    if (l == nullptr) {
        return;
    }
    baseIntensity = value;
    float fade = GetFadeFactor();
    if (OwnerHidden(owner)) {
        fade = 0.0f;
    } else {
        fade *= 1.0f - OwnerDimming(owner);
    }
    l->SetFadeIntensity(fade * baseIntensity);
}

// The per-frame step ----------------------------------------------------------------------------------------

int32_t TakeDynamicLightTicks(float step4096) {
    DynamicLightPool& pool = Pool();
    const uint32_t whole = step4096 > 0.0f ? uint32_t(step4096) : 0u;
    const uint64_t total = uint64_t(whole) + pool.tickRemainder;
    pool.tickRemainder = uint32_t(total % 4096u);
    return int32_t(total / 4096u);
}

void UpdateDynamicLightTransform(DynamicLightEntry& entry) {
    LightInstance* light = LiveLight(entry);
    if (light == nullptr || (entry.flags & DynamicLightEntry::Flag_StaysInPlace) != 0 ||
        entry.followed == nullptr) {
        return;
    }
    Matrix& world = light->GetWorldTransform();
    if (entry.boneKind != 0) {
        Matrix bone;
        if (entry.followed->GetBoneTransform(entry.boneKind, entry.boneId, &bone, false)) {
            world = bone;
        }
        return;
    }
    const Vector3& p = entry.followed->m_position;
    world[3] = Vector3{p.x, p.y, p.z, world[3].w};
}

void UpdateDynamicLights(int32_t ticks) {
    DynamicLightPool& pool = Pool();
    LightManager* manager = LightManager::Get();
    for (uint32_t i = 0; i < pool.count;) {
        DynamicLightEntry& entry = pool.entries[i];
        float c = entry.GetFadeFactor();
        entry.elapsed += ticks;
        if (entry.remaining != -1) {
            entry.remaining -= ticks;
            if (entry.remaining <= 0) {
                RemoveEntryAt(i); // the last entry moved here is handled next
                continue;
            }
        }
        LightInstance* light = LiveLight(entry);
        ++i;
        if (light == nullptr || manager == nullptr) {
            continue;
        }
        UpdateDynamicLightTransform(entry);
        c *= 1.0f - OwnerDimming(entry.owner);
        if (OwnerHidden(entry.owner)) {
            c = 0.0f;
        }
        light->SetStreamUnit(StreamUnit::FindLoaded(OwnerUnitId(entry.owner)));
        c *= entry.baseIntensity;
        light->SetFadeIntensity(c);
        if (light->GetRenderLight() != nullptr) {
            ApplyDynamicState(*light, entry);
            entry.flags &=
                uint8_t(~(DynamicLightEntry::Flag_RadiusChanged | DynamicLightEntry::Flag_ParameterBChanged));
        } else {
            light->Refresh();
        }
    }
}

} // namespace qel
