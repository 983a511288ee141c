// Writes "health" type data (qel::HealthData with every table it names) with the engine's own record
// definitions: the record first, then its tables, each 8-byte aligned. Every pointer is a local relocation
// (field offset → target offset), so the data go into a zone section (AddTo) or, for tests, straight into
// memory (Relocate). Fill the records' plain fields; counts and pointers are written by Build.
#pragma once

#include "engine/object/health/HealthData.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ashdata {

class ZoneSectionBuilder;

struct HealthProfileSpec {
    qel::HealthRegenProfile profile{};
    std::vector<int16_t> traits;
    std::vector<int32_t> restartStates[4]; // level 1, then levels 0, 2, 3
};

struct HealthStageSpec {
    qel::HealthStage stage{};
    std::vector<HealthProfileSpec> profiles;
};

struct ArmorTypeMultiplierSpec {
    qel::ArmorTypeMultiplier multiplier{};
    std::vector<qel::ArmorTraitCondition> conditions;
};

struct ArmorTypeSpec {
    qel::ArmorType type{};
    std::vector<ArmorTypeMultiplierSpec> typeMultipliers;
    std::vector<qel::ArmorAngleMultiplier> angleMultipliers;
    std::vector<qel::ArmorDistanceMultiplier> distanceMultipliers;
    std::vector<qel::ArmorPartDamageEntry> partDamage;
};

struct ArmorPartSpec {
    qel::ArmorPart part{};
    std::vector<int32_t> intactSegments;
    std::vector<int32_t> destroyedSegments;
    std::vector<qel::ArmorAngleWindow> angleWindows;
    std::vector<int32_t> excludedTypes;
};

struct ArmorGroupSpec {
    qel::ArmorGroup group{};
    std::vector<qel::ArmorPrimitiveEntry> primitives; // coverage kind 0
    std::vector<ArmorPartSpec> parts;
};

struct HitReactionSpec {
    qel::HitReaction reaction{};
    std::vector<int32_t> primitiveGroups;
};

class HealthDataWriter {
public:
    struct Built {
        std::string bytes;
        std::vector<std::pair<uint32_t, uint32_t>> pointers; // (field offset, target offset)
    };

    HealthDataWriter();

    // The record's plain fields (counts and pointers are overwritten by Build).
    qel::HealthData record{};
    std::vector<qel::MaxHealthBonus> bonuses;
    std::vector<qel::HealthWeatherFactor> weatherFactors;
    std::vector<ArmorTypeSpec> armorTypes;
    std::vector<ArmorGroupSpec> armorGroups;
    std::vector<HitReactionSpec> reactions;
    std::vector<HealthStageSpec> stages;
    std::vector<HealthStageSpec> alternateStages;
    std::vector<int32_t> exemptTypes;
    std::vector<int16_t> markedTraits;
    std::vector<qel::TeamMultiplier> teamMultipliers;
    std::vector<qel::DamageModifier> damageModifiers;

    // A stage at the floor fraction, enabled by default, with one profile (delay and refill time in seconds
    // for every difficulty level) unless the delay is left out.
    static HealthStageSpec Stage(float fraction, bool barrier = false);
    static HealthProfileSpec Profile(float delaySeconds, float refillSeconds);

    Built Build() const;
    // Copies the built bytes to storage (8-byte aligned, at least bytes.size() long) and points every
    // pointer into it.
    static void Relocate(const Built& built, uint8_t* storage);
    // Adds the data as the zone's "health" type data.
    void AddTo(ZoneSectionBuilder& zone) const;
};

} // namespace ashdata
