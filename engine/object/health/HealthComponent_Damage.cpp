// The path of a hit through the health component: direction angles, the invincibility gate, deferral,
// attribution, contact memory, the multipliers of the health data and the final change of the hit points;
// the queued-damage pool pass, contact damage and damage over time.
#include "engine/object/HealthComponent.h"

#include "engine/core/math/Angle.h"
#include "engine/core/math/Euler.h"
#include "engine/core/math/Heading.h"
#include "engine/core/math/Matrix.h"
#include "engine/core/math/Quat.h"
#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/object/health/HealthMath.h"
#include "engine/object/health/HealthServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qel {

namespace {

constexpr float NearZero = 0.000015258789f;
constexpr float DegreesPerRadian = 57.295776f;

bool IsNearZero(const Vector3& v) {
    return std::fabs(v.x) < NearZero && std::fabs(v.y) < NearZero && std::fabs(v.z) < NearZero;
}

uint64_t LiveHandle(uint64_t handle) {
    return Instance::FromHandle(handle) != nullptr ? handle : 0;
}

bool ServiceSwitch(bool (*query)()) {
    return query != nullptr && query();
}

// The instance that owns the damage: the owner handle's when live, else the damager's.
Instance* DamageOwnerOf(const DamageData& record) {
    if (Instance* owner = Instance::FromHandle(record.owner)) {
        return owner;
    }
    return Instance::FromHandle(record.damager);
}

} // namespace

void HealthComponent::ComputeHitDirection(const Instance* victim, DamageData& record) {
    if (victim == nullptr || IsNearZero(record.hitDirection)) {
        return;
    }
    // The direction in the victim's axes (the rotation of its world matrix).
    Matrix world;
    EulerXYZToMatrix(world, victim->m_rotation);
    Vector3 local;
    InverseTransformPoint(world, Vector3{}, record.hitDirection, local);
    record.verticalAngle = DegreesPerRadian * WrapAnglePi(PitchFromVector(local));
    if (std::fabs(local.x) < NearZero && std::fabs(local.y) < NearZero) {
        record.horizontalAngle = 0.0f;
    } else {
        record.horizontalAngle = DegreesPerRadian * WrapAnglePi(HeadingFromVector(-local));
    }
    const float v = record.verticalAngle;
    const float h = record.horizontalAngle;
    if (v >= 45.0f && v <= 135.0f) {
        record.directionSector = 2;
    } else if (v >= -135.0f && v <= -45.0f) {
        record.directionSector = 4;
    } else if (h >= -45.0f && h < 45.0f) {
        record.directionSector = 1;
    } else if (h >= 45.0f && h < 135.0f) {
        record.directionSector = 3;
    } else if (h >= -135.0f && h < -45.0f) {
        record.directionSector = 5;
    } else {
        record.directionSector = 6;
    }
    const Vector3 offset = record.hitPosition - record.attackerPosition;
    if (!IsNearZero(offset)) {
        Vector3 forward;
        QuatRotateVector(forward, record.attackerOrientation, Vector3{0.0f, -1.0f, 0.0f, 0.0f});
        forward.z = 0.0f;
        record.attackerVictimAngle = DegreesPerRadian * WrapAnglePi(HeadingBetweenVectors(forward, offset));
    }
}

void HealthComponent::RecordDamage(const DamageData& record) {
    m_lastDamage = record;
    // The hit reaction and its effect, started where the hit landed along its direction.
    int32_t effectId = 0;
    m_lastDamage.hitReaction = SelectHitReaction(m_lastDamage, &effectId);
    m_lastDamage.hitEffectId = effectId;
    const HealthServices& services = GetHealthServices();
    if (effectId != 0 && services.startHitEffect != nullptr) {
        Vector3 direction = m_lastDamage.hitDirection;
        const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                       direction.z * direction.z);
        if (length > 0.0f) {
            direction = Vector3{direction.x / length, direction.y / length, direction.z / length, 0.0f};
        }
        services.startHitEffect(effectId, Instance::FromHandle(m_lastDamage.damager), m_lastDamage.hitPosition,
                                direction);
    }
    if ((record.flags & DamageData::Flag_KeepHitEffect) == 0) {
        std::memset(m_hitEffect, 0, sizeof(m_hitEffect));
    }
    if (services.refreshAnimationDamage != nullptr) {
        if (Instance* owner = GetOwnerInstance()) {
            services.refreshAnimationDamage(owner);
        }
    }
}

void HealthComponent::SetCustomHitEffect(const uint8_t block[HitEffectBlockSize]) {
    std::memcpy(m_hitEffect, block, HitEffectBlockSize);
}

