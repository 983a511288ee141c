// A stream unit's level data: one fixed-size record (the level header) that a unit's resource file carries
// as a RIR data record of resource type ResourceType_UnitLevel, with the blocks it points at (render
// settings, environments, links, the signal list, the neighbour list, the light-channel list, the start
// lists, the light-group table). The unit's level data is that record when it is the first RIR record of the file and at least
// UnitLevelDataSize bytes long; otherwise the unit has none, and every reader must accept a null level data.
//
// Little-endian, read in place from the loaded record (the loaded resource owns it; it lives while the
// unit holds its resource). Pointers are 64-bit local relocations of the record's section: the loader makes
// them point into the section's own storage, so after loading they are plain pointers. A few fields are
// written at run time into the loaded data (a signal entry's seen byte, the light groups' runtime fields).
//
// Counts are untrusted: a reader checks a list against its section before walking it
// (ValidateUnitLevelData), and a unit whose level data fails that check is treated as having none.
//
// Spans marked reserved belong to no reader yet; a later field takes its place inside them, so the record
// size and every named offset stay as they are.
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

static_assert(sizeof(void*) == 8, "level data pointers are 64-bit relocations");

// One set of environment settings (ambient and key colours, ambient coefficients, atmosphere, shadows'
// colour 3); 656 bytes.
struct UnitEnvironment {
    uint8_t color1[3];
    uint8_t reserved0;
    float color1Intensity; // below 0.01 is used as 0.01
    float ambient[27];     // nine coefficient triples (R, G, B)
    uint8_t reserved1[12];
    float ambientX;
    float ambientS; // also scales the nine triples
    float ambientZ;
    uint8_t reserved2[116];
    uint8_t atmosphere[104]; // handed whole to the game render
    uint8_t reserved3[144];
    uint8_t color3[3];
    uint8_t reserved4;
    float color3P;
    float color3Q;
    float color3Quad[4]; // A, B, C, D
    uint8_t reserved5[80];
    uint8_t color2Present;
    uint8_t color2[3];
    float color2Intensity;
    float environmentValue;
    uint8_t reserved6[32];
};
static_assert(sizeof(UnitEnvironment) == 656);
static_assert(offsetof(UnitEnvironment, ambientX) == 128);
static_assert(offsetof(UnitEnvironment, atmosphere) == 256);
static_assert(offsetof(UnitEnvironment, color3) == 504);
static_assert(offsetof(UnitEnvironment, color3Quad) == 516);
static_assert(offsetof(UnitEnvironment, color2Present) == 612);
static_assert(offsetof(UnitEnvironment, environmentValue) == 620);

// A conditional environment: it applies while its stream layer is active (no condition) or its layer
// condition holds; 688 bytes.
struct UnitEnvironmentRecord {
    uint32_t priority; // 0: may not replace an earlier match
    int32_t layerIndex;
    uint8_t hasCondition;
    uint8_t reserved0[7];
    const void* conditionData;
    int32_t conditionArgument;
    uint8_t reserved1[4];
    UnitEnvironment environment;
};
static_assert(sizeof(UnitEnvironmentRecord) == 688);
static_assert(offsetof(UnitEnvironmentRecord, conditionData) == 16);
static_assert(offsetof(UnitEnvironmentRecord, environment) == 32);

// Placement reference data (engine/object/InstanceRef.h): marker at +4, IDs at +8 and +16, a pointer to
// further IDs at +24.
constexpr uint32_t PlacementRefDataSize = 32;

// A link from this unit to a neighbour through one signal pair, with the distance over which the two
// environments blend; 104 bytes.
struct UnitLinkSource {
    uint16_t seed; // this side's reference seed (this unit's ID)
    uint8_t reserved0[6];
    uint8_t placement[PlacementRefDataSize]; // this side's signal reference
    uint16_t neighbourSeed;                  // the other side's seed: the neighbour unit's ID
    uint8_t reserved1[6];
    uint8_t neighbourPlacement[PlacementRefDataSize]; // the other side's signal reference
    const char* name;
    uint8_t reserved2[4];
    float blendDistance;
    uint8_t reserved3[2];
    uint8_t linkByte;
    uint8_t reserved4[5];
};
static_assert(sizeof(UnitLinkSource) == 104);
static_assert(offsetof(UnitLinkSource, placement) == 8);
static_assert(offsetof(UnitLinkSource, neighbourSeed) == 40);
static_assert(offsetof(UnitLinkSource, neighbourPlacement) == 48);
static_assert(offsetof(UnitLinkSource, name) == 80);
static_assert(offsetof(UnitLinkSource, blendDistance) == 92);
static_assert(offsetof(UnitLinkSource, linkByte) == 98);

