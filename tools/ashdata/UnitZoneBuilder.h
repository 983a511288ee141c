// Builds a stream unit's resource file: its zone section (a zone record of kind "unit" whose ID is the
// unit ID, with a "streamsignal" component list holding one entry per signal opening) and its level data
// (a RIR record of the level resource type, engine/stream/UnitLevelData.h) with the blocks the level header
// points at: the signal list, the render settings with their unit links and environment records, the
// neighbour list, the light-channel list and the start lists. The engine loads such a file as the unit of
// that name.
//
// Signal references are written so that both sides agree: a signal of unit U with entry ID E is the
// reference {seed U, marker U, first ID E}, the same for the joined signal in the target unit. A unit
// built without level data (SetLevelData(false)) carries its zone section alone.
//
// A unit may carry a layer table (its "unit" type data: one entry per stream layer of the unit) and zone
// layers: parts of its content in files of their own ("<root>\StreamLayers\<name>.drm", the layer data as
// the primary section, a section of type 7) that load and show while their conditions on unit layers hold.
//
// WriteUnitPatch puts units into a patch archive set beside a sample data set, with a zone list that
// appends their names to the sample's zones (so each unit's ID is its place in that list). Not
// thread-safe; one builder per unit.
#pragma once

#include "engine/stream/UnitLevelData.h"
#include "tools/ashdata/DrmBuilder.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ashdata {

// One signal of a unit: the opening in the unit's zone and its entry in the level's signal list.
struct UnitSignalSpec {
    uint64_t entryId = 0; // the "streamsignal" entry's ID, unique inside the unit
    // Rows: side axis X, normal Y, up axis Z, position T (each four floats); identity by default.
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float halfWidth = 100.0f;
    float halfHeight = 100.0f;
    uint32_t signalFlags = 0; // qel::StreamSignalFlag_*
    std::string name;         // the opening's name for messages (at most 55 characters)
    // The signal list's side: the unit behind the signal and the signal there that this one joins.
    uint16_t targetUnitId = 0;
    std::string targetName;
    uint64_t targetEntryId = 0;
    uint8_t listFlags = qel::UnitSignalFlag_LoadTarget;
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    // Also enter the opening into the zone's "streamsignal" list (false: the list entry alone, for data
    // whose partner is missing).
    bool inZone = true;
};

// One link of the render settings: this unit's signal, the neighbour's joined signal, the blend distance.
struct UnitLinkSpec {
    uint64_t entryId = 0;
    uint16_t neighbourUnitId = 0;
    uint64_t neighbourEntryId = 0;
    std::string name;
    float blendDistance = 0.0f;
    uint8_t linkByte = 0;
};

// One conditional environment of the render settings; conditionData, when not empty, is stored beside it.
struct UnitEnvironmentSpec {
    uint32_t priority = 0;
    int32_t layerIndex = -1;
    bool hasCondition = false;
    int32_t conditionArgument = 0;
    std::string conditionData;
    qel::UnitEnvironment environment{};
};

// One stream layer of a unit's layer table.
struct UnitLayerSpec {
    std::string name;
    int32_t group = 0; // condition group, -1 for none
    uint32_t designId = 0;
    bool activeByDefault = false;
    bool loadedByDefault = false;
    bool keepSavedState = false;
};

class UnitZoneBuilder {
public:
    UnitZoneBuilder(uint32_t unitId, std::string name);

    uint32_t GetUnitID() const { return m_unitId; }
    const std::string& GetName() const { return m_name; }

    // The level header's plain fields (flags, weather, level word and bytes, script class, start record,
    // macro-permutation bytes ...). Its pointers and counts are written by Build from what is added below.
    qel::UnitLevelData& Level() { return m_level; }
    // The render settings' plain fields; any call gives the unit render settings.
    qel::LevelRenderSettings& RenderSettings();
    // The zone's further content (blocks, type data, stream layers ...).
    ZoneSectionBuilder& Zone() { return m_zone; }
    // false: the file carries no level data at all.
    void SetLevelData(bool present) { m_hasLevelData = present; }