bool HealthComponent::ApplyDamageModifiers(DamageData& record) const {
    if (m_data == nullptr) {
        return false;
    }
    bool applied = false;
    for (uint32_t i = 0; i < m_data->damageModifierCount; ++i) {
        const DamageModifier& modifier = m_data->damageModifiers[i];
        const Instance* tested = modifier.testDamageOwner != 0 ? Instance::FromHandle(record.owner)
                                                               : GetOwnerInstance();
        if (tested == nullptr || !HealthHasTrait(tested, int16_t(modifier.trait))) {
            continue;
        }
        if (modifier.damageType == DamageData::DamageType_Any || modifier.damageType == record.damageType) {
            record.amount *= modifier.multiplier;
            if (modifier.bypassStages != 0) {
                record.flags |= DamageData::Flag_BypassStages;
            }
            applied = true;
        }
    }
    return applied;
}

void HealthComponent::MarkAttackerTraits(DamageData& record) const {
    if (m_data == nullptr) {
        return;
    }
    const Instance* damageOwner = DamageOwnerOf(record);
    if (damageOwner != nullptr) {
        for (uint32_t i = 0; i < m_data->markedTraitCount; ++i) {
            const int16_t trait = m_data->markedTraits[i];
            if (trait != -1 && HealthHasTrait(damageOwner, trait)) {
                record.flags |= DamageData::Flag_MarkedAttacker;
                break;
            }
        }
    }
    float multiplier = 1.0f;
    if (FriendlyMultiplier(record, &multiplier)) {
        record.amount = float(HealthTrunc(multiplier * record.amount));
    }
}

bool HealthComponent::FriendlyMultiplier(const DamageData& record, float* multiplier) const {
    const HealthServices& services = GetHealthServices();
    if (m_data == nullptr || m_data->friendlyScalingOn == 0 || (record.flags & DamageData::Flag_MarkedAttacker) != 0 ||
        !ServiceSwitch(services.teamDamage)) {
        return false;
    }
    const Instance* damageOwner = DamageOwnerOf(record);
    const Instance* owner = GetOwnerInstance();
    if (damageOwner == nullptr || owner == nullptr || damageOwner == owner || services.areTeamsAllied == nullptr ||
        !services.areTeamsAllied(Instance::GetTeam(damageOwner), Instance::GetTeam(owner))) {
        return false;
    }
    for (uint32_t i = 0; i < m_data->exemptTypeCount; ++i) {
        if (m_data->exemptTypes[i] == record.damageType) {
            return false;
        }
    }
    *multiplier = m_data->friendlyMultiplier;
    return true;
}

bool HealthComponent::ApplyDamage(DamageData& record) {
    Instance* owner = GetOwnerInstance();
    DamageNotification notification = record.ToNotification();
    const bool invincible = IsInvincible() && (record.flags & DamageData::Flag_IgnoreInvincibility) == 0;
    if (!(record.amount > 0.0f) || invincible) {
        if (m_damageFilterHook != nullptr) {
            notification.amount = 0;
            m_damageFilterHook(owner, &notification);
        }
        return false;
    }
    MarkAttackerTraits(record);
    const HealthServices& services = GetHealthServices();
    if (m_data != nullptr && ServiceSwitch(services.teamDamage)) {
        if (const Instance* damageOwner = DamageOwnerOf(record)) {
            const int32_t team = Instance::GetTeam(damageOwner);
            for (uint32_t i = 0; i < m_data->teamMultiplierCount; ++i) {
                if (m_data->teamMultipliers[i].team == team) {
                    record.amount = float(HealthTrunc(m_data->teamMultipliers[i].multiplier * record.amount));
                    break;
                }
            }
        }
    }
    if (m_damageFilterHook != nullptr) {
        notification.amount = HealthTrunc(record.amount);
        if (m_damageFilterHook(owner, &notification)) {
            record.amount = float(notification.amount);
        }
    }
    if (!(record.amount > 0.0f)) {
        return false;
    }
    RecordDamage(record);
    const uint16_t flags = m_lastDamage.flags;
    ChangeHealth(-m_lastDamage.amount, (flags & DamageData::Flag_BypassStages) != 0, nullptr,
                 (flags & DamageData::Flag_LeaveOne) != 0, (flags & DamageData::Flag_PierceBarriers) != 0,
                 m_lastDamage.barrierThreshold);
    if (m_damageAppliedHook != nullptr) {
        notification.hitReaction = m_lastDamage.hitReaction;
        m_damageAppliedHook(owner, &notification);
    }
    if (owner != nullptr && services.interruptInteractionOnDamage != nullptr) {
        services.interruptInteractionOnDamage(owner);
    }
    return true;
}

