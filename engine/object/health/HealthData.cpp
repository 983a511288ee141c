// The bounds check of health design data.
#include "engine/object/health/HealthData.h"
#include "engine/object/DesignDataBounds.h"

#include <cstring>

namespace qel {

namespace {

// What is wrong with a regeneration profile's tables, or null.
const char* CheckProfile(const DesignDataBounds& bounds, const HealthRegenProfile& profile) {
    if (!bounds.Table(profile.traits, profile.traitCount, 2, 2)) {
        return "a regeneration profile's trait list runs past its section";
    }
    if (!bounds.Table(profile.level1States, profile.level1StateCount, 4, 4)) {
        return "a regeneration profile's state list runs past its section";
    }
    for (const HealthRegenProfile::StateList& list : profile.stateLists) {
        if (!bounds.Table(list.values, list.count, 4, 4)) {
            return "a regeneration profile's state list runs past its section";
        }
    }
    return nullptr;
}

const char* CheckStages(const DesignDataBounds& bounds, const HealthStage* stages, uint32_t count,
                        const char* listError) {
    if (!bounds.Table(stages, count, sizeof(HealthStage))) {
        return listError;
    }
    for (uint32_t s = 0; s < count; ++s) {
        const HealthStage& stage = stages[s];
        if (!bounds.Table(stage.profiles, stage.profileCount, sizeof(HealthRegenProfile))) {
            return "a stage's regeneration profile count runs past its section";
        }
        for (uint32_t p = 0; p < stage.profileCount; ++p) {
            if (const char* what = CheckProfile(bounds, stage.profiles[p])) {
                return what;
            }
        }
    }
    return nullptr;
}

const char* CheckArmorType(const DesignDataBounds& bounds, const ArmorType& type) {
    if (!bounds.Table(type.typeMultipliers, type.typeMultiplierCount, sizeof(ArmorTypeMultiplier))) {
        return "an armour type's multiplier count runs past its section";
    }
    for (uint32_t m = 0; m < type.typeMultiplierCount; ++m) {
        const ArmorTypeMultiplier& multiplier = type.typeMultipliers[m];
        if (!bounds.Table(multiplier.conditions, multiplier.conditionCount, sizeof(ArmorTraitCondition), 4)) {
            return "an armour type multiplier's trait conditions run past its section";
        }
    }
    if (!bounds.Table(type.angleMultipliers, type.angleMultiplierCount, sizeof(ArmorAngleMultiplier), 4) ||
        !bounds.Table(type.distanceMultipliers, type.distanceMultiplierCount, sizeof(ArmorDistanceMultiplier),
                      4)) {
        return "an armour type's angle or distance multipliers run past its section";
    }
    if (!bounds.Table(type.partDamageEntries, type.partDamageEntryCount, sizeof(ArmorPartDamageEntry), 4)) {
        return "an armour type's part damage entries run past its section";
    }
    return nullptr;
}

const char* CheckArmor(const DesignDataBounds& bounds, const HealthData& data) {
    if (!bounds.Table(data.armorGroups, data.armorGroupCount, sizeof(ArmorGroup))) {
        return "its armour group count runs past its section";
    }
    for (uint32_t g = 0; g < data.armorGroupCount; ++g) {
        const ArmorGroup& group = data.armorGroups[g];
        if (group.coverage == 0 &&
            !bounds.Table(group.primitives, group.primitiveCount, sizeof(ArmorPrimitiveEntry), 4)) {
            return "an armour group's primitive list runs past its section";
        }
        if (!bounds.Table(group.parts, group.partCount, sizeof(ArmorPart))) {
            return "an armour group's part count runs past its section";
        }
        for (uint32_t p = 0; p < group.partCount; ++p) {
            const ArmorPart& part = group.parts[p];
            if (!bounds.Table(part.intactSegments, part.intactSegmentCount, 4, 4) ||
                !bounds.Table(part.destroyedSegments, part.destroyedSegmentCount, 4, 4)) {
                return "an armour part's segment list runs past its section";
            }
            if (!bounds.Table(part.angleWindows, part.angleWindowCount, sizeof(ArmorAngleWindow), 4)) {
                return "an armour part's angle windows run past its section";
            }
            if (!bounds.Table(part.excludedTypes, part.excludedTypeCount, 4, 4)) {
                return "an armour part's excluded damage types run past its section";
            }
            if (part.typeIndex < -1) {
                return "an armour part names a negative armour type";
            }
            if (part.typeIndex >= 0) {
                // The types have no count of their own: every type a part names must lie in the section.
                if (!bounds.Table(data.armorTypes, uint64_t(part.typeIndex) + 1, sizeof(ArmorType))) {
                    return "an armour part names an armour type past its section";
                }
                if (const char* what = CheckArmorType(bounds, data.armorTypes[part.typeIndex])) {
                    return what;
                }
            }
        }
    }
    return nullptr;
}

} // namespace

bool CheckHealthData(const uint8_t* raw, const uint8_t* sectionBegin, size_t sectionSize, std::string* error) {
    const DesignDataBounds bounds(sectionBegin, sectionSize);
    const char* what = nullptr;
    if (!bounds.Table(raw, 1, sizeof(HealthData))) {
        what = "the record is too short or leaves its section";
    } else {
        const HealthData& data = *reinterpret_cast<const HealthData*>(raw);
        if (!bounds.Table(data.bonuses, data.bonusCount, sizeof(MaxHealthBonus), 4)) {
            what = "its maximum-health bonus count runs past its section";
        } else if (!bounds.Table(data.weatherFactors, data.weatherFactorCount, sizeof(HealthWeatherFactor), 4)) {
            what = "its weather factor count runs past its section";
        } else if ((what = CheckArmor(bounds, data)) != nullptr) {
        } else if (!bounds.Table(data.reactions, data.reactionCount, sizeof(HitReaction))) {
            what = "its hit reaction count runs past its section";
        } else if ((what = CheckStages(bounds, data.stages, data.stageCount,
                                       "its stage count runs past its section")) != nullptr) {
        } else if ((what = CheckStages(bounds, data.alternateStages, data.alternateStageCount,
                                       "its alternate stage count runs past its section")) != nullptr) {
        } else if (!bounds.Table(data.exemptTypes, data.exemptTypeCount, 4, 4)) {
            what = "its exempt damage type count runs past its section";
        } else if (!bounds.Table(data.markedTraits, data.markedTraitCount, 2, 2)) {
            what = "its marked trait count runs past its section";
        } else if (!bounds.Table(data.teamMultipliers, data.teamMultiplierCount, sizeof(TeamMultiplier), 4)) {
            what = "its team multiplier count runs past its section";
        } else if (!bounds.Table(data.damageModifiers, data.damageModifierCount, sizeof(DamageModifier), 4)) {
            what = "its damage modifier count runs past its section";
        } else {
            for (uint32_t r = 0; r < data.reactionCount; ++r) {
                if (!bounds.Table(data.reactions[r].primitiveGroups, data.reactions[r].primitiveGroupCount, 4, 4)) {
                    what = "a hit reaction's primitive groups run past its section";
                    break;
                }
            }
        }
    }
    if (what != nullptr) {
        *error = std::string("health data: ") + what;
        return false;
    }
    return true;
}

} // namespace qel