    void AddSignal(const UnitSignalSpec& signal) { m_signals.push_back(signal); }
    void AddLink(const UnitLinkSpec& link);
    void AddEnvironment(const UnitEnvironmentSpec& environment);
    // A layer of the unit's layer table (layer IDs count from 0 in the order added) and the table's
    // condition-group count (1 unless set). Without layers the zone gets no table from these.
    void AddUnitLayer(const UnitLayerSpec& layer) { m_unitLayers.push_back(layer); }
    void SetLayerGroupCount(int32_t count) { m_layerGroupCount = count; }
    // A zone layer of the unit's zone under its file name (a plain name: no folder, no extension), wanted
    // while the conditions hold, with the data of its file.
    void AddZoneLayer(const std::string& name, const std::vector<ZoneLayerCondition>& conditions,
                      ZoneLayerBuilder layer);
    void AddNeighbour(uint16_t unitId) { m_neighbours.push_back(unitId); }
    void AddLightChannel(uint16_t channel) { m_lightChannels.push_back(channel); }
    // One of the two default start lists (which: 0 or 1).
    void SetStartList(uint32_t which, const std::vector<qel::UnitGlobalAssignment>& globals,
                      const std::vector<qel::UnitInstanceAssignment>& instances);

    // The level record's bytes with their relocations (the record first).
    SectionPayloadBuilder BuildLevelData() const;
    // The level record as the loader leaves it at storage (BuildLevelData's data size, 8-byte aligned):
    // every pointer points into storage.
    void RelocateLevelDataInto(uint8_t* storage) const;
    // The level record's data with each pointer field holding its target's offset in the record.
    std::string LevelDataWithOffsets() const;
    // The unit's file "<root>\<name>.drm": the zone section (primary) and, with level data, the level
    // record under levelRecordId (0: 1000 + the unit ID). Call once.
    DrmResource Build(const std::string& rootName = "data", uint32_t levelRecordId = 0);
    // The files of the zone layers, "<root>\StreamLayers\<name>.drm", their data under the record ID
    // ZoneLayerRecordBase + 384 x unit ID + the layer's index (unit IDs up to 2700 stay clear of each other
    // and of the level records). Call once.
    std::vector<DrmResource> BuildZoneLayers(const std::string& rootName = "data");
    static constexpr uint32_t ZoneLayerRecordBase = 500000;

private:
    SectionPayloadBuilder BuildLevelData(std::vector<std::pair<uint32_t, uint32_t>>* pointers) const;

    struct StartList {
        bool present = false;
        std::vector<qel::UnitGlobalAssignment> globals;
        std::vector<qel::UnitInstanceAssignment> instances;
    };

    struct ZoneLayer {
        std::string name;
        ZoneLayerBuilder data;
    };

    uint32_t m_unitId;
    std::string m_name;
    std::vector<UnitLayerSpec> m_unitLayers;
    int32_t m_layerGroupCount = 1;
    std::vector<ZoneLayer> m_zoneLayers;
    qel::UnitLevelData m_level{};
    bool m_hasLevelData = true;
    bool m_hasRenderSettings = false;
    qel::LevelRenderSettings m_renderSettings{};
    ZoneSectionBuilder m_zone;
    std::vector<UnitSignalSpec> m_signals;
    std::vector<UnitLinkSpec> m_links;
    std::vector<UnitEnvironmentSpec> m_environments;
    std::vector<uint16_t> m_neighbours;
    std::vector<uint16_t> m_lightChannels;
    StartList m_startLists[2];
};

// Writes the units as the patch archive set "<folder>/PATCH<patchNumber>.000" over a sample data set in
// folder: each unit's file with its zone layers' files, one payload block, and "data\zonelist.ids" with the
// sample's zones followed by the units' names. A unit's ID must be its place in that list
// (FirstPatchUnitID() for the first).
bool WriteUnitPatch(const std::string& folder, std::vector<UnitZoneBuilder>& units, std::string* error,
                    uint32_t patchNumber = 1);
// The unit ID of the first unit of a patch: one past the sample's zones.
uint32_t FirstPatchUnitID();

// A unit with one of every list of the level data (signals, a link, an environment, neighbours, light
// channels, both start lists), for seeds and examples.
UnitZoneBuilder ExampleUnit(uint32_t unitId, const std::string& name);
// ashdata levelrecord <output file>: writes ExampleUnit's level record with its pointers as offsets.
int RunLevelRecordCommand(int argc, const char* const* argv, FILE* err);

} // namespace ashdata