std::vector<ContactDamageEntry>* HealthComponent::FindContactList(uint64_t key) {
    for (auto& [damager, list] : m_contactDamage) {
        if (damager == key) {
            return &list;
        }
    }
    return nullptr;
}

const std::vector<ContactDamageEntry>* HealthComponent::FindContactDamage(uint64_t damagerKey) const {
    return const_cast<HealthComponent*>(this)->FindContactList(damagerKey);
}

void HealthComponent::MergeContact(std::vector<ContactDamageEntry>& list, const ContactDamageEntry& entry) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].hitPrimitive == entry.hitPrimitive) {
            ContactDamageEntry merged = list[i];
            merged.amount = HealthClamp(int64_t(merged.amount) + entry.amount);
            if (entry.amount > 0) {
                // A hit that added damage moves its entry to the end.
                list.erase(list.begin() + std::ptrdiff_t(i));
                list.push_back(merged);
            } else {
                list[i] = merged;
            }
            return;
        }
    }
    list.push_back(entry);
}

bool HealthComponent::ProcessDamage(DamageData& record) {
    Instance* owner = GetOwnerInstance();
    ComputeHitDirection(owner, record);
    if ((record.flags & DamageData::Flag_IgnoreInvincibility) == 0 &&
        ((m_healthFlags & (HF_IgnoreDamage | HF_IgnoreDamage2)) != 0 || IsInvincible())) {
        m_contactDamage.clear();
        return false;
    }
    if (owner != nullptr && (owner->GetStateFlags() & Instance::ISF_DEFER_DAMAGE) != 0) {
        QueueDamage(record);
        return false;
    }
    const HealthServices& services = GetHealthServices();
    if ((m_stateFlags & SF_Initialised) != 0 && !NetHasSession() && ServiceSwitch(services.creditPlayer)) {
        if (Instance::FromHandle(m_localPlayerHandle) == nullptr) {
            m_localPlayerHandle = services.findLocalPlayer != nullptr ? services.findLocalPlayer() : 0;
        }
        if ((record.flags & DamageData::Flag_NoPlayerCredit) == 0) {
            const Instance* attacker = record.GetAttacker();
            if (attacker == nullptr || attacker == owner ||
                (attacker->m_flags & (Instance::IF_PLAYER | Instance::IF_NPC)) == 0) {
                record.credited = LiveHandle(m_localPlayerHandle);
            }
        }
    }
    if (m_hitPointSet.hitPoints <= 0) {
        if (record.armorMode != DamageData::Armor_Skip) {
            HandleDamageWhileDead(record);
        }
        return false;
    }
    RecordDamage(record);
    m_lastDamage.accumulatedDamage = 0;

    const uint32_t clock = HealthClockMs();
    const uint64_t key = LiveHandle(record.damager);
    const bool immediate =
        record.applyMode == DamageData::Apply_Immediate || record.applyMode == DamageData::Apply_ImmediateNoContact;
    const int32_t expires = record.contactTimeMs < 0 ? -1 : int32_t(clock + uint32_t(record.contactTimeMs));
    if (!immediate) {
        if (std::vector<ContactDamageEntry>* list = FindContactList(key)) {
            if (record.applyMode != DamageData::Apply_Probe) {
                for (ContactDamageEntry& entry : *list) {
                    if (entry.hitPrimitive == record.hitPrimitive) {
                        if (entry.damageType == record.damageType &&
                            entry.applyMode == DamageData::Apply_Continuous) {
                            entry.expires = expires; // a continuous contact is only refreshed
                            return false;
                        }
                        break;
                    }
                }
            } else if (record.armorMode == DamageData::Armor_Normal) {
                record.armorMode = DamageData::Armor_Only; // a probe touches armour only
            } else {
                return false;
            }
        }
    }

    const bool armorHit = record.armorMode != DamageData::Armor_Skip && ApplyArmor(record, false);
    if (record.armorMode == DamageData::Armor_Only) {
        return armorHit;
    }
    if (record.armorMode == DamageData::Armor_Accumulated && m_lastDamage.accumulatedDamage > 0) {
        record.amount = float(m_lastDamage.accumulatedDamage);
    }
    ApplyDamageModifiers(record);
    const bool applied = record.applyMode == DamageData::Apply_Continuous ||
                                 record.applyMode == DamageData::Apply_Merged
                             ? true
                             : ApplyDamage(record);
    if (record.amount > 0.0f) {
        AddHitDirection(record.GetAttacker());
    }
    if (!applied) {
        if (!armorHit) {
            return false;
        }
        if (m_damageAppliedHook != nullptr) {
            DamageNotification notification = m_lastDamage.ToNotification();
            notification.hitReaction = m_lastDamage.hitReaction;
            m_damageAppliedHook(owner, &notification);
        }
        return true;
    }
    if (record.contactTimeMs != 0 && !immediate) {
        ContactDamageEntry entry;
        entry.amount = HealthTrunc(record.amount);
        entry.hitPosition = record.hitPosition;
        entry.damageType = record.damageType;
        entry.applyMode = record.applyMode;
        entry.hitPrimitive = record.hitPrimitive;
        entry.hitPrimitiveGroup = record.hitPrimitiveGroup;
        entry.hitPrimitiveType = record.hitPrimitiveType;
        entry.hitPrimitiveId = record.hitPrimitiveId;
        entry.damager = LiveHandle(record.damager);
        entry.owner = LiveHandle(record.owner);
        entry.lastApplied = clock - 200;
        entry.expires = expires;
        entry.armorPartHit = (record.flags & DamageData::Flag_LeaveOne) != 0 ? 1 : 0;
        entry.armorGroup = record.armorGroup;
        entry.armorPart = record.armorPart;
        entry.graceTimeMs = HealthTrunc(record.graceTimeMs);
        std::vector<ContactDamageEntry>* list = FindContactList(key);
        if (list == nullptr) {
            m_contactDamage.emplace_back(key, std::vector<ContactDamageEntry>{});
            list = &m_contactDamage.back().second;
        }
        if (record.applyMode == DamageData::Apply_Merged) {
            MergeContact(*list, entry);
        } else if (std::none_of(list->begin(), list->end(), [&](const ContactDamageEntry& e) {
                       return e.hitPrimitive == entry.hitPrimitive;
                   })) {
            list->push_back(entry);
        }
    }
    return true;
}

