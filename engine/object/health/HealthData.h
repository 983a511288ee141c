// qel::HealthData: the health design data of an object ("health" type data), read in place after the
// section loader relocated its pointers. Little-endian; every table is 8-byte aligned. The records below
// mirror the stored layout byte for byte (the static_asserts pin the offsets), so readers use plain member
// access. The component never writes into them.
//
// CheckHealthData is the gate in front of these readers: the zone-record check calls it for every "health"
// type data, so a record whose counts or pointers leave its section never reaches a health component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

// A maximum-health bonus of a player trait (20 bytes).
struct MaxHealthBonus {
    int16_t trait;
    uint8_t pad2[2];
    int32_t bonus;
    float multiplier[3]; // difficulty levels 0, 2, 3
};
static_assert(sizeof(MaxHealthBonus) == 20);

// A regeneration weather factor (8 bytes).
struct HealthWeatherFactor {
    uint8_t timeOfDayVariant;
    uint8_t pad1[3];
    float factor;
};
static_assert(sizeof(HealthWeatherFactor) == 8);

// A regeneration profile of a stage (112 bytes). Per-level values are stored for level 1 first, then
// levels 0, 2 and 3.
struct HealthRegenProfile {
    const int16_t* traits; // -1 entries are ignored
    uint32_t traitCount;
    uint8_t pad12[4];
    float delay[4];          // seconds; negative: no regeneration
    float refillTime[4];     // seconds; 0 or less: at once
    uint8_t restartBusy[4];  // level 1, 0, 2, 3 (stored in that order)
    uint32_t level1StateCount;
    const int32_t* level1States;
    struct StateList {
        uint32_t count;
        uint8_t pad4[4];
        const int32_t* values;
    } stateLists[3]; // levels 0, 2, 3
};
static_assert(sizeof(HealthRegenProfile) == 112);
static_assert(offsetof(HealthRegenProfile, delay) == 16 && offsetof(HealthRegenProfile, refillTime) == 32);
static_assert(offsetof(HealthRegenProfile, restartBusy) == 48 && offsetof(HealthRegenProfile, level1States) == 56);
static_assert(offsetof(HealthRegenProfile, stateLists) == 64);

// A health stage (72 bytes). Stage 0 is the healthiest.
struct HealthStage {
    uint8_t enabledByDefault;
    uint8_t pad1[3];
    float fraction;
    uint8_t pad8[4];
    float healLockSeconds;
    uint32_t healEnterEvent;
    uint32_t healLeaveEvent;
    uint8_t barrier;
    uint8_t pad25[3];
    float damageLockSeconds;
    uint32_t damageEnterEvent;
    uint32_t damageLeaveEvent;
    uint8_t regenIntoStageAbove;
    uint8_t keepRegenTiming;
    uint8_t pad42[2];
    uint32_t profileCount;
    const HealthRegenProfile* profiles;
    uint8_t enabled; // unused by the engine (the component keeps its own flags)
    uint8_t pad57[15];
};
static_assert(sizeof(HealthStage) == 72);
static_assert(offsetof(HealthStage, barrier) == 24 && offsetof(HealthStage, damageLockSeconds) == 28);
static_assert(offsetof(HealthStage, regenIntoStageAbove) == 40 && offsetof(HealthStage, profiles) == 48);
static_assert(offsetof(HealthStage, enabled) == 56);

// A trait condition of an armour type multiplier (8 bytes): mode 0 the owner must have the trait, 1 not.
struct ArmorTraitCondition {
    int16_t trait;
    uint8_t pad2[2];
    int32_t mode;
};
static_assert(sizeof(ArmorTraitCondition) == 8);

struct ArmorTypeMultiplier {
    int32_t damageType; // 100: any
    float multiplier;
    const ArmorTraitCondition* conditions;
    uint32_t conditionCount;
    uint8_t pad20[4];
};
static_assert(sizeof(ArmorTypeMultiplier) == 24);

struct ArmorAngleMultiplier {
    int32_t selector;
    float upper;
    float lower;
    float multiplier;
};
static_assert(sizeof(ArmorAngleMultiplier) == 16);

struct ArmorDistanceMultiplier {
    float lower;
    float upper;
    float multiplier;
};
static_assert(sizeof(ArmorDistanceMultiplier) == 12);

struct ArmorPartDamageEntry {
    int32_t damageType;
    int32_t kind;
    float percent; // the first float of the 8-byte part damage record, whose second half is the trait
    int16_t trait; // -1 none
    uint8_t pad14[2];
    int32_t traitMode; // 0: needs the trait; other values: needs its absence
};
static_assert(sizeof(ArmorPartDamageEntry) == 20);

