#include "tools/ashdata/SamplePropData.h"

#include "engine/object/DamageComponent.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/fire/FlammableData.h"
#include "tools/ashdata/HealthDataWriter.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace ashdata {

namespace {

constexpr float SamplePropIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The placement records in the order they are added (each in a block of its own), with their keys.
constexpr uint64_t SamplePropKeys[] = {0, SampleProp::TimelineKey, SampleProp::ActionGraphKey};

std::string SamplePropWord(uint32_t word) {
    std::string bytes(16, '\0');
    std::memcpy(bytes.data(), &word, sizeof(word));
    return bytes;
}

// A flammable record with every flag clear, no profile (-1) and no burn configuration (-1).
std::string SamplePropFlammable() {
    std::string bytes(sizeof(qel::FlammableData), '\0');
    const int32_t none = -1;
    for (size_t at : {offsetof(qel::FlammableData, profileA), offsetof(qel::FlammableData, profileB),
                      offsetof(qel::FlammableData, burnConfigIndex)}) {
        std::memcpy(bytes.data() + at, &none, sizeof(none));
    }
    return bytes;
}

} // namespace

void AddSamplePropData(ZoneSectionBuilder& zone) {
    zone.SetObjectFlags(0);
    zone.AddTypeData("object", std::string(16, '\0'));
    // The drawable word 0: visible, no fade.
    zone.AddTypeData("drawable", SamplePropWord(0));
    // Full health of 100, no stages or armour.
    HealthDataWriter().AddTo(zone);
    // Damage data without rows: no damage type, no value.
    qel::DamageComponentData damage{};
    damage.damageType = -1;
    zone.AddTypeData("damage", std::string(reinterpret_cast<const char*>(&damage), sizeof(damage)));
    for (const char* kind : {"spawn", "controller"}) {
        zone.AddTypeData(kind, std::string(16, '\0'));
    }
    // Flammable without profiles and without a burn look.
    zone.AddTypeData("flammable", SamplePropFlammable());
    for (const char* kind : {"materialswap", "fluidvolume"}) {
        zone.AddTypeData(kind, std::string(16, '\0'));
    }
    zone.AddTypeData("dynamichair", SamplePropWord(1));
    zone.AddTypeData("defzone", std::string(16, '\0'));
    zone.AddTypeData("script", std::string(16, '\0'));
    zone.AddComponentCount("object", 1);
    zone.AddComponentCount("markup", 1);

    // Records in the order of SamplePropKeys.
    zone.AddBlock("markup");
    zone.AddEntry(SamplePropIdentity, 0, 0, "sample markup");
    zone.AddBlock("timeline");
    zone.AddEntry(SamplePropIdentity, SampleProp::TimelineGid, 0, "sample timeline");
    zone.AddBlock("actiongraphs");
    // The action-graph placement's data: its flag byte, then (at +8) the graph, none here.
    zone.AddEntry(SamplePropIdentity, SampleProp::ActionGraphGid, 0,
                  std::string(1, char(SampleProp::ActionGraphFlags)) + std::string(15, '\0'));
}

SectionPayloadBuilder BuildSamplePropSection(ZoneSectionBuilder& zone) {
    SectionPayloadBuilder payload = zone.Build();
    for (uint32_t entry = 0; entry < std::size(SamplePropKeys); ++entry) {
        const uint32_t at = zone.EntryOffset(entry) + qel::ZoneComponentRecord_Key;
        std::memcpy(payload.Data().data() + at, &SamplePropKeys[entry], sizeof(uint64_t));
    }
    return payload;
}

} // namespace ashdata