int32_t HealthComponent::PreviewDamage(DamageData& record, HealthResult* result) {
    ComputeHitDirection(GetOwnerInstance(), record);
    result->hitPoints = m_hitPointSet.hitPoints;
    if (m_hitPointSet.hitPoints <= 0) {
        return 0;
    }
    if (record.armorMode != DamageData::Armor_Skip) {
        result->armorHit = ApplyArmor(record, true) ? 1 : 0;
    }
    if (IsInvincible() && (record.flags & DamageData::Flag_IgnoreInvincibility) == 0) {
        return 0;
    }
    if (record.armorMode == DamageData::Armor_Only) {
        return 0;
    }
    if (record.armorMode == DamageData::Armor_Accumulated && m_lastDamage.accumulatedDamage > 0) {
        record.amount = float(m_lastDamage.accumulatedDamage);
    }
    ApplyDamageModifiers(record);
    return ChangeHealth(-record.amount, (record.flags & DamageData::Flag_BypassStages) != 0, result,
                        (record.flags & DamageData::Flag_LeaveOne) != 0, false, 0);
}

void HealthComponent::QueueDamage(const DamageData& record) {
    const uint64_t damager = LiveHandle(record.damager);
    if (damager != 0 &&
        std::find(m_damagerExclusions.begin(), m_damagerExclusions.end(), damager) != m_damagerExclusions.end()) {
        return;
    }
    m_queuedDamage.push_back(record);
}

void HealthComponent::ProcessQueuedDamage() {
    ComponentPool<HealthComponent>& pool = GetPool();
    for (auto it = pool.Begin(); !it.IsEnd(); it.Next()) {
        HealthComponent* health = it.Get();
        // Records queued while these are processed wait for the next pass.
        std::vector<DamageData> queued;
        queued.swap(health->m_queuedDamage);
        for (DamageData& record : queued) {
            health->ProcessDamage(record);
        }
        health->m_damagerExclusions.clear();
    }
    if (GetHealthServices().flushDamageMetrics != nullptr) {
        GetHealthServices().flushDamageMetrics();
    }
}