// An armour type (112 bytes).
struct ArmorType {
    uint8_t changesAmount;
    uint8_t pad1[3];
    int32_t combineMode;
    uint32_t typeMultiplierCount;
    uint8_t pad12[4];
    const ArmorTypeMultiplier* typeMultipliers;
    uint32_t angleMultiplierCount;
    uint8_t pad28[4];
    const ArmorAngleMultiplier* angleMultipliers;
    uint32_t distanceMultiplierCount;
    uint8_t pad44[4];
    const ArmorDistanceMultiplier* distanceMultipliers;
    uint8_t destructible;
    uint8_t pad57[3];
    int32_t hitPoints;
    int32_t partDamageKind;
    float partDamagePercent; // the first float of the default 8-byte part damage record
    uint8_t record72[4];
    uint32_t partDamageEntryCount;
    const ArmorPartDamageEntry* partDamageEntries;
    uint8_t bypassStagesOnMatch;
    uint8_t pad89[16];
    uint8_t grace;
    uint8_t pad106[2];
    float graceSeconds;
};
static_assert(sizeof(ArmorType) == 112);
static_assert(offsetof(ArmorType, destructible) == 56 && offsetof(ArmorType, partDamageEntries) == 80);
static_assert(offsetof(ArmorType, bypassStagesOnMatch) == 88 && offsetof(ArmorType, grace) == 105);
static_assert(offsetof(ArmorType, graceSeconds) == 108);

struct ArmorAngleWindow {
    int32_t selector;
    float upper;
    float lower;
};
static_assert(sizeof(ArmorAngleWindow) == 12);

// An armour part (104 bytes).
struct ArmorPart {
    int32_t typeIndex; // -1 none
    uint8_t enabled;
    uint8_t pad5[19];
    uint32_t intactSegmentCount;
    uint8_t pad28[4];
    const int32_t* intactSegments; // numbered from 1
    uint32_t destroyedSegmentCount;
    uint8_t pad44[4];
    const int32_t* destroyedSegments;
    float presenceChance;
    int32_t material;
    uint32_t angleWindowCount;
    uint8_t pad68[4];
    const ArmorAngleWindow* angleWindows;
    int32_t secondValue;
    uint32_t excludedTypeCount;
    const int32_t* excludedTypes;
    uint8_t includeFilter;
    uint8_t pad97[7];
};
static_assert(sizeof(ArmorPart) == 104);
static_assert(offsetof(ArmorPart, intactSegments) == 32 && offsetof(ArmorPart, presenceChance) == 56);
static_assert(offsetof(ArmorPart, angleWindows) == 72 && offsetof(ArmorPart, excludedTypes) == 88);

struct ArmorPrimitiveEntry {
    int32_t primitiveType;
    int32_t primitiveId;
};

// An armour group (48 bytes). Coverage kind 0: listed primitives; 1: one primitive group (the number is
// stored in the pointer field's low word); 2: every hit.
struct ArmorGroup {
    uint8_t enabled;
    uint8_t pad1[3];
    int32_t coverage;
    union {
        const ArmorPrimitiveEntry* primitives;
        uint32_t primitiveGroup;
    };
    uint32_t primitiveCount;
    uint8_t pad20[4];
    uint32_t partCount;
    uint8_t pad28[4];
    const ArmorPart* parts;
    uint8_t pad40[8];
};
static_assert(sizeof(ArmorGroup) == 48);

// A hit reaction (64 bytes).
struct HitReaction {
    int32_t effectId;
    int32_t reactionHigh;
    int32_t reactionMiddle;
    int32_t reactionLow;
    int16_t trait;
    uint8_t pad18[2];
    int32_t damageType;
    float lowestAmount;
    float highestAmount;
    float chance;
    float cooldownSeconds;
    uint8_t oncePerAttacker;
    uint8_t pad41[7];
    const int32_t* primitiveGroups;
    uint32_t primitiveGroupCount;
    uint8_t pad60[4];
};
static_assert(sizeof(HitReaction) == 64);

// A damage modifier (16 bytes).
struct DamageModifier {
    uint16_t trait;
    uint8_t testDamageOwner;
    uint8_t pad3;
    int32_t damageType; // 100: any
    uint8_t bypassStages;
    uint8_t pad9[3];
    float multiplier;
};
static_assert(sizeof(DamageModifier) == 16);

struct TeamMultiplier {
    int32_t team;
    float multiplier;
};

