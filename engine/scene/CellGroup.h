// Cell groups: a set of cells of the scene with their portals, placed by one transform. A stream unit's
// level and an instance with its own cells (CellGroupComponent) each have one; everything else lives in the
// scene's default (global) cell group.
//
// A group is made by the scene from cell and portal descriptions, holds one reference on the user data its
// creator attaches (released with the group), knows its owner (kind 1 a stream unit, kind 0 an instance,
// with the ID), its parent group (with the instance that gave it), its offset and its environment record.
// Its data record holds the ready byte (1 once the group is complete and its links may be made) and the two
// sun slots of the unit sun. Portals of two groups are linked both ways.
//
// Main thread only: the world waits for its job chain and lets the scene finish its pending work before a
// group changes.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/math/Matrix.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

namespace qel {

class RCObject;

// A cell as the data describe it: its id, its flag word, its owner (0: none) and, when it has them, its
// bounds in the group's space. A cell without bounds holds every point of its group (a group whose cells
// carry no geometry, such as a level made of one cell).
struct SceneCellDesc {
    static constexpr uint32_t Flag_Claimed = 0x1; // the level's first cell is taken by the level itself

    uint32_t id = 0;
    uint32_t flags = 0;
    uint64_t owner = 0;
    uint8_t hasBounds = 0;
    Vector3 boundsMin;
    Vector3 boundsMax;
};

// A portal as the data describe it: the cell it opens from and its two link bytes (links out of its group
// into the unit's group; takes a link from an instance's group).
struct ScenePortalDesc {
    uint32_t cellId = 0;
    uint8_t linksOut = 0;
    uint8_t takesLink = 0;
};

class CellGroup;

struct ScenePortal {
    uint32_t cellId = 0;
    uint8_t linksOut = 0;
    uint8_t takesLink = 0;
    CellGroup* group = nullptr;
    ScenePortal* link = nullptr;
};

// The record of the scene that belongs to one cell group: the ready byte and the two unit-sun slots.
struct CellGroupData {
    uint8_t ready = 0;
    void* sunSlots[2] = {nullptr, nullptr};
};

class CellGroup {
public:
    static constexpr uint32_t NameSize = 128;
    static constexpr int32_t OwnerKind_Instance = 0;
    static constexpr int32_t OwnerKind_Unit = 1;

    CellGroup(const SceneCellDesc* cells, uint32_t cellCount, const ScenePortalDesc* portals,
              uint32_t portalCount, const char* name, uint64_t id, const Matrix& transform);
    ~CellGroup();
    CellGroup(const CellGroup&) = delete;
    CellGroup& operator=(const CellGroup&) = delete;

    const char* GetName() const { return m_name; }
    uint64_t GetId() const { return m_id; }
    const Matrix& GetTransform() const { return m_transform; }
    // The origin shift: the group's placement moves by the delta (x, y and z of its translation).
    void ShiftOrigin(const Vector3& delta) {
        m_transform[3].x += delta.x;
        m_transform[3].y += delta.y;
        m_transform[3].z += delta.z;
    }

    // Holds one reference on the user data (the previous one released).
    void SetUserData(RCObject* userData);
    RCObject* GetUserData() const { return m_userData; }
    void SetOffset(const Vector3& offset) { m_offset = offset; }
    const Vector3& GetOffset() const { return m_offset; }
    void SetOwner(int32_t kind, uint64_t id) {
        m_ownerKind = kind;
        m_ownerId = id;
    }
    int32_t GetOwnerKind() const { return m_ownerKind; }
    uint64_t GetOwnerId() const { return m_ownerId; }
    void SetParent(CellGroup* parent, void* parentInstance) {
        m_parent = parent;
        m_parentInstance = parentInstance;
    }
    CellGroup* GetParent() const { return m_parent; }
    void* GetParentInstance() const { return m_parentInstance; }
    // The environment record the group's content is lit with (the unit's active one).
    void SetEnvironment(const void* environment) { m_environment = environment; }
    const void* GetEnvironment() const { return m_environment; }
    // The set-up after the owner and offset are known, and the completion after the parent and links.
    void Setup() { m_setUp = true; }
    void Complete() { m_complete = true; }
    bool IsSetUp() const { return m_setUp; }
    bool IsComplete() const { return m_complete; }

    uint32_t GetCellCount() const { return m_cells.GetCount(); }
    const SceneCellDesc& GetCell(uint32_t index) const { return m_cells[index]; }
    uint32_t GetPortalCount() const { return m_portals.GetCount(); }
    ScenePortal* GetPortal(uint32_t index) {
        return index < m_portals.GetCount() ? &m_portals[index] : nullptr;
    }
    // Links two portals both ways.
    static void LinkPortals(ScenePortal* a, ScenePortal* b);
    // The index of the first cell that holds the world point (taken into the group's space by the inverse
    // of its transform), or whose bounds come within the radius of it; -1 when no cell does.
    int32_t FindCell(const Vector3& point, float radius) const;

    CellGroupData& GetData() { return m_data; }

private:
    char m_name[NameSize] = {};
    uint64_t m_id;
    Matrix m_transform;
    Array<SceneCellDesc> m_cells;
    Array<ScenePortal> m_portals;
    RCObject* m_userData = nullptr;
    Vector3 m_offset;
    int32_t m_ownerKind = -1;
    uint64_t m_ownerId = 0;
    CellGroup* m_parent = nullptr;
    void* m_parentInstance = nullptr;
    const void* m_environment = nullptr;
    CellGroupData m_data;
    bool m_setUp = false;
    bool m_complete = false;
};

} // namespace qel
