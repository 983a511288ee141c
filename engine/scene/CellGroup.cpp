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

void CellGroup::LinkPortals(ScenePortal* a, ScenePortal* b) {
    if (a == nullptr || b == nullptr) {
        return;
    }
    a->link = b;
    b->link = a;
}

} // namespace qel
