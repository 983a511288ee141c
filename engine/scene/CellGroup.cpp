#include "engine/scene/CellGroup.h"

#include "engine/core/container/RCObject.h"

#include <cstring>

namespace qel {

CellGroup::CellGroup(const SceneCellDesc* cells, uint32_t cellCount, const ScenePortalDesc* portals,
                     uint32_t portalCount, const char* name, uint64_t id, const Matrix& transform)
    : m_id(id), m_transform(transform) {
    if (name != nullptr) {
        strncpy(m_name, name, NameSize - 1);
    }
    for (uint32_t i = 0; cells != nullptr && i < cellCount; ++i) {
        m_cells.PushBack(cells[i]);
    }
    for (uint32_t i = 0; portals != nullptr && i < portalCount; ++i) {
        ScenePortal portal;
        portal.cellId = portals[i].cellId;
        portal.linksOut = portals[i].linksOut;
        portal.takesLink = portals[i].takesLink;
        portal.group = this;
        m_portals.PushBack(portal);
    }
}

CellGroup::~CellGroup() {
    // Portals of other groups linked into this one lose their link.
    for (ScenePortal& portal : m_portals) {
        if (portal.link != nullptr && portal.link->link == &portal) {
            portal.link->link = nullptr;
        }
    }
    SetUserData(nullptr);
}

void CellGroup::SetUserData(RCObject* userData) {
    if (userData != nullptr) {
        userData->AddRef();
    }
    if (m_userData != nullptr) {
        m_userData->Release();
    }
    m_userData = userData;
}

int32_t CellGroup::FindCell(const Vector3& point, float radius) const {
    Vector3 local;
    InverseTransformPoint(m_transform, m_transform[3], point, local);
    const float reach = radius > 0.0f ? radius * radius : 0.0f;
    for (uint32_t i = 0; i < m_cells.GetCount(); ++i) {
        const SceneCellDesc& cell = m_cells[i];
        if (cell.hasBounds == 0) {
            return int32_t(i);
        }
        // The squared distance from the point to the box (0 inside it).
        const float p[3] = {local.x, local.y, local.z};
        const float lo[3] = {cell.boundsMin.x, cell.boundsMin.y, cell.boundsMin.z};
        const float hi[3] = {cell.boundsMax.x, cell.boundsMax.y, cell.boundsMax.z};
        float d2 = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            const float below = lo[axis] - p[axis];
            const float above = p[axis] - hi[axis];
            const float gap = below > 0.0f ? below : (above > 0.0f ? above : 0.0f);
            d2 += gap * gap;
        }
        if (d2 <= reach) {
            return int32_t(i);
        }
    }
    return -1;
}

void CellGroup::LinkPortals(ScenePortal* a, ScenePortal* b) {
    if (a == nullptr || b == nullptr) {
        return;
    }
    a->link = b;
    b->link = a;
}

} // namespace qel
