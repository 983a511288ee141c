// A stream unit's level data: one fixed-size record that a unit's resource file carries as a RIR data
// record of resource type ResourceType_UnitLevel. The unit's level data is that record when it is the first
// RIR record of the file and at least UnitLevelDataSize bytes long; otherwise the unit has none, and every
// reader must accept a null level data. Little-endian, read in place from the loaded record (the loaded
// resource owns it; it lives while the unit holds its resource).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

// The resource type of a unit's level record.
constexpr uint32_t ResourceType_UnitLevel = 12;

// Flag bits of UnitLevelData::flags.
constexpr uint32_t UnitLevelFlag_PositiveBaseHeight = 0x01;
constexpr uint32_t UnitLevelFlag_Snow = 0x08;
constexpr uint32_t UnitLevelFlag_FollowsMainUnit = 0x10;
constexpr uint32_t UnitLevelFlag_NoSignalSearch = 0x20;

struct UnitLevelData {
    uint32_t flags;
    uint32_t contentId;
    int32_t zoneId;
    uint8_t heightfieldPresent;
    uint8_t reserved0[3];
    uint64_t heightfieldData[2]; // the heightfield's two data records
    uint32_t reserved1;
    int32_t regionId;
    float heightfieldScale;
    int32_t heightfieldSize;
    uint32_t reserved2;
    int32_t gameFlowEntry; // -1: none
    uint8_t setPreset;
    uint8_t presetIndex;
    uint8_t applyLayers;
    uint8_t fogOn;
    int32_t fogValue;
    float fogTarget;
    uint8_t rainOn;
    uint8_t reserved3[3];
    int32_t rainValue;
    float rainTarget;
};

constexpr uint32_t UnitLevelDataSize = 0x50;
static_assert(sizeof(UnitLevelData) == UnitLevelDataSize);
static_assert(offsetof(UnitLevelData, regionId) == 0x24);
static_assert(offsetof(UnitLevelData, gameFlowEntry) == 0x34);
static_assert(offsetof(UnitLevelData, setPreset) == 0x38);
static_assert(offsetof(UnitLevelData, fogValue) == 0x3C);
static_assert(offsetof(UnitLevelData, fogTarget) == 0x40);
static_assert(offsetof(UnitLevelData, rainOn) == 0x44);
static_assert(offsetof(UnitLevelData, rainValue) == 0x48);
static_assert(offsetof(UnitLevelData, rainTarget) == 0x4C);

} // namespace qel
