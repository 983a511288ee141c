// The scene links of stream signals: the portal each signal makes in its unit's cell, and the links that
// join a portal (or, for a cell-link signal, the cell itself) to the cell behind the signal in the partner
// unit.
//
// A unit's portals are made when its cell group is created (StreamUnit::CreatePortals) and live in the
// group's user data, one entry per signal slot (null for a signal that makes none). Hooking two units up
// sets each side's target cell (StreamUnit::LinkSignal); a link waits in a pending list until the cell
// groups on both sides are ready, and ResolvePendingLinks then activates the portal or links the two cells.
// When a cell group goes away, DropCellGroupLinks forgets every link into it, and ReleaseSignalPortals
// frees its portals (ReleaseUnitCellGroup does both).
//
// Main thread only; the world's jobs are waited for before cell groups are touched.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstdint>

namespace qel {

class CellGroup;
class CellGroupUserData;
class StreamUnit;
struct StreamSignal;

// A cell of a cell group: the group and the cell's index in it.
struct SceneCellRef {
    CellGroup* group = nullptr;
    int32_t index = -1;

    bool IsValid() const { return group != nullptr && index >= 0; }
    friend bool operator==(const SceneCellRef& a, const SceneCellRef& b) {
        return a.group == b.group && a.index == b.index;
    }
};

// The portal a signal makes in the cell of its unit that holds it.
struct StreamSignalPortal {
    static constexpr uint32_t NameSize = 64;

    SceneCellRef cell;
    SceneCellRef target; // the partner's cell, once linked
    Vector3 corners[4];  // the opening, in the unit's space
    uint32_t mode = 0;
    char name[NameSize] = {};
    bool active = false;
};

// Portal modes from a signal's portal-mode field (flag bits 0x0C): 0 gives mode 0, 1 mode 2, 2 mode 1, 3 the
// mode of the unit's previous signal (mode 0 for its first).
uint32_t StreamSignalPortalMode(uint32_t flags, uint32_t previousMode);

// The cell of the group that holds the signal's four corners (moved by the offset); when they lie in
// different cells, the cell found at their centre within a quarter of the shorter edge (at most 5000).
SceneCellRef FindCellForSignal(CellGroup* group, const StreamSignal& signal, const Vector3& offset);
// Activates the pending portals and links the pending cell pairs whose two groups are ready.
void ResolvePendingLinks();
// Forgets every link into a cell group that goes away: its pending portals are freed and leave the list,
// portals of other units that open into it (pending or active) and signal links that target it lose their
// target, and the cell pairs that name it are dropped. A unit's cell group and an instance's own cell
// group call it before they are destroyed.
void DropCellGroupLinks(CellGroup* group);
// Frees the portals of a unit's group (the group's user data keeps none) and removes the unit's pending
// signal links.
void ReleaseSignalPortals(StreamUnit* unit, CellGroupUserData* userData);

// The lists as they are (tests and the visibility code).
uint32_t GetPendingPortalCount();
uint32_t GetPendingCellPairCount();
uint32_t GetPendingSignalLinkCount();
// The cell pairs linked so far: count, and pair i (own, target).
uint32_t GetLinkedCellPairCount();
void GetLinkedCellPair(uint32_t index, SceneCellRef* own, SceneCellRef* target);
// Empties every list (level end, tests).
void ClearSignalLinks();

} // namespace qel
