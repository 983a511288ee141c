// Armour of the health component: the part states made at initialisation, the armour pass of a hit
// (multipliers by damage type, angle and distance, complete absorption, grace, part damage), part
// destruction and repair with the part's look and its covered collision primitives, and the armour queries.
#include "engine/object/HealthComponent.h"

#include "engine/core/event/EventSystem.h"
#include "engine/core/math/Random.h"
#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/object/NamedValueRef.h"
#include "engine/object/health/HealthMath.h"
#include "engine/object/health/HealthServices.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

ArmourServices& ArmourServicesStorage() {
    static ArmourServices services;
    return services;
}

constexpr int32_t Coverage_Listed = 0;
constexpr int32_t Coverage_PrimitiveGroup = 1;
constexpr int32_t Coverage_Every = 2;

constexpr int32_t PartDamage_Block = 0;
constexpr int32_t PartDamage_Absorb = 1;
constexpr int32_t PartDamage_Lost = 2;

// Collision primitives armour may cover: spheres, capsules, boxes and meshes that collide.
bool Coverable(const ArmourPrimitive& primitive) {
    const int32_t t = primitive.type;
    return (t == 1 || t == 5 || t == 10 || t == 13) && primitive.collideMode != 2;
}

std::vector<ArmourPrimitive> OwnerPrimitives(const Instance* owner) {
    std::vector<ArmourPrimitive> primitives;
    const ArmourServices& services = GetArmourServices();
    if (owner == nullptr || services.collisionPrimitives == nullptr) {
        return primitives;
    }
    primitives.resize(64);
    uint32_t count = services.collisionPrimitives(owner, primitives.data(), uint32_t(primitives.size()));
    if (count > primitives.size()) {
        primitives.resize(count);
        count = std::min<uint32_t>(count, services.collisionPrimitives(owner, primitives.data(), count));
    }
    primitives.resize(count);
    return primitives;
}

// Whether every trait condition of a type multiplier holds for the instance (mode 0: it has the trait,
// other modes: it has not).
bool ConditionsHold(const ArmorTypeMultiplier& multiplier, const Instance* owner) {
    for (uint32_t i = 0; i < multiplier.conditionCount; ++i) {
        const ArmorTraitCondition& condition = multiplier.conditions[i];
        const bool has = HealthHasTrait(owner, condition.trait);
        if (condition.mode == 0 ? !has : has) {
            return false;
        }
    }
    return true;
}

// The angle a selector measures: 0 the attacker-victim angle, 1 the horizontal angle of the hit.
float SelectedAngle(int32_t selector, const DamageData& record) {
    return selector == 0 ? record.attackerVictimAngle : selector == 1 ? record.horizontalAngle : 0.0f;
}

