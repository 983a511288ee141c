// ZyMarkupManager: the game's markup manager, the one MarkupManager of the run. It gives the engine's manager
// the game's per-type tables (the flag bit and the extra flags of each markup type, detection extents) and
// its segment acceptance rules, and installs the game services the markup code asks for (game clock, velocity
// factors).
//
// What this form does not do yet: the zip-line cables and water boxes its add, move and remove reactions
// keep, the pole tests with the general bank's tolerances and the general bank's margin table (detection
// extents use one default triple until then).
//
// Created once by the game's type registration (CreateMarkupManager); main thread only.
#pragma once

#include "engine/stream/MarkupManager.h"

class ZyMarkupManager : public MarkupManager {
public:
    // The detection extents every markup gets until the general bank's margin table is read: below, above,
    // sideways (world units, before the engine's 1.414214 scale).
    static constexpr float DefaultExtentBelow = 25.0f;
    static constexpr float DefaultExtentAbove = 25.0f;
    static constexpr float DefaultExtentSideways = 25.0f;

    // Type flags of the vertical and horizontal markup groups.
    static constexpr uint32_t Flags_Vertical = 0x4480910;
    static constexpr uint32_t Flags_Horizontal = 0x6187F660;

    bool IsTypeGroupA(const Markup* markup) const override;
    bool IsTypeGroupB(const Markup* markup) const override;
    qel::Vector3 GetSegmentNormal(const Markup* markup, int32_t segment) const override;
    int32_t GetNewSegmentCount(Markup* markup) override;
    void GetDataBox(MarkupBox& out, const MarkupData* data) const override;
    uint32_t GetTypeFlag(uint8_t type) const override;
    uint32_t GetTypeExtraFlags(uint8_t type) const override;
    qel::Vector3 GetDetectionExtents(const Markup* markup) const override;
    bool AcceptsSegment(const Markup* markup, int32_t segment) const override;
};

// Creates the game's markup manager when none exists and installs the markup code's game services.
void CreateMarkupManager();