struct HealthData {
    int32_t damageClass;
    uint8_t pad4[4];
    uint32_t initialHitPoints;
    float initialMultiplier[3]; // difficulty levels 0, 2, 3
    int32_t baseMaximum;
    float maximumMultiplier[3];
    uint32_t bonusCount;
    uint8_t pad44[4];
    const MaxHealthBonus* bonuses;
    uint32_t weatherFactorCount;
    uint8_t pad60[4];
    const HealthWeatherFactor* weatherFactors;
    uint8_t pad72[8];
    const ArmorType* armorTypes;
    uint32_t armorGroupCount;
    uint8_t pad92[4];
    const ArmorGroup* armorGroups;
    uint8_t reactionCooldownOn;
    uint8_t pad105[3];
    float reactionCooldownSeconds;
    uint8_t reactionTableOn;
    uint8_t pad113[3];
    uint32_t reactionCount;
    const HitReaction* reactions;
    int32_t reactionBelowThresholds;
    float reactionLowThreshold;
    float reactionHighThreshold;
    uint8_t armorImmuneOverrideOn;
    uint8_t pad141[3];
    int32_t armorImmuneReaction;
    uint32_t stageCount;
    HealthStage* stages;
    uint8_t pad160[4];
    uint32_t alternateStageCount;
    HealthStage* alternateStages;
    uint32_t killValueA;
    uint8_t pad180[4];
    uint32_t killValueB;
    uint8_t pad188[4];
    uint8_t friendlyScalingOn;
    uint8_t pad193[3];
    float friendlyMultiplier;
    uint8_t pad200[8];
    uint32_t exemptTypeCount;
    uint8_t pad212[4];
    const int32_t* exemptTypes;
    uint32_t markedTraitCount;
    uint8_t pad228[4];
    const int16_t* markedTraits;
    const TeamMultiplier* teamMultipliers;
    uint32_t teamMultiplierCount;
    uint8_t pad252[9];
    uint8_t shieldTestOn;
    uint8_t pad262[2];
    int32_t shieldPrimitiveType;
    int32_t shieldPrimitiveId;
    uint8_t pad272[4];
    float shieldReach;
    uint8_t linkedInstanceRef[32];
    uint8_t capsuleShieldTestOn;
    uint8_t pad313[3];
    int32_t capsuleShieldPrimitiveType;
    int32_t capsuleShieldPrimitiveId;
    uint8_t pad324[4];
    float capsuleShieldParameter;
    uint8_t pad332[4];
    const DamageModifier* damageModifiers;
    uint32_t damageModifierCount;
    uint8_t pad348[8];
    uint32_t defaultHealing;
    int32_t defaultHealingRegenMode;
    uint8_t pad364[4];
};
static_assert(sizeof(HealthData) == 368);
static_assert(offsetof(HealthData, bonuses) == 48 && offsetof(HealthData, weatherFactors) == 64);
static_assert(offsetof(HealthData, armorTypes) == 80 && offsetof(HealthData, armorGroups) == 96);
static_assert(offsetof(HealthData, reactionCooldownSeconds) == 108 && offsetof(HealthData, reactions) == 120);
static_assert(offsetof(HealthData, reactionBelowThresholds) == 128);
static_assert(offsetof(HealthData, armorImmuneReaction) == 144 && offsetof(HealthData, stages) == 152);
static_assert(offsetof(HealthData, alternateStageCount) == 164 && offsetof(HealthData, killValueB) == 184);
static_assert(offsetof(HealthData, friendlyMultiplier) == 196 && offsetof(HealthData, exemptTypes) == 216);
static_assert(offsetof(HealthData, markedTraits) == 232 && offsetof(HealthData, teamMultiplierCount) == 248);
static_assert(offsetof(HealthData, shieldTestOn) == 261 && offsetof(HealthData, shieldReach) == 276);
static_assert(offsetof(HealthData, linkedInstanceRef) == 280 && offsetof(HealthData, capsuleShieldTestOn) == 312);
static_assert(offsetof(HealthData, capsuleShieldParameter) == 328);
static_assert(offsetof(HealthData, damageModifiers) == 336 && offsetof(HealthData, defaultHealing) == 356);

// Whether the health data at `data` and every table its readers follow (bonuses, weather factors, armour
// groups with their primitive lists and parts, the armour types the parts name with their multiplier, trait
// and part-damage tables, hit reactions with their primitive groups, both stage lists with their
// regeneration profiles and state lists, exempt types, marked traits, team multipliers, damage modifiers)
// lie inside [sectionBegin, sectionBegin + sectionSize), 8-byte aligned where they hold pointers. On refusal
// *error says which table is wrong.
bool CheckHealthData(const uint8_t* data, const uint8_t* sectionBegin, size_t sectionSize, std::string* error);

} // namespace qel
