#include "tools/ashdata/SampleDataSet.h"

#include "engine/files/RavorFormat.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/stream/UnitLevelData.h"
#include "tools/ashdata/LocalsWriter.h"
#include "tools/ashdata/QlrmWriter.h"
#include "tools/ashdata/SampleBenchmarkContent.h"
#include "tools/ashdata/SamplePropData.h"
#include "tools/ashdata/UnitZoneBuilder.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <fstream>
#include <iterator>

namespace ashdata {

namespace {

bool SampleReadFile(const std::string& path, std::string* bytes) {
    std::ifstream input(path, std::ios::binary);
    if (!input) {
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
    return true;
}

// Finds where the archive set written at setPath stored a path.
bool SampleFindLocation(const std::string& setPath, const std::string& path, uint64_t* location,
                        std::string* error) {
    std::string part;
    const std::string partPath = ArchiveBuilder::PartPath(setPath, 0);
    if (!SampleReadFile(partPath, &part) || part.size() < qel::Ravor::HeaderSize) {
        *error = "cannot read back " + partPath;
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(part.data());
    const qel::RavorHeader header = qel::DecodeRavorHeader(bytes);
    const uint64_t hash = qel::RavorPathHash(path.c_str());
    for (uint32_t i = 0; i < header.entryCount; ++i) {
        const uint64_t at = qel::Ravor::HeaderSize + uint64_t(i) * qel::Ravor::EntrySize;
        if (at + qel::Ravor::EntrySize > part.size()) {
            break;
        }
        const qel::RavorEntry entry = qel::DecodeRavorEntry(bytes + at);
        if (entry.pathHash == hash) {
            *location = entry.location;
            return true;
        }
    }
    *error = path + " is missing from " + partPath;
    return false;
}

constexpr const char* SampleDescriptionText =
    R"(# The sample resources: two resources share one prerequisite (loaded once, unloaded with its last
# user); the second names a follow-up. RIR data records (section type 7) and pose-space deformer data
# (section type 4) load without any later subsystem.
resource data\sample_common.drm
section 7 1 text sample common record

resource data\sample_first.drm
prerequisite sample_common
primary 0
section 7 2 tag=1 text first sample record
section 4 1 zeros 64

resource data\sample_second.drm
prerequisite sample_common
followup sample_followup
primary 0
section 7 3 tag=2 text second sample record

resource data\sample_followup.drm
padding 16
section 7 4 text follow-up record
)";

// The global data objects that game initialisation and the first level load ask for, in object-list order
// (object id = position + 1 = the id of the object's section). Each is one object section of zero-filled
// data: the game reads nothing from their records yet.
constexpr const char* SampleGlobalObjects[] = {
    "generalbank",      "globalsoundinfo",       "globalaniminfo",  "globallocalization",
    "globaluiinfo",     "globalweather",         "globalcrafting",  "globalweaponupgrades",
    "globalObjectives", "globalCollectibleInfo", "globalPhotoMode", "globalChallengeBarrowModeInfo",
};
constexpr uint32_t SampleGlobalObjectSize = 4096;

// The object zones, by zone id from 1: the main-menu unit, the benchmark level's unit and a placeable prop.
constexpr const char* SampleZoneNames[] = {"zyx_main_menu", "dd_lantern_festival_010_benchmark",
                                           "sample_prop"};
// The zone kinds, in the same order.
constexpr const char* SampleZoneKinds[] = {"unit", "unit", "object"};
static_assert(std::size(SampleZoneNames) == std::size(SampleZoneKinds));
// The units carry level data (a RIR record of the level resource type) under these ids.
constexpr uint32_t SampleLevelRecordBase = 1000;

// A sample unit: its level data with render settings whose default environment is a plain grey light, no
// signals and no links.
DrmResource SampleUnit(uint32_t zoneId, const char* name) {
    UnitZoneBuilder unit(zoneId, name);
    qel::LevelRenderSettings& settings = unit.RenderSettings();
    for (uint8_t& channel : settings.ambientAbove) {
        channel = 64;
    }
    for (uint8_t& channel : settings.ambientUnder) {
        channel = 32;
    }
    settings.splitCount = 1;
    settings.splits[0] = 0.5f;
    settings.cascadeCount = 1;
    settings.distanceScaleAbove = 1.0f;
    settings.distanceScaleUnder = 1.0f;
    qel::UnitEnvironment& environment = settings.defaultEnvironment;
    environment.color1[0] = environment.color1[1] = environment.color1[2] = 200;
    environment.color1Intensity = 1.0f;
    environment.ambientS = 1.0f;
    if (std::string(name) == SampleZoneNames[1]) {
        AddSampleBenchmarkContent(unit);
    }
    return unit.Build(SampleDataSet::RootName, SampleLevelRecordBase + zoneId);
}

std::string SampleIdListText(const char* const* names, size_t count) {
    std::string text = "0," + std::to_string(count) + "\r\n";
    for (size_t i = 0; i < count; ++i) {
        text += std::to_string(i + 1) + "," + names[i] + "\r\n";
    }
    return text;
}

// The global data objects and the zones (units and props), as resource files.
std::vector<DrmResource> SampleGameResources() {
    std::vector<DrmResource> resources;
    uint32_t id = 1;
    for (const char* name : SampleGlobalObjects) {
        DrmResource resource;
        resource.path = std::string(SampleDataSet::RootName) + "\\" + name + ".drm";
        const SectionPayloadBuilder payload(std::string(SampleGlobalObjectSize, '\0'));
        resource.builder.AddSection(qel::SectionType_Object, id++, payload);
        resource.builder.SetPrimarySection(0);
        resources.push_back(std::move(resource));
    }
    // One file per zone: its zone section first (the primary object, whose record is the zone's object
    // list), then for a unit its level record.
    for (uint32_t zoneId = 1; zoneId <= std::size(SampleZoneNames); ++zoneId) {
        if (std::string(SampleZoneKinds[zoneId - 1]) == "unit") {
            resources.push_back(SampleUnit(zoneId, SampleZoneNames[zoneId - 1]));
            continue;
        }
        DrmResource unit;
        unit.path = std::string(SampleDataSet::RootName) + "\\" + SampleZoneNames[zoneId - 1] + ".drm";
        ZoneSectionBuilder zone(zoneId, SampleZoneKinds[zoneId - 1]);
        zone.SetName(SampleZoneNames[zoneId - 1]);
        // A placeable prop carries the design data of SamplePropData.h.
        const bool prop = std::string(SampleZoneKinds[zoneId - 1]) == "object";
        if (prop) {
            AddSamplePropData(zone);
        }
        unit.builder.AddSection(qel::SectionType_Zone, zoneId,
                                prop ? BuildSamplePropSection(zone) : zone.Build());
        unit.builder.SetPrimarySection(0);
        resources.push_back(std::move(unit));
    }
    return resources;
}

} // namespace

std::string ResourcePayloadPath(const std::string& rootName) {
    return rootName + "\\sections.bin";
}

bool WriteResourceArchive(ArchiveBuilder& builder, const std::string& rootName,
                          const std::vector<DrmResource>& resources, const std::string& setPath,
                          std::string* error, const std::string& payloadPathIn) {
    // All payloads in one block, each resource's at a 16-byte boundary.
    std::string payloads;
    std::vector<uint32_t> payloadOffsets;
    for (const DrmResource& resource : resources) {
        payloads.resize((payloads.size() + 15) & ~size_t(15), '\0');
        payloadOffsets.push_back(uint32_t(payloads.size()));
        payloads += resource.builder.Payloads();
    }
    const std::string payloadPath = payloadPathIn.empty() ? ResourcePayloadPath(rootName) : payloadPathIn;
    builder.SetRootName(rootName);
    const std::vector<ArchiveBuilder::File> others = builder.GetFiles();
    auto addAll = [&](uint64_t payloadLocation) {
        builder.ClearFiles();
        for (const ArchiveBuilder::File& file : others) {
            if (!builder.AddFile(file.path, file.bytes, file.specMask, error)) {
                return false;
            }
        }
        if (!builder.AddFile(payloadPath, payloads, qel::UnrestrictedSpecMask, error)) {
            return false;
        }
        for (size_t i = 0; i < resources.size(); ++i) {
            const uint64_t location = qel::MakeRavorLocation(
                qel::RavorLocationPart(payloadLocation), qel::RavorLocationDlc(payloadLocation),
                qel::RavorLocationSpec(payloadLocation),
                qel::RavorLocationOffset(payloadLocation) + payloadOffsets[i]);
            if (!builder.AddFile(resources[i].path, resources[i].builder.Bytes(location),
                                 qel::UnrestrictedSpecMask, error)) {
                return false;
            }
        }
        return builder.Write(setPath, error);
    };
    uint64_t payloadLocation = 0;
    return addAll(0) && SampleFindLocation(setPath, payloadPath, &payloadLocation, error) &&
           addAll(payloadLocation);
}

const char* SampleDataSet::ResourceDescription() {
    return SampleDescriptionText;
}

std::vector<std::string> SampleDataSet::ResourcePaths() {
    std::vector<DrmResource> resources;
    std::string error;
    std::vector<std::string> paths;
    if (ParseDrmDescription(ResourceDescription(), &resources, &error)) {
        for (const DrmResource& resource : resources) {
            paths.push_back(resource.path);
        }
    }
    for (const DrmResource& resource : SampleGameResources()) {
        paths.push_back(resource.path);
    }
    return paths;
}

std::vector<std::string> SampleDataSet::ZoneNames() {
    return {std::begin(SampleZoneNames), std::end(SampleZoneNames)};
}

std::vector<const char*> SampleDataSet::GlobalObjectNames() {
    return {std::begin(SampleGlobalObjects), std::end(SampleGlobalObjects)};
}

bool SampleDataSet::Write(const std::string& folder, std::string* error) {
    std::vector<DrmResource> resources;
    if (!ParseDrmDescription(ResourceDescription(), &resources, error)) {
        *error = "sample description: " + *error;
        return false;
    }
    for (DrmResource& resource : SampleGameResources()) {
        resources.push_back(std::move(resource));
    }
    ArchiveBuilder builder;
    std::string locals;
    if (!BuildLocalsFile(SampleLocalsText(), &locals, error) ||
        !builder.AddFile(std::string(RootName) + "\\local\\locals.bin", locals, qel::UnrestrictedSpecMask,
                         error)) {
        return false;
    }
    // The id lists: script symbols (none: the sample has no compiled scripts), objects and object zones.
    const std::string root(RootName);
    if (!builder.AddFile(root + "\\symbol.ids", "0,0\r\n", qel::UnrestrictedSpecMask, error) ||
        // The object list's header is its line count alone ("%d"), without the zone list's leading "0,"; a
        // blank line (a run of line ends is one) takes its two bytes, so the archive keeps the layout that
        // the damaged-data tests choose their flipped bytes against.
        !builder.AddFile(
            root + "\\objectlist.txt",
            SampleIdListText(SampleGlobalObjects, std::size(SampleGlobalObjects)).substr(2).insert(4, "\r\n"),
            qel::UnrestrictedSpecMask, error) ||
        !builder.AddFile(root + "\\zonelist.ids",
                         SampleIdListText(SampleZoneNames, std::size(SampleZoneNames)),
                         qel::UnrestrictedSpecMask, error)) {
        return false;
    }
    if (!WriteResourceArchive(builder, RootName, resources, folder + "/bigfile.000", error)) {
        return false;
    }
    const std::string specMasks = SpecMaskFileText("FFFFFFFFFFFFFFFF", {});
    std::ofstream output(folder + "/" + qel::GameSpecMasksFileName, std::ios::binary | std::ios::trunc);
    output.write(specMasks.data(), std::streamsize(specMasks.size()));
    if (!output) {
        *error = "cannot write " + folder + "/" + qel::GameSpecMasksFileName;
        return false;
    }
    return true;
}

} // namespace ashdata
