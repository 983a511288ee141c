// Writes the seed corpus of the health data fuzzer: written health data without tables, with stages and
// regeneration profiles, and with armour, hit reactions and every list, each as
// {u32 pointer count, (u32 field offset, u32 target offset) per pointer, the data}.
#include "tools/ashdata/HealthDataWriter.h"

#include <cstdio>
#include <string>

namespace {

bool HealthSeedWrite(const std::string& path, const ashdata::HealthDataWriter& writer) {
    const ashdata::HealthDataWriter::Built built = writer.Build();
    std::string bytes(4, '\0');
    const uint32_t count = uint32_t(built.pointers.size());
    bytes.replace(0, 4, reinterpret_cast<const char*>(&count), 4);
    for (const auto& [field, target] : built.pointers) {
        bytes.append(reinterpret_cast<const char*>(&field), 4);
        bytes.append(reinterpret_cast<const char*>(&target), 4);
    }
    bytes += built.bytes;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s corpus-folder\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    using ashdata::HealthDataWriter;
    HealthDataWriter plain;

    HealthDataWriter staged;
    staged.stages = {HealthDataWriter::Stage(1.0f), HealthDataWriter::Stage(0.5f, true),
                     HealthDataWriter::Stage(0.0f)};
    ashdata::HealthProfileSpec profile = HealthDataWriter::Profile(2.0f, 5.0f);
    profile.traits = {4, -1};
    profile.restartStates[0] = {1, 2};
    staged.stages[1].profiles = {profile};
    staged.stages[1].stage.damageLockSeconds = 1.0f;
    staged.alternateStages = {HealthDataWriter::Stage(0.6f), HealthDataWriter::Stage(0.0f)};

    HealthDataWriter armoured = staged;
    ashdata::ArmorTypeSpec type;
    type.type.changesAmount = 1;
    type.type.destructible = 1;
    type.type.hitPoints = 30;
    type.typeMultipliers.resize(1);
    type.typeMultipliers[0].multiplier.damageType = 100;
    type.typeMultipliers[0].multiplier.multiplier = 0.5f;
    type.typeMultipliers[0].conditions.resize(1);
    type.angleMultipliers.resize(1);
    type.distanceMultipliers.resize(1);
    type.partDamage.resize(1);
    armoured.armorTypes = {type};
    ashdata::ArmorGroupSpec group;
    group.group.enabled = 1;
    group.group.coverage = 0;
    group.primitives.resize(2);
    ashdata::ArmorPartSpec part;
    part.part.typeIndex = 0;
    part.part.enabled = 1;
    part.part.presenceChance = 100.0f;
    part.intactSegments = {1};
    part.destroyedSegments = {2};
    part.angleWindows.resize(1);
    part.excludedTypes = {3};
    group.parts = {part};
    armoured.armorGroups = {group};
    ashdata::HitReactionSpec reaction;
    reaction.primitiveGroups = {1};
    armoured.reactions = {reaction};
    armoured.bonuses.resize(1);
    armoured.weatherFactors.resize(1);
    armoured.exemptTypes = {2};
    armoured.markedTraits = {5};
    armoured.teamMultipliers.resize(1);
    armoured.damageModifiers.resize(1);

    const bool ok = HealthSeedWrite(folder + "/plain", plain) && HealthSeedWrite(folder + "/staged", staged) &&
                    HealthSeedWrite(folder + "/armoured", armoured);
    return ok ? 0 : 1;
}
