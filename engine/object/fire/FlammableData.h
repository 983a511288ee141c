// The "flammable" design record of an object, its burn configurations and the burn zones a burning object
// keeps per bone.
//
// CheckFlammableData is the gate in front of these readers: the zone-record check runs it on every
// "flammable" type data, so a record whose chosen configuration, zone overrides or burn curve leave the
// zone's section never reaches a flammable component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qel {

// A point of a burn curve: burn amount y at burn fraction x.
struct BurnCurvePoint {
    float x;
    float y;
};

// The burn curve a configuration points at: the point count and the points, in increasing x.
struct BurnCurve {
    int32_t count;
    uint32_t reserved;
    const BurnCurvePoint* points;
};
static_assert(sizeof(BurnCurve) == 16);

// One override of the zones a configuration makes.
struct BurnZoneOverride {
    uint32_t reserved;
    int32_t zone;        // zone index
    uint8_t notBurning;  // the zone never burns
    uint8_t toggleVisible;
    uint8_t pad[14];
};
static_assert(sizeof(BurnZoneOverride) == 24);

struct BurnConfig {
    float shortestSeconds;
    float longestSeconds;
    int32_t zoneSet; // 1: every bone of the skeleton; else the bones with hierarchy data (2: also the physics)
    uint8_t startsWithIgnition;
    uint8_t zonesStartHidden;
    uint8_t pad[2];
    uint32_t overrideCount;
    uint32_t pad2;
    const BurnZoneOverride* overrides;
    const BurnCurve* curve;
    int32_t startEffect;     // on every visible zone when burning starts
    int32_t thirdEffect;     // on a visible zone passing a third of its burn
    int32_t twoThirdsEffect; // on a visible zone passing two thirds
    uint32_t pad3;
};
static_assert(sizeof(BurnConfig) == 56);

struct FlammableData {
    // Flag bits.
    static constexpr uint32_t Flag_IgniteAfterInit = 0x200;
    static constexpr uint32_t Flag_SwitchProfileA = 0x800;
    static constexpr uint32_t Flag_IgniteWithBurningItem = 0x1000;
    static constexpr uint32_t Flag_IgniteByHand = 0x2000;
    static constexpr uint32_t Flag_SwitchProfileB = 0x4000;
    // Either of these asks for the interaction listeners.
    static constexpr uint32_t Flags_InteractionListeners = 0x4800;

    uint32_t flags;
    uint8_t reserved[124];
    int32_t ignitePoint;           // attachment point of the ignite position
    int32_t profileA;              // profile that ignites the object (-1 none)
    float igniteSecondsWithItem;   // with a burning held item
    float igniteSeconds;           // otherwise
    float progressA;               // progress value handed to the state object while igniting through A
    uint32_t soundA;               // sound event of a completed ignition through A
    int32_t profileB;              // profile that lights the user's held item (-1 none)
    float holdSecondsB;
    float progressB;
    uint32_t soundB;
    uint8_t reserved2[8];
    uint32_t burnLookEnabled;
    int32_t burnConfigIndex; // -1 none
    uint8_t reserved3[8];
    const BurnConfig* burnConfigs;
};
static_assert(sizeof(FlammableData) == 200);
static_assert(offsetof(FlammableData, ignitePoint) == 128);
static_assert(offsetof(FlammableData, soundB) == 164);
static_assert(offsetof(FlammableData, burnLookEnabled) == 176);
static_assert(offsetof(FlammableData, burnConfigs) == 192);

// A burning object's zone: one per bone of the burn configuration's zone set.
struct BurnZone {
    static constexpr int32_t State_NotBurning = 0;
    static constexpr int32_t State_Started = 1;
    static constexpr int32_t State_PastThird = 2;
    static constexpr int32_t State_PastTwoThirds = 3;
    static constexpr int32_t State_Done = 4;

    int32_t overrideNumber = -1;
    float duration = 0.0f;
    float remaining = 0.0f;
    int32_t state = State_NotBurning;
    uint8_t visible = 0;
};

// The burn amount at burn fraction a: 0 below the first point, the interpolation of the first segment
// that holds a, 1 past the last point. Without a curve (or without points) the amount is a itself.
float EvaluateBurnCurve(const BurnCurve* curve, float a);

// Whether the record, the configuration it chooses (at least as many configurations as that index
// needs), that configuration's zone overrides and its burn curve lie inside the section with their tables
// aligned. On refusal *error says what is wrong.
bool CheckFlammableData(const uint8_t* data, const uint8_t* sectionBegin, size_t sectionSize, std::string* error);

} // namespace qel
