// The design data of the sample set's placeable prop "sample_prop": enough for an instance of it to go
// through every step of initialisation that the engine has so far.
//
// Type data (in this order): "object", "drawable", "health", "damage", "spawn", "controller", "flammable"
// (no profiles, no burn look), "materialswap", "fluidvolume", "dynamichair" (first word 1), "defzone" and
// "script". Component lists:
// "markup" (one record), "timeline" and "actiongraphs" (one placement record each, with the zone-item GIDs
// and placement keys below and a data block, so that a live prop births one timeline and one action-graph
// placement instance). The object data keep every flag clear.
#pragma once

#include "tools/ashdata/SectionPayloadBuilder.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstdint>

namespace ashdata {

struct SampleProp {
    static constexpr uint32_t TimelineGid = 0x31000001;
    static constexpr uint64_t TimelineKey = 0x5a3e00000001ull;
    static constexpr uint32_t ActionGraphGid = 0x31000002;
    static constexpr uint64_t ActionGraphKey = 0x5a3e00000002ull;
    // The action-graph placement's flag byte (the first byte of its data).
    static constexpr uint8_t ActionGraphFlags = 0x3;
};

// Adds the prop's design data to its zone builder.
void AddSamplePropData(ZoneSectionBuilder& zone);
// Builds the prop's zone section (ZoneSectionBuilder::Build, then the placement keys, which the builder
// leaves 0, written into the placement records).
SectionPayloadBuilder BuildSamplePropSection(ZoneSectionBuilder& zone);

} // namespace ashdata