// The level's render settings: ambient colours and distance scales above and under water, the sun-shadow
// splits, the unit's links, the default environment and the conditional ones; 1136 bytes.
struct LevelRenderSettings {
    uint8_t reserved0[24];
    uint8_t ambientAbove[3];
    uint8_t ambientUnder[3];
    uint8_t reserved1[2];
    int32_t splitCount; // splits that carry their own distance (1 to 4)
    uint8_t splitsAbsolute;
    uint8_t reserved2[3];
    float splits[4];
    int32_t cascadeCount;
    float shadowA;
    float shadowB;
    float shadowC;
    uint8_t shadowFlag;
    uint8_t reserved3[3];
    float distanceScaleAbove;
    float distanceScaleUnder;
    uint8_t reserved4[16];
    uint32_t linkCount;
    uint8_t reserved5[16];
    UnitLinkSource* links;
    uint8_t reserved6[16];
    UnitEnvironment defaultEnvironment;
    uint8_t reserved7[320];
    UnitEnvironmentRecord* environments;
    uint32_t environmentCount;
    uint8_t reserved8[4];
};
static_assert(sizeof(LevelRenderSettings) == 1136);
static_assert(offsetof(LevelRenderSettings, ambientAbove) == 24);
static_assert(offsetof(LevelRenderSettings, ambientUnder) == 27);
static_assert(offsetof(LevelRenderSettings, splitCount) == 32);
static_assert(offsetof(LevelRenderSettings, splitsAbsolute) == 36);
static_assert(offsetof(LevelRenderSettings, splits) == 40);
static_assert(offsetof(LevelRenderSettings, cascadeCount) == 56);
static_assert(offsetof(LevelRenderSettings, shadowA) == 60);
static_assert(offsetof(LevelRenderSettings, shadowFlag) == 72);
static_assert(offsetof(LevelRenderSettings, distanceScaleAbove) == 76);
static_assert(offsetof(LevelRenderSettings, distanceScaleUnder) == 80);
static_assert(offsetof(LevelRenderSettings, linkCount) == 100);
static_assert(offsetof(LevelRenderSettings, links) == 120);
static_assert(offsetof(LevelRenderSettings, defaultEnvironment) == 144);
static_assert(offsetof(LevelRenderSettings, environments) == 1120);
static_assert(offsetof(LevelRenderSettings, environmentCount) == 1128);

// Bits of UnitSignalEntry::flags.
constexpr uint8_t UnitSignalFlag_LoadTarget = 0x01; // load the unit behind the signal with its holder

// One entry of the level's signal list: the unit on the other side, and the two signal references (this
// unit's signal and the one it joins there); 96 bytes.
struct UnitSignalEntry {
    uint16_t seed; // this side's reference seed (this unit's ID)
    uint8_t flags;
    uint8_t seen; // set at run time when a loaded unit's signal leads here
    uint16_t targetUnitId;
    uint8_t reserved0[2];
    uint8_t placement[PlacementRefDataSize]; // this side's signal reference
    uint16_t targetSeed;                     // the other side's seed: the target unit's ID
    uint8_t reserved1[6];
    uint8_t targetPlacement[PlacementRefDataSize]; // the joined signal's reference
    const char* targetName;                        // the target unit's name (at most 127 characters)
    uint32_t valueA;
    uint32_t valueB;
};
static_assert(sizeof(UnitSignalEntry) == 96);
static_assert(offsetof(UnitSignalEntry, placement) == 8);
static_assert(offsetof(UnitSignalEntry, targetSeed) == 40);
static_assert(offsetof(UnitSignalEntry, targetPlacement) == 48);
static_assert(offsetof(UnitSignalEntry, targetName) == 80);

// Bits of StreamSignalData::flags.
constexpr uint32_t StreamSignalFlag_CellLink = 0x01;
constexpr uint32_t StreamSignalFlag_NoLink = 0x02;
constexpr uint32_t StreamSignalFlag_PortalModeMask = 0x0C;
constexpr uint32_t StreamSignalFlag_CrossingRuleMask = 0x30;

// The data of a "streamsignal" component entry of the unit's zone (the 80-byte target its entry points at
// with the pointer at +96; the entry's matrix is the signal's transform, its ID at +88): the opening's size,
// its flags and its name for messages.
struct StreamSignalData {
    uint32_t flags;
    uint8_t seen;
    uint8_t reserved0[11];
    float halfWidth;
    float halfHeight;
    char name[56]; // zero-terminated
};
static_assert(sizeof(StreamSignalData) == 80);
static_assert(offsetof(StreamSignalData, halfWidth) == 16);
static_assert(offsetof(StreamSignalData, halfHeight) == 20);

// The light channels a unit switches off when it finishes loading: a count, then that many 16-bit channel
// numbers (1 to 20 are channels; other numbers are ignored).
struct UnitLightChannelList {
    uint32_t count;
    uint16_t channels[1];
};

