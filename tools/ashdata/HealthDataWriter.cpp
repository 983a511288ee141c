#include "tools/ashdata/HealthDataWriter.h"

#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstddef>
#include <cstring>

namespace ashdata {

namespace {

class Layout {
public:
    std::string bytes;
    std::vector<std::pair<uint32_t, uint32_t>> pointers;

    // Appends the bytes 8-byte aligned; answers their offset.
    uint32_t Append(const void* data, size_t size) {
        while (bytes.size() % 8 != 0) {
            bytes.push_back('\0');
        }
        const uint32_t at = uint32_t(bytes.size());
        bytes.append(static_cast<const char*>(data), size);
        return at;
    }
    template <class T> uint32_t AppendTable(const std::vector<T>& items) {
        return items.empty() ? 0 : Append(items.data(), items.size() * sizeof(T));
    }
    // The pointer at field points at target; nothing for an empty table.
    void Point(uint32_t field, uint32_t target, size_t count) {
        if (count != 0) {
            pointers.emplace_back(field, target);
        }
    }
    template <class T> void PointTable(uint32_t field, const std::vector<T>& items) {
        Point(field, AppendTable(items), items.size());
    }
    template <class T> void Patch(uint32_t at, const T& value) { memcpy(&bytes[at], &value, sizeof(T)); }
};

// Appends records whose pointer fields are written afterwards; answers the first record's offset.
template <class Record> uint32_t AppendRecords(Layout& layout, std::vector<Record> records) {
    return records.empty() ? 0 : layout.Append(records.data(), records.size() * sizeof(Record));
}

void WriteProfiles(Layout& layout, uint32_t field, const std::vector<HealthProfileSpec>& profiles) {
    std::vector<qel::HealthRegenProfile> records;
    for (const HealthProfileSpec& spec : profiles) {
        qel::HealthRegenProfile record = spec.profile;
        record.traits = nullptr;
        record.traitCount = uint32_t(spec.traits.size());
        record.level1StateCount = uint32_t(spec.restartStates[0].size());
        record.level1States = nullptr;
        for (int level = 0; level < 3; ++level) {
            record.stateLists[level].count = uint32_t(spec.restartStates[level + 1].size());
            record.stateLists[level].values = nullptr;
        }
        records.push_back(record);
    }
    const uint32_t at = AppendRecords(layout, records);
    layout.Point(field, at, profiles.size());
    for (size_t p = 0; p < profiles.size(); ++p) {
        const uint32_t base = at + uint32_t(p * sizeof(qel::HealthRegenProfile));
        layout.PointTable(base + offsetof(qel::HealthRegenProfile, traits), profiles[p].traits);
        layout.PointTable(base + offsetof(qel::HealthRegenProfile, level1States), profiles[p].restartStates[0]);
        for (uint32_t level = 0; level < 3; ++level) {
            layout.PointTable(base + uint32_t(offsetof(qel::HealthRegenProfile, stateLists)) + 16 * level + 8,
                              profiles[p].restartStates[level + 1]);
        }
    }
}

void WriteStages(Layout& layout, uint32_t field, const std::vector<HealthStageSpec>& stages) {
    std::vector<qel::HealthStage> records;
    for (const HealthStageSpec& spec : stages) {
        qel::HealthStage record = spec.stage;
        record.profileCount = uint32_t(spec.profiles.size());
        record.profiles = nullptr;
        records.push_back(record);
    }
    const uint32_t at = AppendRecords(layout, records);
    layout.Point(field, at, stages.size());
    for (size_t s = 0; s < stages.size(); ++s) {
        WriteProfiles(layout, at + uint32_t(s * sizeof(qel::HealthStage) + offsetof(qel::HealthStage, profiles)),
                      stages[s].profiles);
    }
}

void WriteArmorTypes(Layout& layout, uint32_t field, const std::vector<ArmorTypeSpec>& types) {
    std::vector<qel::ArmorType> records;
    for (const ArmorTypeSpec& spec : types) {
        qel::ArmorType record = spec.type;
        record.typeMultiplierCount = uint32_t(spec.typeMultipliers.size());
        record.typeMultipliers = nullptr;
        record.angleMultiplierCount = uint32_t(spec.angleMultipliers.size());
        record.angleMultipliers = nullptr;
        record.distanceMultiplierCount = uint32_t(spec.distanceMultipliers.size());
        record.distanceMultipliers = nullptr;
        record.partDamageEntryCount = uint32_t(spec.partDamage.size());
        record.partDamageEntries = nullptr;
        records.push_back(record);
    }
    const uint32_t at = AppendRecords(layout, records);
    layout.Point(field, at, types.size());
    for (size_t t = 0; t < types.size(); ++t) {
        const uint32_t base = at + uint32_t(t * sizeof(qel::ArmorType));
        const ArmorTypeSpec& spec = types[t];
        std::vector<qel::ArmorTypeMultiplier> multipliers;
        for (const ArmorTypeMultiplierSpec& m : spec.typeMultipliers) {
            qel::ArmorTypeMultiplier record = m.multiplier;
            record.conditions = nullptr;
            record.conditionCount = uint32_t(m.conditions.size());
            multipliers.push_back(record);
        }
        const uint32_t multipliersAt = AppendRecords(layout, multipliers);
        layout.Point(base + offsetof(qel::ArmorType, typeMultipliers), multipliersAt, multipliers.size());
        for (size_t m = 0; m < spec.typeMultipliers.size(); ++m) {
            layout.PointTable(multipliersAt + uint32_t(m * sizeof(qel::ArmorTypeMultiplier) +
                                                       offsetof(qel::ArmorTypeMultiplier, conditions)),
                              spec.typeMultipliers[m].conditions);
        }
        layout.PointTable(base + offsetof(qel::ArmorType, angleMultipliers), spec.angleMultipliers);
        layout.PointTable(base + offsetof(qel::ArmorType, distanceMultipliers), spec.distanceMultipliers);
        layout.PointTable(base + offsetof(qel::ArmorType, partDamageEntries), spec.partDamage);
    }
}

void WriteArmorGroups(Layout& layout, uint32_t field, const std::vector<ArmorGroupSpec>& groups) {
    std::vector<qel::ArmorGroup> records;
    for (const ArmorGroupSpec& spec : groups) {
        qel::ArmorGroup record = spec.group;
        if (record.coverage == 0) {
            record.primitives = nullptr;
            record.primitiveCount = uint32_t(spec.primitives.size());
        }
        record.partCount = uint32_t(spec.parts.size());
        record.parts = nullptr;
        records.push_back(record);
    }
    const uint32_t at = AppendRecords(layout, records);
    layout.Point(field, at, groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        const uint32_t base = at + uint32_t(g * sizeof(qel::ArmorGroup));
        if (groups[g].group.coverage == 0) {
            layout.PointTable(base + offsetof(qel::ArmorGroup, primitives), groups[g].primitives);
        }
        std::vector<qel::ArmorPart> parts;
        for (const ArmorPartSpec& spec : groups[g].parts) {
            qel::ArmorPart record = spec.part;
            record.intactSegmentCount = uint32_t(spec.intactSegments.size());
            record.intactSegments = nullptr;
            record.destroyedSegmentCount = uint32_t(spec.destroyedSegments.size());
            record.destroyedSegments = nullptr;
            record.angleWindowCount = uint32_t(spec.angleWindows.size());
            record.angleWindows = nullptr;
            record.excludedTypeCount = uint32_t(spec.excludedTypes.size());
            record.excludedTypes = nullptr;
            parts.push_back(record);
        }
        const uint32_t partsAt = AppendRecords(layout, parts);
        layout.Point(base + offsetof(qel::ArmorGroup, parts), partsAt, parts.size());
        for (size_t p = 0; p < parts.size(); ++p) {
            const uint32_t partBase = partsAt + uint32_t(p * sizeof(qel::ArmorPart));
            const ArmorPartSpec& spec = groups[g].parts[p];
            layout.PointTable(partBase + offsetof(qel::ArmorPart, intactSegments), spec.intactSegments);
            layout.PointTable(partBase + offsetof(qel::ArmorPart, destroyedSegments), spec.destroyedSegments);
            layout.PointTable(partBase + offsetof(qel::ArmorPart, angleWindows), spec.angleWindows);
            layout.PointTable(partBase + offsetof(qel::ArmorPart, excludedTypes), spec.excludedTypes);
        }
    }
}

void WriteReactions(Layout& layout, uint32_t field, const std::vector<HitReactionSpec>& reactions) {
    std::vector<qel::HitReaction> records;
    for (const HitReactionSpec& spec : reactions) {
        qel::HitReaction record = spec.reaction;
        record.primitiveGroups = nullptr;
        record.primitiveGroupCount = uint32_t(spec.primitiveGroups.size());
        records.push_back(record);
    }
    const uint32_t at = AppendRecords(layout, records);
    layout.Point(field, at, reactions.size());
    for (size_t r = 0; r < reactions.size(); ++r) {
        layout.PointTable(at + uint32_t(r * sizeof(qel::HitReaction) + offsetof(qel::HitReaction, primitiveGroups)),
                          reactions[r].primitiveGroups);
    }
}

} // namespace

HealthDataWriter::HealthDataWriter() {
    record.initialHitPoints = 100;
    record.baseMaximum = 100;
    for (int level = 0; level < 3; ++level) {
        record.initialMultiplier[level] = 1.0f;
        record.maximumMultiplier[level] = 1.0f;
    }
}

HealthStageSpec HealthDataWriter::Stage(float fraction, bool barrier) {
    HealthStageSpec spec;
    spec.stage.enabledByDefault = 1;
    spec.stage.fraction = fraction;
    spec.stage.barrier = barrier ? 1 : 0;
    return spec;
}

HealthProfileSpec HealthDataWriter::Profile(float delaySeconds, float refillSeconds) {
    HealthProfileSpec spec;
    for (int level = 0; level < 4; ++level) {
        spec.profile.delay[level] = delaySeconds;
        spec.profile.refillTime[level] = refillSeconds;
    }
    return spec;
}

HealthDataWriter::Built HealthDataWriter::Build() const {
    Layout layout;
    qel::HealthData data = record;
    data.bonusCount = uint32_t(bonuses.size());
    data.bonuses = nullptr;
    data.weatherFactorCount = uint32_t(weatherFactors.size());
    data.weatherFactors = nullptr;
    data.armorTypes = nullptr;
    data.armorGroupCount = uint32_t(armorGroups.size());
    data.armorGroups = nullptr;
    data.reactionCount = uint32_t(reactions.size());
    data.reactions = nullptr;
    data.stageCount = uint32_t(stages.size());
    data.stages = nullptr;
    data.alternateStageCount = uint32_t(alternateStages.size());
    data.alternateStages = nullptr;
    data.exemptTypeCount = uint32_t(exemptTypes.size());
    data.exemptTypes = nullptr;
    data.markedTraitCount = uint32_t(markedTraits.size());
    data.markedTraits = nullptr;
    data.teamMultiplierCount = uint32_t(teamMultipliers.size());
    data.teamMultipliers = nullptr;
    data.damageModifierCount = uint32_t(damageModifiers.size());
    data.damageModifiers = nullptr;
    layout.Append(&data, sizeof(data));

    layout.PointTable(offsetof(qel::HealthData, bonuses), bonuses);
    layout.PointTable(offsetof(qel::HealthData, weatherFactors), weatherFactors);
    WriteArmorTypes(layout, offsetof(qel::HealthData, armorTypes), armorTypes);
    WriteArmorGroups(layout, offsetof(qel::HealthData, armorGroups), armorGroups);
    WriteReactions(layout, offsetof(qel::HealthData, reactions), reactions);
    WriteStages(layout, offsetof(qel::HealthData, stages), stages);
    WriteStages(layout, offsetof(qel::HealthData, alternateStages), alternateStages);
    layout.PointTable(offsetof(qel::HealthData, exemptTypes), exemptTypes);
    layout.PointTable(offsetof(qel::HealthData, markedTraits), markedTraits);
    layout.PointTable(offsetof(qel::HealthData, teamMultipliers), teamMultipliers);
    layout.PointTable(offsetof(qel::HealthData, damageModifiers), damageModifiers);
    while (layout.bytes.size() % 8 != 0) {
        layout.bytes.push_back('\0');
    }
    return Built{layout.bytes, layout.pointers};
}

void HealthDataWriter::Relocate(const Built& built, uint8_t* storage) {
    memcpy(storage, built.bytes.data(), built.bytes.size());
    for (const auto& [field, target] : built.pointers) {
        const uint8_t* pointer = storage + target;
        memcpy(storage + field, &pointer, sizeof(pointer));
    }
}

void HealthDataWriter::AddTo(ZoneSectionBuilder& zone) const {
    const Built built = Build();
    zone.AddTypeData("health", built.bytes);
    for (const auto& [field, target] : built.pointers) {
        zone.AddTypeDataPointer(field, target);
    }
}

} // namespace ashdata
