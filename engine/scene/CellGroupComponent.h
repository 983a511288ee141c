// qel::CellGroupComponent: an instance's own cells and portals, and the cell group the world makes of them
// for the instance (CreateInstanceCellGroup). The instance's cell group is the first one found along its
// chain of linked instances. Main thread only.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/scene/CellGroup.h"

namespace qel {

class CellGroupComponent {
public:
    Array<SceneCellDesc> cells;
    Array<ScenePortalDesc> portals;
    CellGroup* cellGroup = nullptr;
};

} // namespace qel