// The per-type part damage entry of a damage type that holds for the first player, or null.
const ArmorPartDamageEntry* FindPartDamageEntry(const ArmorType& type, int32_t damageType) {
    const HealthServices& services = GetHealthServices();
    const Instance* player =
        services.findLocalPlayer != nullptr ? Instance::FromHandle(services.findLocalPlayer()) : nullptr;
    for (uint32_t i = 0; i < type.partDamageEntryCount; ++i) {
        const ArmorPartDamageEntry& entry = type.partDamageEntries[i];
        if (entry.damageType != damageType) {
            continue;
        }
        if (entry.trait == -1) {
            return &entry;
        }
        const bool has = player != nullptr && HealthHasTrait(player, entry.trait);
        if (entry.traitMode == 0 ? has : !has) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

void SetArmourServices(const ArmourServices& services) {
    ArmourServicesStorage() = services;
}

const ArmourServices& GetArmourServices() {
    return ArmourServicesStorage();
}

const ArmorType* HealthComponent::PartType(const ArmorPart& part) const {
    return part.typeIndex >= 0 ? &m_data->armorTypes[part.typeIndex] : nullptr;
}

int32_t HealthComponent::GetArmorPartHitPoints(int32_t group, int32_t part) {
    const ArmorPartState* state = GetArmorPartState(group, part);
    return state != nullptr ? state->hitPoints : 0;
}

int32_t HealthComponent::GetPartDamageKind(const ArmorType& type, int32_t damageType) const {
    const ArmorPartDamageEntry* entry = FindPartDamageEntry(type, damageType);
    return entry != nullptr ? entry->kind : type.partDamageKind;
}

float HealthComponent::GetPartDamagePercent(const ArmorType& type, int32_t damageType) const {
    const ArmorPartDamageEntry* entry =
        damageType == DamageData::DamageType_None ? nullptr : FindPartDamageEntry(type, damageType);
    return (entry != nullptr ? entry->percent : type.partDamagePercent) * 0.01f;
}

void HealthComponent::InitArmour(Instance* owner) {
    m_partStates.assign(m_data->armorGroupCount, {});
    m_segmentMask = 0;
    m_primitiveMap.clear();
    if (m_data->armorGroupCount == 0) {
        return;
    }
    // The initial looks are taken before any part changes a primitive, so that restoring gives them back.
    for (const ArmourPrimitive& primitive : OwnerPrimitives(owner)) {
        if (Coverable(primitive)) {
            m_primitiveMap.emplace_back(primitive.primitive, primitive.look.Pack());
        }
    }
    for (uint32_t g = 0; g < m_data->armorGroupCount; ++g) {
        const ArmorGroup& group = m_data->armorGroups[g];
        m_partStates[g].assign(group.partCount, ArmorPartState{});
        for (uint32_t p = group.partCount; p-- > 0;) {
            const ArmorPart& part = group.parts[p];
            ArmorPartState& state = m_partStates[g][p];
            const ArmorType* type = PartType(part);
            state.hitPoints = type != nullptr ? type->hitPoints : 0;
            const bool present = part.presenceChance >= 100.0f || RandomRange(0.0f, 100.0f) < part.presenceChance;
            const bool destroyed = type != nullptr && type->destructible != 0 && state.hitPoints < 1;
            state.active = part.enabled != 0 && present && !destroyed ? 1 : 0;
            if (type == nullptr || group.enabled == 0) {
                state.active = 0;
                continue;
            }
            if (state.active != 0) {
                ApplyPartToPrimitives(int32_t(g), int32_t(p));
                SetPartLook(int32_t(g), int32_t(p), false);
            } else if (destroyed || type->destructible != 0 || (part.enabled != 0 && !present)) {
                // A destroyed, disabled destructible or absent part does not show.
                SetPartLook(int32_t(g), int32_t(p), true);
            }
        }
    }
    if (GetArmourServices().refreshCollisionObject != nullptr && owner != nullptr) {
        GetArmourServices().refreshCollisionObject(owner);
    }
}

int32_t HealthComponent::MatchGroupPrimitive(int32_t group, int32_t primitiveType, int32_t primitiveId,
                                             uint8_t primitiveGroup) {
    if (m_data == nullptr || group < 0 || uint32_t(group) >= m_data->armorGroupCount) {
        return -1;
    }
    const ArmorGroup& entry = m_data->armorGroups[group];
    if (entry.coverage != Coverage_Listed) {
        return -1;
    }
    for (uint32_t i = 0; i < entry.primitiveCount; ++i) {
        if (entry.primitives[i].primitiveType == primitiveType && entry.primitives[i].primitiveId == primitiveId) {
            return int32_t(i);
        }
    }
    // A hit that names no primitive id matches a listed primitive of its primitive group.
    if (primitiveId < 0 && primitiveGroup > 0 && entry.primitiveCount > 0) {
        const std::vector<ArmourPrimitive> primitives = OwnerPrimitives(GetOwnerInstance());
        for (uint32_t i = 0; i < entry.primitiveCount; ++i) {
            for (const ArmourPrimitive& primitive : primitives) {
                if (primitive.type == entry.primitives[i].primitiveType &&
                    primitive.id == entry.primitives[i].primitiveId) {
                    if (primitive.group == primitiveGroup) {
                        return int32_t(i);
                    }
                    break;
                }
            }
        }
    }
    return -1;
}

bool HealthComponent::GroupCoversHit(int32_t group, const DamageData& record) {
    const ArmorGroup& entry = m_data->armorGroups[group];
    if (entry.enabled == 0) {
        return false;
    }
    switch (entry.coverage) {
    case Coverage_Every: return true;
    case Coverage_PrimitiveGroup: return entry.primitiveGroup == record.hitPrimitiveGroup;
    case Coverage_Listed:
        return MatchGroupPrimitive(group, record.hitPrimitiveType, record.hitPrimitiveId, record.hitPrimitiveGroup) !=
               -1;
    default: return false;
    }
}

bool HealthComponent::GroupCoversPrimitive(int32_t group, const ArmourPrimitive& primitive) {
    const ArmorGroup& entry = m_data->armorGroups[group];
    switch (entry.coverage) {
    case Coverage_Every: return true;
    case Coverage_PrimitiveGroup: return entry.primitiveGroup == primitive.group;
    case Coverage_Listed: return MatchGroupPrimitive(group, primitive.type, primitive.id, primitive.group) != -1;
    default: return false;
    }
}

void HealthComponent::ApplyPartToPrimitives(int32_t group, int32_t part) {
    const ArmorPart& entry = m_data->armorGroups[group].parts[part];
    const ArmourServices& services = GetArmourServices();
    const bool flagsChange = entry.secondValue >= 1 && entry.secondValue <= 3;
    if ((entry.material == 0 && !flagsChange) || services.setPrimitiveLook == nullptr) {
        return;
    }
    for (const ArmourPrimitive& primitive : OwnerPrimitives(GetOwnerInstance())) {
        if (!Coverable(primitive) || !GroupCoversPrimitive(group, primitive)) {
            continue;
        }
        PrimitiveLook look = primitive.look;
        if (entry.material != 0) {
            look.material = uint32_t(entry.material);
        }
        // The second value switches flags A and C: 1 sets A and clears C, 2 sets both, 3 clears both.
        if (flagsChange) {
            look.flags[0] = entry.secondValue == 3 ? 0 : 1;
            look.flags[2] = entry.secondValue == 2 ? 1 : 0;
        }
        services.setPrimitiveLook(primitive.primitive, look);
    }
}

void HealthComponent::RefreshGroupPrimitives(int32_t group) {
    const ArmourServices& services = GetArmourServices();
    if (services.setPrimitiveLook == nullptr) {
        return;
    }
    for (const ArmourPrimitive& primitive : OwnerPrimitives(GetOwnerInstance())) {
        if (!Coverable(primitive) || !GroupCoversPrimitive(group, primitive)) {
            continue;
        }
        for (const auto& [known, packed] : m_primitiveMap) {
            if (known == primitive.primitive) {
                services.setPrimitiveLook(primitive.primitive, PrimitiveLook::Unpack(packed));
                break;
            }
        }
    }
    // The parts still present keep their look on the primitives, as initialisation gave it.
    const std::vector<ArmorPartState>& states = m_partStates[size_t(group)];
    for (size_t p = states.size(); p-- > 0;) {
        if (states[p].active != 0) {
            ApplyPartToPrimitives(group, int32_t(p));
        }
    }
}

void HealthComponent::SetPartLook(int32_t group, int32_t part, bool destroyed) {
    if (GetArmorPartState(group, part) == nullptr) {
        return;
    }
    const ArmorPart& entry = m_data->armorGroups[group].parts[part];
    Instance* owner = GetOwnerInstance();
    const ArmourServices& services = GetArmourServices();
    // Segments are numbered from 1; 0 and below name nothing.
    for (uint32_t i = 0; i < entry.intactSegmentCount; ++i) {
        const int32_t n = entry.intactSegments[i];
        if (n <= 0 || n > 64) {
            continue;
        }
        if (owner != nullptr && services.setSegmentHidden != nullptr) {
            services.setSegmentHidden(owner, uint32_t(n - 1), destroyed);
        }
        m_segmentMask |= uint64_t(1) << (n - 1);
        if (owner != nullptr && services.setSurvivalInstinctMask != nullptr) {
            services.setSurvivalInstinctMask(owner, m_segmentMask);
        }
    }
    for (uint32_t i = 0; i < entry.destroyedSegmentCount; ++i) {
        const int32_t n = entry.destroyedSegments[i];
        if (n <= 0 || n > 64) {
            continue;
        }
        if (owner != nullptr && services.setSegmentHidden != nullptr) {
            services.setSegmentHidden(owner, uint32_t(n - 1), !destroyed);
        }
    }
}

void HealthComponent::BroadcastArmourEvent(const char* name, const DamageData& record, int32_t group,
                                           int32_t part) const {
    ArmorHitRecord hit;
    hit.owner = m_ownerHandle;
    hit.damager = Instance::FromHandle(record.damager) != nullptr ? record.damager : 0;
    hit.damageType = record.damageType;
    hit.amount = HealthTrunc(record.amount);
    hit.group = group;
    hit.part = part;
    std::memcpy(hit.hitPosition, &record.hitPosition, sizeof(hit.hitPosition));
    std::memcpy(hit.attackerOrientation, &record.attackerOrientation, sizeof(hit.attackerOrientation));
    BroadcastToOwner(EventSystem::GetEventId(name), sizeof(hit), &hit);
}

void HealthComponent::ApplyArmourHit(int32_t oldHitPoints, int32_t newHitPoints, int32_t group, int32_t part) {
    ArmorPartState* state = GetArmorPartState(group, part);
    if (state == nullptr) {
        return;
    }
    if (m_data->armorImmuneOverrideOn != 0) {
        m_lastDamage.hitReaction = m_data->armorImmuneReaction;
    }
    state->hitPoints = newHitPoints;
    m_hitPointSet.MarkDirty(); // the parts' hit points travel with the hit points
    if (newHitPoints <= 0) {
        state->active = 0;
        SetPartLook(group, part, true);
        BroadcastArmourEvent("ArmorDestroy", m_lastDamage, group, part);
        RefreshGroupPrimitives(group);
        return;
    }
    // Only a part that survives counts its loss as the frame's armour damage.
    NamedValueRef frameDamage;
    frameDamage.Init(NamedValueRef::Kind_Instance, Symbol::FromName("_armor_damage_this_frame"), m_ownerHandle);
    frameDamage.SetInt(HealthClamp(int64_t(frameDamage.GetInt()) + oldHitPoints - newHitPoints));
    BroadcastArmourEvent("ArmorHitButNotDestroyed", m_lastDamage, group, part);
}

bool HealthComponent::DamageArmourItem(int32_t group, int32_t part, DamageData& record, bool query) {
    ArmorPartState* state = GetArmorPartState(group, part);
    if (state == nullptr || state->hitPoints < 1) {
        return false; // a destroyed part absorbs nothing
    }
    const ArmorType* type = PartType(m_data->armorGroups[group].parts[part]);
    if (type == nullptr) {
        return false;
    }
    const int32_t kind = GetPartDamageKind(*type, record.damageType);
    const float percent = GetPartDamagePercent(*type, record.damageType);
    const float amount = record.amount;
    const float share = kind == PartDamage_Absorb || kind == PartDamage_Lost ? percent : 1.0f;
    const int32_t old = state->hitPoints;
    // A hit never raises a part's hit points, and a hostile amount (negative, huge) wraps neither them nor
    // the amount passed on.
    const int32_t now =
        int32_t(std::clamp<int64_t>(int64_t(old) - HealthTrunc(share * amount), 0, std::max<int64_t>(old, 0)));
    if (!query) {
        RecordDamage(record);
        ApplyArmourHit(old, now, group, part);
    }
    float passing;
    if (record.armorMode == DamageData::Armor_Continue) {
        passing = float(HealthTrunc(record.force * amount * 0.01f));
    } else if (kind == PartDamage_Absorb) {
        passing = amount - float(HealthTrunc(percent * amount));
    } else if (kind == PartDamage_Lost) {
        passing = amount - float(int64_t(old) - int64_t(now));
    } else if (kind == PartDamage_Block) {
        passing = 0.0f;
        // The damager's contact is remembered, so that its continuing contact is refused.
        const uint64_t key = Instance::FromHandle(record.damager) != nullptr ? record.damager : 0;
        if (!query && record.contactTimeMs != 0) {
            std::vector<ContactDamageEntry>* list = FindContactList(key);
            if (list == nullptr) {
                m_contactDamage.emplace_back(key, std::vector<ContactDamageEntry>{});
                list = &m_contactDamage.back().second;
            }
            if (std::none_of(list->begin(), list->end(),
                             [&](const ContactDamageEntry& e) { return e.hitPrimitive == record.hitPrimitive; })) {
                ContactDamageEntry entry;
                entry.amount = 0;
                entry.hitPosition = record.hitPosition;
                entry.damageType = record.damageType;
                entry.applyMode = record.applyMode;
                entry.hitPrimitive = record.hitPrimitive;
                entry.hitPrimitiveGroup = record.hitPrimitiveGroup;
                entry.hitPrimitiveType = record.hitPrimitiveType;
                entry.hitPrimitiveId = record.hitPrimitiveId;
                entry.damager = key;
                entry.owner = Instance::FromHandle(record.owner) != nullptr ? record.owner : 0;
                const uint32_t clock = HealthClockMs();
                entry.lastApplied = clock - 200;
                entry.expires = record.contactTimeMs < 0 ? -1 : int32_t(clock + uint32_t(record.contactTimeMs));
                entry.armorGroup = int16_t(group);
                entry.armorPart = int16_t(part);
                list->push_back(entry);
            }
        }
    } else {
        passing = amount;
    }
    record.amount = std::max(passing, 0.0f);
    return true;
}

bool HealthComponent::ApplyArmor(DamageData& record, bool query) {
    if (m_data == nullptr || m_partStates.empty()) {
        return false;
    }
    float distance = -9999.0f;
    if (const Instance* damageOwner = Instance::FromHandle(record.owner)) {
        distance = Length(record.hitPosition - damageOwner->m_position);
    } else if (const Instance* damager = Instance::FromHandle(record.damager)) {
        distance = Length(record.hitPosition - damager->m_position);
    }
    const Instance* owner = GetOwnerInstance();
    bool armorHit = false;
    bool continuing = false;
    for (int32_t g = 0; g < int32_t(m_partStates.size()); ++g) {
        std::vector<ArmorPartState>& states = m_partStates[size_t(g)];
        if (std::none_of(states.begin(), states.end(), [](const ArmorPartState& s) { return s.active != 0; }) ||
            !GroupCoversHit(g, record)) {
            continue;
        }
        const ArmorGroup& group = m_data->armorGroups[g];
        for (int32_t p = 0; p < int32_t(states.size()); ++p) {
            ArmorPartState& state = states[size_t(p)];
            const ArmorPart& part = group.parts[p];
            const ArmorType* type = PartType(part);
            if (state.active == 0 || type == nullptr) {
                continue;
            }
            if (part.angleWindowCount > 0) {
                bool inside = false;
                for (uint32_t w = 0; w < part.angleWindowCount && !inside; ++w) {
                    const ArmorAngleWindow& window = part.angleWindows[w];
                    const float value = SelectedAngle(window.selector, record);
                    inside = window.lower < value && value <= window.upper;
                }
                if (!inside) {
                    continue;
                }
            }
            if (part.includeFilter != 0) {
                bool listed = false;
                for (uint32_t i = 0; i < type->typeMultiplierCount && !listed; ++i) {
                    listed = type->typeMultipliers[i].damageType == record.damageType;
                }
                if (!listed) {
                    continue;
                }
            } else if (std::find(part.excludedTypes, part.excludedTypes + part.excludedTypeCount,
                                 record.damageType) != part.excludedTypes + part.excludedTypeCount) {
                continue;
            }
            // Direct destruction: the part is destroyed by an overwhelming hit; the record keeps its amount
            // (or, in destroy-only mode, deals nothing more).
            if ((record.armorMode == DamageData::Armor_Destroy || record.armorMode == DamageData::Armor_DestroyOnly) &&
                type->destructible != 0) {
                if (state.hitPoints >= 1) {
                    const float saved = record.amount;
                    record.amount = std::max(1e9f, float(state.hitPoints));
                    armorHit = DamageArmourItem(g, p, record, query);
                    record.amount = float(HealthTrunc(saved));
                    if (record.armorMode == DamageData::Armor_DestroyOnly) {
                        record.amount = 0.0f;
                        return armorHit;
                    }
                }
                continue;
            }
            if (type->changesAmount != 0) {
                // The type multiplier: an exact damage type wins over "any", whichever comes first.
                float n = 1.0f;
                int32_t k = -1;
                bool exact = false;
                for (uint32_t i = 0; i < type->typeMultiplierCount; ++i) {
                    const ArmorTypeMultiplier& entry = type->typeMultipliers[i];
                    if (!ConditionsHold(entry, owner)) {
                        continue;
                    }
                    if (entry.damageType == record.damageType) {
                        n = entry.multiplier;
                        k = int32_t(i);
                        exact = true;
                    } else if (entry.damageType == DamageData::DamageType_Any && !exact) {
                        n = entry.multiplier;
                        k = int32_t(i);
                    }
                }
                float q = 1.0f;
                int32_t pIndex = -1;
                for (uint32_t i = 0; i < type->angleMultiplierCount; ++i) {
                    const ArmorAngleMultiplier& entry = type->angleMultipliers[i];
                    const float value = SelectedAngle(entry.selector, record);
                    if (entry.lower < value && value <= entry.upper) {
                        q = entry.multiplier;
                        pIndex = int32_t(i);
                    }
                }
                float r = 1.0f;
                int32_t s = -1;
                if (distance > 0.0f) {
                    for (uint32_t i = 0; i < type->distanceMultiplierCount; ++i) {
                        const ArmorDistanceMultiplier& entry = type->distanceMultipliers[i];
                        if (entry.lower <= distance && distance < entry.upper) {
                            r = entry.multiplier;
                            s = int32_t(i);
                        }
                    }
                }
                float multiplier = 1.0f;
                switch (type->combineMode) {
                case 0: multiplier = k >= 0 ? n : pIndex >= 0 ? q : s >= 0 ? r : 1.0f; break;
                case 1: multiplier = pIndex >= 0 ? q : k >= 0 ? n : s >= 0 ? r : 1.0f; break;
                case 2: multiplier = s >= 0 ? r : k >= 0 ? n : pIndex >= 0 ? q : 1.0f; break;
                case 3:
                    multiplier = (k >= 0 ? n : 0.0f) + (pIndex >= 0 ? q : 0.0f) + (s >= 0 ? r : 0.0f);
                    break;
                case 4: multiplier = q * n * r; break;
                default: multiplier = 1.0f; break;
                }
                const float v = multiplier * record.amount;
                // A reduced hit never drops below one point.
                record.amount = v <= 0.00001f || v >= 1.0f ? v : 1.0f;
                if (v <= 0.0f && multiplier <= 0.0f) {
                    // Completely absorbed.
                    if (!query) {
                        RecordDamage(record);
                        if (m_data->armorImmuneOverrideOn != 0) {
                            m_lastDamage.hitReaction = m_data->armorImmuneReaction;
                        }
                        BroadcastArmourEvent("ArmorInvulnerableHit", record, g, p);
                    }
                    return true;
                }
                if (type->bypassStagesOnMatch != 0 && (k >= 0 || pIndex >= 0)) {
                    record.flags = uint16_t((record.flags & ~DamageData::Flag_BypassStages) |
                                            ((type->bypassStagesOnMatch & 1) != 0 ? DamageData::Flag_BypassStages : 0));
                }
            }
            if (!(record.amount > 0.0f)) {
                return armorHit;
            }
            // Grace: a hit on the part leaves its wearer one hit point, for as long as the grace runs, once.
            if (!query && state.graceUsed == 0) {
                if (state.graceRunning != 0) {
                    record.flags |= DamageData::Flag_LeaveOne;
                    record.armorGroup = int16_t(g);
                    record.armorPart = int16_t(p);
                    return armorHit;
                }
                if (type->grace != 0) {
                    record.flags |= DamageData::Flag_LeaveOne;
                    record.armorGroup = int16_t(g);
                    record.armorPart = int16_t(p);
                    record.graceTimeMs = type->graceSeconds * 1000.0f;
                }
            }
            if (type->destructible != 0 && !continuing) {
                armorHit = DamageArmourItem(g, p, record, query);
            }
            if (record.armorMode == DamageData::Armor_Continue && m_lastDamage.accumulatedDamage > 0) {
                continuing = true;
            } else if (!(record.amount > 0.0f)) {
                return armorHit;
            }
        }
    }
    return armorHit;
}

bool HealthComponent::SetArmourItemHitPoints(int32_t value, int32_t group, int32_t part, bool fromNetwork) {
    ArmorPartState* state = GetArmorPartState(group, part);
    if (state == nullptr) {
        return false;
    }
    if (NetIsSessionClient() && !fromNetwork) {
        return true; // the host decides
    }
    if (m_data->armorGroups[group].enabled == 0) {
        return false;
    }
    const ArmorPart& entry = m_data->armorGroups[group].parts[part];
    const ArmorType* type = PartType(entry);
    const int32_t old = state->hitPoints;
    state->hitPoints = value;
    if (type != nullptr && type->destructible != 0) {
        if (old <= 0 && value > 0) {
            state->active = entry.enabled != 0 ? 1 : 0;
            SetPartLook(group, part, false);
            RefreshGroupPrimitives(group);
        } else if (old > 0 && value <= 0) {
            state->active = 0;
            SetPartLook(group, part, true);
            RefreshGroupPrimitives(group);
        }
    }
    return true;
}

bool HealthComponent::ResetArmourItem(int32_t group, int32_t part) {
    if (GetArmorPartState(group, part) == nullptr) {
        return false;
    }
    const ArmorType* type = PartType(m_data->armorGroups[group].parts[part]);
    return SetArmourItemHitPoints(type != nullptr ? type->hitPoints : 0, group, part, false);
}

bool HealthComponent::SetArmorPartActive(bool active, int32_t group, int32_t part, bool fromNetwork) {
    ArmorPartState* state = GetArmorPartState(group, part);
    if (state == nullptr) {
        return false;
    }
    if (NetIsSessionClient() && !fromNetwork) {
        return true;
    }
    if (m_data->armorGroups[group].enabled == 0) {
        return false;
    }
    const ArmorType* type = PartType(m_data->armorGroups[group].parts[part]);
    if (type != nullptr && type->destructible != 0) {
        if (state->hitPoints < 1 && active) {
            SetPartLook(group, part, false);
        } else if (state->hitPoints >= 1 && !active) {
            SetPartLook(group, part, true);
        }
    }
    const bool changed = (state->active != 0) != active;
    state->active = active ? 1 : 0;
    if (changed) {
        RefreshGroupPrimitives(group);
    }
    return true;
}

bool HealthComponent::IsArmorAt(uint8_t primitiveGroup, const void* primitive, int32_t mode) {
    Instance* owner = GetOwnerInstance();
    if (m_data == nullptr || owner == nullptr) {
        return false;
    }
    const EventTargetHooks& hooks = EventSystem::GetTargetHooks();
    if (hooks.getObjectFlags != nullptr && (hooks.getObjectFlags(owner) & 0x20000) != 0) {
        return false;
    }
    const std::vector<ArmourPrimitive> primitives = OwnerPrimitives(owner);
    for (int32_t g = 0; g < int32_t(m_partStates.size()); ++g) {
        const ArmorGroup& group = m_data->armorGroups[g];
        for (const ArmourPrimitive& candidate : primitives) {
            if (!Coverable(candidate) ||
                (primitive != nullptr ? candidate.primitive != primitive : candidate.group != primitiveGroup) ||
                !GroupCoversPrimitive(g, candidate)) {
                continue;
            }
            for (uint32_t p = 0; p < group.partCount; ++p) {
                const ArmorType* type = PartType(group.parts[p]);
                if (m_partStates[size_t(g)][p].active == 0 || type == nullptr) {
                    continue;
                }
                const bool destructible = type->destructible != 0;
                if (mode == 0 || (destructible && mode == 1) || (!destructible && mode == 2)) {
                    return true;
                }
            }
        }
    }
    return false;
}

bool HealthComponent::HasImmuneArmor(int32_t primitiveType, int32_t primitiveId, uint8_t primitiveGroup) {
    if (m_data == nullptr) {
        return false;
    }
    ArmourPrimitive probe;
    probe.type = primitiveType;
    probe.id = primitiveId;
    probe.group = primitiveGroup;
    for (int32_t g = 0; g < int32_t(m_partStates.size()); ++g) {
        const ArmorGroup& group = m_data->armorGroups[g];
        if (!GroupCoversPrimitive(g, probe)) {
            continue;
        }
        for (uint32_t p = 0; p < group.partCount; ++p) {
            const ArmorType* type = PartType(group.parts[p]);
            if (m_partStates[size_t(g)][p].active == 0 || type == nullptr) {
                continue;
            }
            for (uint32_t i = 0; i < type->typeMultiplierCount; ++i) {
                if (type->typeMultipliers[i].damageType == DamageData::DamageType_Any &&
                    type->typeMultipliers[i].multiplier == 0.0f) {
                    return true;
                }
            }
        }
    }
    return false;
}

} // namespace qel
