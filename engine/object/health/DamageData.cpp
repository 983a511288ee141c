// The damage record's defaults, copy and attacker look-ups.
#include "engine/object/health/DamageData.h"

#include "engine/instance/Instance.h"
#include "engine/object/health/HealthMath.h"

namespace qel {

void DamageData::Init() {
    amount = 0.0f;
    damageType = DamageType_None;
    applyMode = Apply_Immediate;
    hitReaction = 0;
    armorMode = Armor_Normal;
    force = -1.0f;
    hitEffectId = 0;
    hitPosition = Vector3{};
    attackerPosition = Vector3{};
    attackerOrientation = Quat{0.0f, 0.0f, 0.0f, 0.0f};
    hitDirection = Vector3{};
    damager = 0;
    owner = 0;
    credited = 0;
    extraValue = 0;
    sourceReference = 0;
    hitPrimitive = nullptr;
    contactTimeMs = 300;
    impulse = 0.0f;
    horizontalAngle = 0.0f;
    verticalAngle = 0.0f;
    directionSector = 0;
    attackerVictimAngle = 0.0f;
    barrierThreshold = 0;
    accumulatedDamage = 0;
    hitPrimitiveType = -1;
    hitPrimitiveId = -1;
    armorGroup = -1;
    armorPart = -1;
    graceTimeMs = 0.0f;
    hitPrimitiveGroup = 255;
    flags = Flag_MayBeMarker;
    flags2 = 0;
}

DamageData& DamageData::operator=(const DamageData& other) {
    if (this == &other) {
        return *this;
    }
    amount = other.amount;
    damageType = other.damageType;
    applyMode = other.applyMode;
    hitReaction = other.hitReaction;
    armorMode = other.armorMode;
    force = other.force;
    hitEffectId = other.hitEffectId;
    hitPosition = other.hitPosition;
    attackerPosition = other.attackerPosition;
    attackerOrientation = other.attackerOrientation;
    hitDirection = other.hitDirection;
    damager = other.damager;
    owner = other.owner;
    credited = other.credited;
    extraValue = other.extraValue;
    sourceReference = other.sourceReference;
    hitPrimitive = other.hitPrimitive;
    contactTimeMs = other.contactTimeMs;
    impulse = other.impulse;
    horizontalAngle = other.horizontalAngle;
    verticalAngle = other.verticalAngle;
    directionSector = other.directionSector;
    attackerVictimAngle = other.attackerVictimAngle;
    barrierThreshold = other.barrierThreshold;
    accumulatedDamage = other.accumulatedDamage;
    hitPrimitiveType = other.hitPrimitiveType;
    hitPrimitiveId = other.hitPrimitiveId;
    armorGroup = other.armorGroup;
    armorPart = other.armorPart;
    graceTimeMs = other.graceTimeMs;
    hitPrimitiveGroup = other.hitPrimitiveGroup;
    flags = other.flags;
    flags2 = uint16_t((flags2 & ~1u) | (other.flags2 & 1u));
    return *this;
}

Instance* DamageData::GetAttacker() const {
    for (const uint64_t handle : {credited, owner, damager}) {
        if (Instance* instance = Instance::FromHandle(handle)) {
            return instance;
        }
    }
    return nullptr;
}

DamageNotification DamageData::ToNotification() const {
    DamageNotification n;
    n.damager = Instance::FromHandle(damager);
    n.owner = Instance::FromHandle(owner);
    n.attacker = GetAttacker();
    n.hitPrimitiveType = hitPrimitiveType;
    n.hitPrimitiveGroup = hitPrimitiveGroup;
    n.amount = HealthTrunc(amount);
    n.flag100 = (flags & 0x100) != 0 ? 1 : 0;
    n.flag1000 = (flags & 0x1000) != 0 ? 1 : 0;
    n.secondFlag = (flags2 & 1) != 0 ? 1 : 0;
    n.damageType = damageType;
    n.hitReaction = 0;
    n.hitPosition = hitPosition;
    n.hitDirection = hitDirection;
    return n;
}

Instance* DamageData::GetAttackerInstance() const {
    return Instance::FromHandle(damager);
}

} // namespace qel