// One light group of the unit (56 bytes; the light-group table at level-header byte 1024, its count at
// 1032). The light manager writes the runtime fields into the loaded record.
struct LightGroupDef {
    uint8_t reserved0[8];
    uint8_t initiallyOn; // non-zero: on
    uint8_t flags;       // LightGroupFlag_*
    uint8_t reserved1[2];
    float initialIntensity;
    float initialRange;
    int32_t layerMode; // 0 any listed layer active, 1 none active, 2 all active
    uint8_t layerCount;
    uint8_t layers[11]; // stream-layer numbers of the unit, in bit order
    float intensity;    // runtime: current intensity scale
    float range;        // runtime: current range scale
    float onValue;      // runtime: current on value, 0 to 1
    uint32_t layerWord; // runtime: bit j set while the j-th listed layer is active
    uint8_t reserved2[4];
};
static_assert(sizeof(LightGroupDef) == 56);
static_assert(offsetof(LightGroupDef, initialIntensity) == 12);
static_assert(offsetof(LightGroupDef, layerMode) == 20);
static_assert(offsetof(LightGroupDef, layers) == 25);
static_assert(offsetof(LightGroupDef, intensity) == 36);
static_assert(offsetof(LightGroupDef, layerWord) == 48);

constexpr uint8_t LightGroupFlag_LayerDriven = 0x01;
constexpr uint8_t LightGroupFlag_CurrentlyOn = 0x02;
constexpr uint8_t LightGroupMaxLayers = 11;

// A named-value assignment list (a start list): global assignments, then assignments to instances.
struct UnitGlobalAssignment {
    uint16_t symbol;
    uint8_t kind; // 0 boolean, 1 integer, 2 float
    uint8_t reserved0;
    uint32_t value; // the value's bits
};
static_assert(sizeof(UnitGlobalAssignment) == 8);

struct UnitInstanceAssignment {
    uint16_t instanceId;
    uint16_t symbol;
    uint8_t kind; // 0 boolean, 1 integer, 2 float
    uint8_t reserved0[3];
    float position[4];
    float vector[4];
    uint32_t value;
};
static_assert(sizeof(UnitInstanceAssignment) == 44);

struct UnitStartList {
    uint32_t globalCount;
    uint32_t instanceCount;
    UnitGlobalAssignment* globals;
    UnitInstanceAssignment* instances;
};
static_assert(sizeof(UnitStartList) == 24);

// The level's start record: the start value and the settings a runnable may override.
struct UnitStartRecord {
    int32_t startValue;
    uint8_t flagA;
    uint8_t flagB;
    uint8_t flagC;
    uint8_t reserved0;
    int32_t valueA;
    int32_t valueB;
    int32_t valuesC[5];
    uint8_t reserved1[12];
};
static_assert(sizeof(UnitStartRecord) == 48);

// The size of the level block: the placement record the unit's level instance is born from (same shape as
// a zone's 112-byte component record).
constexpr uint32_t UnitLevelBlockSize = 112;
// The level block's offset in the level data.
constexpr uint32_t UnitLevelBlockOffset = 144;

// Stream layers' time-of-day streaming: a game-flow step, the time-of-day variant it selects (-1: none)
// and the extra layer it selects; 8 bytes.
constexpr uint8_t UnitTimeOfDay_Enabled = 0x1;
constexpr uint8_t UnitTimeOfDay_GlobalLayers = 0x2;
struct UnitTimeOfDayEntry {
    int32_t gameFlowStep;
    int8_t timeOfDayOverride;
    uint8_t extraLayer;
    uint8_t reserved[2];
};
static_assert(sizeof(UnitTimeOfDayEntry) == 8);

// A unit layer switched with times of day: the layer and the time-of-day IDs that activate it; 24 bytes.
struct UnitTimeOfDayLayer {
    uint8_t layer;
    uint8_t reserved0[7];
    const uint32_t* timeOfDayIds;
    uint32_t timeOfDayIdCount;
    uint8_t reserved1[4];
};
static_assert(sizeof(UnitTimeOfDayLayer) == 24);

// An entry of the local-state graph table; its second word is the action graph; 24 bytes.
struct UnitLocalState {
    uint64_t reserved0;
    const void* graph;
    uint64_t reserved1;
};
static_assert(sizeof(UnitLocalState) == 24);