bool HealthComponent::ApplyContactDamage() {
    const uint32_t clock = HealthClockMs();
    bool applied = false;
    struct Merged {
        uint64_t damager;
        DamageData record;
        int32_t largest;
    };
    std::vector<Merged> merged;
    for (auto listIt = m_contactDamage.begin(); listIt != m_contactDamage.end();) {
        std::vector<ContactDamageEntry>& list = listIt->second;
        for (auto it = list.begin(); it != list.end();) {
            ContactDamageEntry& entry = *it;
            const bool alive = m_hitPointSet.hitPoints > 0;
            if (entry.expires >= 0 && uint32_t(entry.expires) < clock) {
                it = list.erase(it);
            } else if (entry.applyMode == DamageData::Apply_Continuous && alive &&
                       clock > entry.lastApplied + 200) {
                DamageData record;
                record.amount = float(HealthTrunc(float(clock - entry.lastApplied) * 0.001f * float(entry.amount)));
                record.damageType = entry.damageType;
                record.damager = LiveHandle(entry.damager);
                record.contactTimeMs = entry.expires == -1 ? -1 : 300;
                applied = ApplyDamage(record) || applied;
                entry.lastApplied = clock;
                ++it;
            } else if (entry.applyMode == DamageData::Apply_Merged && alive) {
                auto found = std::find_if(merged.begin(), merged.end(),
                                          [&](const Merged& m) { return m.damager == entry.damager; });
                if (found == merged.end()) {
                    Merged start{entry.damager, m_lastDamage, INT32_MIN};
                    DamageData& r = start.record;
                    r.amount = 0.0f;
                    r.damageType = entry.damageType;
                    r.damager = LiveHandle(entry.damager);
                    r.hitPosition = entry.hitPosition;
                    r.hitPrimitive = entry.hitPrimitive;
                    r.armorGroup = entry.armorGroup;
                    r.armorPart = entry.armorPart;
                    r.graceTimeMs = float(entry.graceTimeMs);
                    r.flags = uint16_t(DamageData::Flag_MayBeMarker |
                                       (entry.armorPartHit != 0 ? DamageData::Flag_LeaveOne : 0));
                    merged.push_back(start);
                    found = merged.end() - 1;
                }
                found->record.amount += float(entry.amount);
                if (entry.amount > found->largest) {
                    // The largest single hit decides which primitive the merged hit names.
                    found->largest = entry.amount;
                    const bool primitive = entry.hitPrimitive != nullptr;
                    found->record.hitPrimitiveGroup = primitive ? entry.hitPrimitiveGroup : 255;
                    found->record.hitPrimitiveId = primitive ? entry.hitPrimitiveId : -1;
                    found->record.hitPrimitiveType = primitive ? entry.hitPrimitiveType : -1;
                }
                it = list.erase(it);
            } else if (entry.applyMode == DamageData::Apply_Probe || !alive) {
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        listIt = list.empty() ? m_contactDamage.erase(listIt) : listIt + 1;
    }
    for (Merged& m : merged) {
        applied = ApplyDamage(m.record) || applied;
    }
    return applied;
}

void HealthComponent::RemoveContactDamageOfType(int32_t damageType) {
    for (auto listIt = m_contactDamage.begin(); listIt != m_contactDamage.end();) {
        std::vector<ContactDamageEntry>& list = listIt->second;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const ContactDamageEntry& e) { return e.damageType == damageType; }),
                   list.end());
        listIt = list.empty() ? m_contactDamage.erase(listIt) : listIt + 1;
    }
}

void HealthComponent::AddDamageOverTime(const DamageOverTime& item) {
    if (item.ticksLeft >= 1) {
        DamageOverTime added = item;
        added.accumulatedSeconds = 0.0f;
        m_damageOverTime.push_back(added);
    }
}

void HealthComponent::ApplyDamageOverTime() {
    const Instance* owner = GetOwnerInstance();
    const bool player = owner != nullptr && (owner->m_flags & (Instance::IF_PLAYER | Instance::IF_PLAYER_TIME)) != 0;
    const HealthServices& services = GetHealthServices();
    const float step = services.frameStepSeconds != nullptr ? services.frameStepSeconds(player) : 1.0f / 30.0f;
    for (size_t i = 0; i < m_damageOverTime.size();) {
        DamageOverTime& item = m_damageOverTime[i];
        item.accumulatedSeconds += step;
        if (item.accumulatedSeconds > item.intervalSeconds) {
            DamageData record;
            record.amount = float(item.amount);
            record.damageType = item.damageType;
            record.damager = LiveHandle(item.damager);
            record.owner = LiveHandle(item.owner);
            record.credited = LiveHandle(item.credited);
            ProcessDamage(record);
            // ProcessDamage may add items; the reference is taken again.
            DamageOverTime& ticked = m_damageOverTime[i];
            ticked.accumulatedSeconds = 0.0f;
            if (--ticked.ticksLeft <= 0) {
                m_damageOverTime.erase(m_damageOverTime.begin() + std::ptrdiff_t(i));
                continue;
            }
        }
        ++i;
    }
}

} // namespace qel
