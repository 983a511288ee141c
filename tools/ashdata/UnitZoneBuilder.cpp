#include "tools/ashdata/UnitZoneBuilder.h"

#include "engine/files/SpecMasks.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/object/InstanceRef.h"
#include "engine/object/ObjectZone.h"
#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/SampleDataSet.h"

#include <algorithm>
#include <cstring>

namespace ashdata {

namespace {

// The level record under construction: bytes appended at 8-byte boundaries, pointers as local
// relocations.
class UnitLevelBytes {
public:
    UnitLevelBytes(SectionPayloadBuilder& payload, std::vector<std::pair<uint32_t, uint32_t>>* pointers)
        : m_payload(payload), m_pointers(pointers) {}

    uint32_t Append(const void* bytes, size_t size) {
        std::string& data = m_payload.Data();
        data.resize((data.size() + 7) & ~size_t(7), '\0');
        const auto at = uint32_t(data.size());
        data.append(static_cast<const char*>(bytes), size);
        return at;
    }
    uint32_t AppendText(const std::string& text) { return Append(text.c_str(), text.size() + 1); }

    template <class T> void Put(uint32_t offset, const T& value) {
        memcpy(m_payload.Data().data() + offset, &value, sizeof(T));
    }
    void Point(uint32_t offset, uint32_t target) {
        m_payload.AddLocalPointer(offset, target);
        if (m_pointers != nullptr) {
            m_pointers->emplace_back(offset, target);
        }
    }

private:
    SectionPayloadBuilder& m_payload;
    std::vector<std::pair<uint32_t, uint32_t>>* m_pointers;
};

// Placement reference data rooted at the seed with one ID.
void UnitWriteReference(uint8_t* data, uint16_t seed, uint64_t id) {
    memset(data, 0, qel::PlacementRefDataSize);
    const int32_t marker = seed;
    memcpy(data + qel::PlacementRef_Marker, &marker, sizeof(marker));
    memcpy(data + qel::PlacementRef_FirstID, &id, sizeof(id));
}

std::string UnitSignalTarget(const UnitSignalSpec& signal) {
    qel::StreamSignalData data{};
    data.flags = signal.signalFlags;
    data.halfWidth = signal.halfWidth;
    data.halfHeight = signal.halfHeight;
    memcpy(data.name, signal.name.data(), std::min(signal.name.size(), sizeof(data.name) - 1));
    return std::string(reinterpret_cast<const char*>(&data), sizeof(data));
}

} // namespace

UnitZoneBuilder::UnitZoneBuilder(uint32_t unitId, std::string name)
    : m_unitId(unitId), m_name(std::move(name)), m_zone(unitId, "unit") {
    m_zone.SetName(m_name);
    m_level.zoneId = int32_t(unitId);
    m_level.gameFlowEntry = -1;
}

qel::LevelRenderSettings& UnitZoneBuilder::RenderSettings() {
    m_hasRenderSettings = true;
    return m_renderSettings;
}

void UnitZoneBuilder::AddLink(const UnitLinkSpec& link) {
    m_hasRenderSettings = true;
    m_links.push_back(link);
}

void UnitZoneBuilder::AddEnvironment(const UnitEnvironmentSpec& environment) {
    m_hasRenderSettings = true;
    m_environments.push_back(environment);
}

void UnitZoneBuilder::SetStartList(uint32_t which, const std::vector<qel::UnitGlobalAssignment>& globals,
                                   const std::vector<qel::UnitInstanceAssignment>& instances) {
    if (which < 2) {
        m_startLists[which] = {true, globals, instances};
    }
}

SectionPayloadBuilder UnitZoneBuilder::BuildLevelData() const {
    return BuildLevelData(nullptr);
}

void UnitZoneBuilder::RelocateLevelDataInto(uint8_t* storage) const {
    std::vector<std::pair<uint32_t, uint32_t>> pointers;
    const SectionPayloadBuilder payload = BuildLevelData(&pointers);
    memcpy(storage, payload.Data().data(), payload.Data().size());
    for (const auto& [offset, target] : pointers) {
        const uint8_t* pointer = storage + target;
        memcpy(storage + offset, &pointer, sizeof(pointer));
    }
}

std::string UnitZoneBuilder::LevelDataWithOffsets() const {
    std::vector<std::pair<uint32_t, uint32_t>> pointers;
    const SectionPayloadBuilder payload = BuildLevelData(&pointers);
    std::string data = payload.Data();
    for (const auto& [offset, target] : pointers) {
        const uint64_t value = target;
        memcpy(data.data() + offset, &value, sizeof(value));
    }
    return data;
}

SectionPayloadBuilder
UnitZoneBuilder::BuildLevelData(std::vector<std::pair<uint32_t, uint32_t>>* pointers) const {
    SectionPayloadBuilder payload;
    UnitLevelBytes bytes(payload, pointers);
    qel::UnitLevelData header = m_level;
    // Pointers are written as relocations; the counts follow what was added.
    header.renderSettings = nullptr;
    header.signals = nullptr;
    header.neighbours = nullptr;
    header.lightChannels = nullptr;
    header.startLists[0] = header.startLists[1] = nullptr;
    header.signalCount = uint32_t(m_signals.size());
    header.neighbourCount = uint32_t(m_neighbours.size());
    const uint32_t level = bytes.Append(&header, sizeof(header));

    if (m_hasRenderSettings) {
        qel::LevelRenderSettings settings = m_renderSettings;
        settings.links = nullptr;
        settings.environments = nullptr;
        settings.linkCount = uint32_t(m_links.size());
        settings.environmentCount = uint32_t(m_environments.size());
        const uint32_t at = bytes.Append(&settings, sizeof(settings));
        bytes.Point(level + offsetof(qel::UnitLevelData, renderSettings), at);
        if (!m_links.empty()) {
            std::vector<qel::UnitLinkSource> links(m_links.size());
            for (size_t i = 0; i < m_links.size(); ++i) {
                qel::UnitLinkSource& link = links[i];
                link.seed = uint16_t(m_unitId);
                UnitWriteReference(link.placement, uint16_t(m_unitId), m_links[i].entryId);
                link.neighbourSeed = m_links[i].neighbourUnitId;
                UnitWriteReference(link.neighbourPlacement, m_links[i].neighbourUnitId,
                                   m_links[i].neighbourEntryId);
                link.name = nullptr;
                link.blendDistance = m_links[i].blendDistance;
                link.linkByte = m_links[i].linkByte;
            }
            const uint32_t linksAt = bytes.Append(links.data(), links.size() * sizeof(qel::UnitLinkSource));
            bytes.Point(at + offsetof(qel::LevelRenderSettings, links), linksAt);
            for (size_t i = 0; i < m_links.size(); ++i) {
                const uint32_t nameAt = bytes.AppendText(m_links[i].name);
                bytes.Point(
                    linksAt + uint32_t(i * sizeof(qel::UnitLinkSource) + offsetof(qel::UnitLinkSource, name)),
                    nameAt);
            }
        }
        if (!m_environments.empty()) {
            std::vector<qel::UnitEnvironmentRecord> records(m_environments.size());
            for (size_t i = 0; i < m_environments.size(); ++i) {
                qel::UnitEnvironmentRecord& record = records[i];
                record.priority = m_environments[i].priority;
                record.layerIndex = m_environments[i].layerIndex;
                record.hasCondition = m_environments[i].hasCondition ? 1 : 0;
                record.conditionData = nullptr;
                record.conditionArgument = m_environments[i].conditionArgument;
                record.environment = m_environments[i].environment;
            }
            const uint32_t recordsAt =
                bytes.Append(records.data(), records.size() * sizeof(qel::UnitEnvironmentRecord));
            bytes.Point(at + offsetof(qel::LevelRenderSettings, environments), recordsAt);
            for (size_t i = 0; i < m_environments.size(); ++i) {
                if (m_environments[i].conditionData.empty()) {
                    continue;
                }
                const std::string& condition = m_environments[i].conditionData;
                const uint32_t conditionAt = bytes.Append(condition.data(), condition.size());
                bytes.Point(recordsAt + uint32_t(i * sizeof(qel::UnitEnvironmentRecord) +
                                                 offsetof(qel::UnitEnvironmentRecord, conditionData)),
                            conditionAt);
            }
        }
    }

    if (!m_signals.empty()) {
        std::vector<qel::UnitSignalEntry> entries(m_signals.size());
        for (size_t i = 0; i < m_signals.size(); ++i) {
            const UnitSignalSpec& signal = m_signals[i];
            qel::UnitSignalEntry& entry = entries[i];
            entry.seed = uint16_t(m_unitId);
            entry.flags = signal.listFlags;
            entry.targetUnitId = signal.targetUnitId;
            UnitWriteReference(entry.placement, uint16_t(m_unitId), signal.entryId);
            entry.targetSeed = signal.targetUnitId;
            UnitWriteReference(entry.targetPlacement, signal.targetUnitId, signal.targetEntryId);
            entry.targetName = nullptr;
            entry.valueA = signal.valueA;
            entry.valueB = signal.valueB;
        }
        const uint32_t at = bytes.Append(entries.data(), entries.size() * sizeof(qel::UnitSignalEntry));
        bytes.Point(level + offsetof(qel::UnitLevelData, signals), at);
        for (size_t i = 0; i < m_signals.size(); ++i) {
            const uint32_t nameAt = bytes.AppendText(m_signals[i].targetName.substr(0, 127));
            bytes.Point(
                at + uint32_t(i * sizeof(qel::UnitSignalEntry) + offsetof(qel::UnitSignalEntry, targetName)),
                nameAt);
        }
    }
    if (!m_neighbours.empty()) {
        const uint32_t at = bytes.Append(m_neighbours.data(), m_neighbours.size() * sizeof(uint16_t));
        bytes.Point(level + offsetof(qel::UnitLevelData, neighbours), at);
    }
    if (!m_lightChannels.empty()) {
        // The channels follow the count directly (offset 4), as the list's layout has them.
        std::string list(sizeof(uint32_t) + m_lightChannels.size() * sizeof(uint16_t), '\0');
        const auto count = uint32_t(m_lightChannels.size());
        memcpy(list.data(), &count, sizeof(count));
        memcpy(list.data() + sizeof(count), m_lightChannels.data(),
               m_lightChannels.size() * sizeof(uint16_t));
        const uint32_t at = bytes.Append(list.data(), list.size());
        bytes.Point(level + offsetof(qel::UnitLevelData, lightChannels), at);
    }
    for (uint32_t which = 0; which < 2; ++which) {
        const StartList& list = m_startLists[which];
        if (!list.present) {
            continue;
        }
        qel::UnitStartList record{};
        record.globalCount = uint32_t(list.globals.size());
        record.instanceCount = uint32_t(list.instances.size());
        const uint32_t at = bytes.Append(&record, sizeof(record));
        bytes.Point(level + offsetof(qel::UnitLevelData, startLists) + which * 8, at);
        if (!list.globals.empty()) {
            const uint32_t globalsAt =
                bytes.Append(list.globals.data(), list.globals.size() * sizeof(qel::UnitGlobalAssignment));
            bytes.Point(at + offsetof(qel::UnitStartList, globals), globalsAt);
        }
        if (!list.instances.empty()) {
            const uint32_t instancesAt = bytes.Append(
                list.instances.data(), list.instances.size() * sizeof(qel::UnitInstanceAssignment));
            bytes.Point(at + offsetof(qel::UnitStartList, instances), instancesAt);
        }
    }
    payload.Data().resize((payload.Data().size() + 15) & ~size_t(15), '\0');
    return payload;
}

void UnitZoneBuilder::AddZoneLayer(const std::string& name, const std::vector<ZoneLayerCondition>& conditions,
                                   ZoneLayerBuilder layer) {
    m_zone.AddStreamLayer(name, conditions);
    m_zoneLayers.push_back({name, std::move(layer)});
}

std::vector<DrmResource> UnitZoneBuilder::BuildZoneLayers(const std::string& rootName) {
    std::vector<DrmResource> files;
    for (size_t i = 0; i < m_zoneLayers.size(); ++i) {
        DrmResource file;
        file.path = rootName + "\\StreamLayers\\" + m_zoneLayers[i].name + ".drm";
        file.builder.AddSection(qel::SectionType_RIRData, ZoneLayerRecordBase + 384 * m_unitId + uint32_t(i),
                                m_zoneLayers[i].data.Build());
        file.builder.SetPrimarySection(0);
        files.push_back(std::move(file));
    }
    return files;
}

DrmResource UnitZoneBuilder::Build(const std::string& rootName, uint32_t levelRecordId) {
    if (!m_unitLayers.empty()) {
        // The layer table {count, group count, entries}, its 48-byte entries and their names behind them.
        const uint32_t entriesAt = qel::UnitLayerTable::Size;
        std::string table(entriesAt + qel::UnitLayerTable::EntrySize * m_unitLayers.size(), '\0');
        const uint32_t count = uint32_t(m_unitLayers.size());
        memcpy(table.data() + qel::UnitLayerTable::Count, &count, 4);
        memcpy(table.data() + qel::UnitLayerTable::GroupCount, &m_layerGroupCount, 4);
        std::vector<std::pair<uint32_t, uint32_t>> names;
        for (size_t i = 0; i < m_unitLayers.size(); ++i) {
            const UnitLayerSpec& layer = m_unitLayers[i];
            const uint32_t entry = entriesAt + qel::UnitLayerTable::EntrySize * uint32_t(i);
            memcpy(table.data() + entry + qel::UnitLayerTable::EntryGroup, &layer.group, 4);
            memcpy(table.data() + entry + qel::UnitLayerTable::EntryDesignId, &layer.designId, 4);
            table[entry + qel::UnitLayerTable::EntryActiveByDefault] = char(layer.activeByDefault);
            table[entry + qel::UnitLayerTable::EntryLoadedByDefault] = char(layer.loadedByDefault);
            table[entry + qel::UnitLayerTable::EntryKeepSavedState] = char(layer.keepSavedState);
            names.emplace_back(entry + qel::UnitLayerTable::EntryName, uint32_t(table.size()));
            table += layer.name;
            table += '\0';
        }
        m_zone.AddTypeData("unit", table);
        m_zone.AddTypeDataPointer(qel::UnitLayerTable::Entries, entriesAt);
        for (const auto& [field, name] : names) {
            m_zone.AddTypeDataPointer(field, name);
        }
    }
    bool listStarted = false;
    for (const UnitSignalSpec& signal : m_signals) {
        if (!signal.inZone) {
            continue;
        }
        if (!listStarted) {
            m_zone.AddBlock("streamsignal");
            listStarted = true;
        }
        const uint32_t entry = m_zone.AddEntry(signal.transform, 0, 0, UnitSignalTarget(signal));
        m_zone.SetEntryKey(entry, signal.entryId);
    }
    DrmResource resource;
    resource.path = rootName + "\\" + m_name + ".drm";
    resource.builder.AddSection(qel::SectionType_Zone, m_unitId, m_zone.Build());
    if (m_hasLevelData) {
        resource.builder.AddSection(qel::SectionType_RIRData,
                                    levelRecordId != 0 ? levelRecordId : 1000 + m_unitId, BuildLevelData(),
                                    qel::ResourceType_UnitLevel);
    }
    resource.builder.SetPrimarySection(0);
    return resource;
}

UnitZoneBuilder ExampleUnit(uint32_t unitId, const std::string& name) {
    UnitZoneBuilder unit(unitId, name);
    UnitSignalSpec signal;
    signal.entryId = 1;
    signal.name = "example_signal";
    signal.targetUnitId = uint16_t(unitId + 1);
    signal.targetName = "example_neighbour";
    signal.targetEntryId = 2;
    unit.AddSignal(signal);
    unit.AddLink({1, uint16_t(unitId + 1), 2, "example_link", 100.0f, 0});
    UnitEnvironmentSpec environment;
    environment.priority = 1;
    environment.conditionData = std::string(16, '\0');
    unit.AddEnvironment(environment);
    unit.AddNeighbour(uint16_t(unitId + 1));
    unit.AddLightChannel(1);
    unit.AddLightChannel(2);
    qel::UnitInstanceAssignment assignment{};
    assignment.instanceId = 1;
    unit.SetStartList(0, {{1, 0, 0, 1}}, {assignment});
    unit.SetStartList(1, {{2, 2, 0, 0}}, {});
    return unit;
}

int RunLevelRecordCommand(int argc, const char* const* argv, FILE* err) {
    if (argc != 1) {
        fputs("usage: ashdata levelrecord <output file>\n", err);
        return 2;
    }
    const std::string bytes = ExampleUnit(2, "example_unit").LevelDataWithOffsets();
    FILE* out = fopen(argv[0], "wb");
    if (out == nullptr || fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        fprintf(err, "ashdata: cannot write %s\n", argv[0]);
        if (out != nullptr) {
            fclose(out);
        }
        return 1;
    }
    fclose(out);
    return 0;
}

uint32_t FirstPatchUnitID() {
    return uint32_t(SampleDataSet::ZoneNames().size()) + 1;
}

bool WriteUnitPatch(const std::string& folder, std::vector<UnitZoneBuilder>& units, std::string* error,
                    uint32_t patchNumber) {
    std::vector<std::string> names = SampleDataSet::ZoneNames();
    std::vector<DrmResource> resources;
    for (UnitZoneBuilder& unit : units) {
        names.push_back(unit.GetName());
        if (unit.GetUnitID() != names.size()) {
            *error = "unit " + unit.GetName() + " has ID " + std::to_string(unit.GetUnitID()) +
                     ", its place in the zone list is " + std::to_string(names.size());
            return false;
        }
        resources.push_back(unit.Build(SampleDataSet::RootName));
        for (DrmResource& layer : unit.BuildZoneLayers(SampleDataSet::RootName)) {
            resources.push_back(std::move(layer));
        }
    }
    std::string zoneList = "0," + std::to_string(names.size()) + "\r\n";
    for (size_t i = 0; i < names.size(); ++i) {
        zoneList += std::to_string(i + 1) + "," + names[i] + "\r\n";
    }
    const std::string root(SampleDataSet::RootName);
    ArchiveBuilder patch;
    patch.SetRootName(root);
    patch.SetNumbers(0, patchNumber);
    if (!patch.AddFile(root + "\\zonelist.ids", zoneList, qel::UnrestrictedSpecMask, error)) {
        return false;
    }
    return WriteResourceArchive(patch, root, resources,
                                folder + "/PATCH" + std::to_string(patchNumber) + ".000", error,
                                root + "\\unit_sections" + std::to_string(patchNumber) + ".bin");
}

} // namespace ashdata