// The bytes of the zip-line cable description embedded in the level header.
constexpr uint32_t ZipLineCableSize = 40;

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
    // Streaming, rendering and the unit's script.
    LevelRenderSettings* renderSettings; // null: none
    UnitSignalEntry* signals;
    uint32_t signalCount;
    uint32_t designId;    // the design record's RIR id (0: none)
    uint16_t* neighbours; // unit IDs kept with this unit when it is the main unit
    uint32_t neighbourCount;
    int32_t scriptClassId;               // 0: the script system's default unit class
    UnitLightChannelList* lightChannels; // null: none
    uint32_t levelWord;
    uint8_t levelBytes[3];
    uint8_t reserved4;
    uint8_t reserved5[8];
    uint8_t levelBlock[UnitLevelBlockSize];
    UnitStartList* startLists[2]; // the default first and second start lists (null: none)
    UnitStartRecord startRecord;
    uint8_t reserved6[504];
    uint8_t macroPermutationStart;
    uint8_t reserved7[3];
    uint32_t macroPermutationPlanId; // RIR id of the macro-permutation plan (0: none)
    uint32_t reserved11;
    // Run-time zip lines of the main unit: how many may exist at once, and the cable description each one
    // is given (an embedded record; the markup manager hands its address to the game).
    int32_t zipLineLimit;
    uint8_t zipLineCable[ZipLineCableSize];
    // Stream layers: the time-of-day streaming record, the time-of-day layer list, the local-state graph
    // table (a checkpoint's state graphs by index) and the world-state graph (null: none).
    uint8_t timeOfDayFlags; // bit 0 enabled, bit 1 global layers instead of unit requests
    uint8_t reserved9[3];
    uint32_t timeOfDayEntryCount;
    UnitTimeOfDayEntry* timeOfDayEntries;
    UnitTimeOfDayLayer* timeOfDayLayers;
    uint32_t timeOfDayLayerCount;
    uint32_t localStateCount;
    UnitLocalState* localStates;
    const void* worldStateGraph;
    uint8_t reserved8[96];
    LightGroupDef* lightGroups; // the unit's light groups (null: none)
    uint32_t lightGroupCount;
    uint8_t reserved10[52];
};

constexpr uint32_t UnitLevelDataSize = 0x440;
static_assert(sizeof(UnitLevelData) == UnitLevelDataSize);
static_assert(offsetof(UnitLevelData, regionId) == 0x24);
static_assert(offsetof(UnitLevelData, gameFlowEntry) == 0x34);
static_assert(offsetof(UnitLevelData, setPreset) == 0x38);
static_assert(offsetof(UnitLevelData, fogValue) == 0x3C);
static_assert(offsetof(UnitLevelData, fogTarget) == 0x40);
static_assert(offsetof(UnitLevelData, rainOn) == 0x44);
static_assert(offsetof(UnitLevelData, rainValue) == 0x48);
static_assert(offsetof(UnitLevelData, rainTarget) == 0x4C);
static_assert(offsetof(UnitLevelData, renderSettings) == 0x50);
static_assert(offsetof(UnitLevelData, signals) == 0x58);
static_assert(offsetof(UnitLevelData, signalCount) == 0x60);
static_assert(offsetof(UnitLevelData, neighbours) == 0x68);
static_assert(offsetof(UnitLevelData, lightChannels) == 0x78);
static_assert(offsetof(UnitLevelData, levelWord) == 0x80);
static_assert(offsetof(UnitLevelData, levelBlock) == UnitLevelBlockOffset);
static_assert(offsetof(UnitLevelData, startLists) == 0x100);
static_assert(offsetof(UnitLevelData, startRecord) == 0x110);
static_assert(offsetof(UnitLevelData, macroPermutationStart) == 0x338);
static_assert(offsetof(UnitLevelData, macroPermutationPlanId) == 0x33C);
static_assert(offsetof(UnitLevelData, zipLineLimit) == 0x344);
static_assert(offsetof(UnitLevelData, zipLineCable) == 0x348);
static_assert(offsetof(UnitLevelData, timeOfDayFlags) == 0x370);
static_assert(offsetof(UnitLevelData, timeOfDayEntries) == 0x378);
static_assert(offsetof(UnitLevelData, timeOfDayLayers) == 0x380);
static_assert(offsetof(UnitLevelData, localStates) == 0x390);
static_assert(offsetof(UnitLevelData, worldStateGraph) == 0x398);
static_assert(offsetof(UnitLevelData, lightGroups) == 1024);
static_assert(offsetof(UnitLevelData, lightGroupCount) == 1032);

// Checks every list of a loaded level record against the bounds of its section [begin, begin + size): the
// render settings with their links and environments, the signal list with the signals' names, the
// neighbour list, the light-channel list, the start lists and the light-group table. True when every count
// and pointer stays inside; otherwise false with a readable reason in error (when given, at most errorSize
// bytes).
bool ValidateUnitLevelData(const UnitLevelData* level, const void* begin, uint64_t size, char* error,
                           uint32_t errorSize);

} // namespace qel
