// qel::DamageData: one hit, as weapons, projectiles, melee, explosions, traps, scripts and AI describe it to
// the victim's health component. Init gives the defaults; copying copies every field, but of the second
// flag word only bit 0 travels.
#pragma once

#include "engine/core/math/Quat.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;

namespace qel {

struct DamageData;

// What the damage filter hook and the damage-applied hook receive.
struct DamageNotification {
    Instance* damager = nullptr;
    Instance* owner = nullptr;
    Instance* attacker = nullptr;
    int32_t hitPrimitiveType = -1;
    uint8_t hitPrimitiveGroup = 255;
    int32_t amount = 0; // truncated toward zero
    uint8_t flag100 = 0;
    uint8_t flag1000 = 0;
    uint8_t secondFlag = 0;
    int32_t damageType = -1;
    int32_t hitReaction = 0;
    Vector3 hitPosition;
    Vector3 hitDirection;
};

struct DamageData {
    // Apply modes.
    static constexpr int32_t Apply_ContactRemembered = 0;
    static constexpr int32_t Apply_Immediate = 1;
    static constexpr int32_t Apply_Continuous = 2;
    static constexpr int32_t Apply_Merged = 3;
    static constexpr int32_t Apply_ImmediateNoContact = 4;
    static constexpr int32_t Apply_Probe = 5;
    // Armour modes.
    static constexpr int32_t Armor_Normal = 0;
    static constexpr int32_t Armor_Skip = 1;
    static constexpr int32_t Armor_Destroy = 2;
    static constexpr int32_t Armor_Only = 3;
    static constexpr int32_t Armor_Accumulated = 4;
    static constexpr int32_t Armor_DestroyOnly = 5;
    static constexpr int32_t Armor_Continue = 6;
    // Damage flags.
    static constexpr uint16_t Flag_OwnReaction = 0x1;
    static constexpr uint16_t Flag_IgnoreInvincibility = 0x2;
    static constexpr uint16_t Flag_Impulse = 0x4;
    static constexpr uint16_t Flag_KeepHitEffect = 0x8;
    static constexpr uint16_t Flag_BypassStages = 0x10;
    static constexpr uint16_t Flag_PierceBarriers = 0x20;
    static constexpr uint16_t Flag_LeaveOne = 0x40;
    static constexpr uint16_t Flag_MarkedAttacker = 0x80;
    static constexpr uint16_t Flag_NeverMarker = 0x200;
    static constexpr uint16_t Flag_MayBeMarker = 0x400;
    static constexpr uint16_t Flag_SavedFromDeath = 0x800;
    static constexpr uint16_t Flag_NoPlayerCredit = 0x2000;
    static constexpr uint16_t Flag_SecondMatrix = 0x8000;

    static constexpr int32_t DamageType_None = -1;
    static constexpr int32_t DamageType_RopeArrow = 22;
    static constexpr int32_t DamageType_Scripted = 96;
    static constexpr int32_t DamageType_Any = 100;

    float amount;
    int32_t damageType;
    int32_t applyMode;
    int32_t hitReaction;
    int32_t armorMode;
    float force;
    int32_t hitEffectId;
    Vector3 hitPosition;
    Vector3 attackerPosition;
    Quat attackerOrientation;
    Vector3 hitDirection;
    uint64_t damager;  // handle of what dealt the damage
    uint64_t owner;    // handle of the damager's owner (shooter, wielder)
    uint64_t credited; // handle of the instance credited with the damage
    int32_t extraValue;
    uint64_t sourceReference;
    const void* hitPrimitive; // machine-local
    int32_t contactTimeMs;
    float impulse;
    float horizontalAngle;
    float verticalAngle;
    int32_t directionSector;
    float attackerVictimAngle;
    int32_t barrierThreshold;
    int32_t accumulatedDamage;
    int16_t hitPrimitiveType;
    int16_t hitPrimitiveId;
    int16_t armorGroup;
    int16_t armorPart;
    float graceTimeMs;
    uint8_t hitPrimitiveGroup;
    uint16_t flags;
    uint16_t flags2; // only bit 0 is used

    DamageData() { Init(); }
    DamageData(const DamageData& other) { *this = other; }
    DamageData& operator=(const DamageData& other);

    void Init();

    // The first of the credited, owner and damager handles that names a live instance; null when none does.
    Instance* GetAttacker() const;
    // The damager handle's live instance, or null.
    Instance* GetAttackerInstance() const;
    // The notification of the record (hit reaction 0).
    DamageNotification ToNotification() const;
};

} // namespace qel
