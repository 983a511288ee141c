// Scene entities: the scene's side of one drawable. The owner hands its entity the drawable's state once per
// frame (Update with a SceneEntityUpdate record); the scene draws the drawable from what the entity holds.
//
// ISceneEntity is what drawables talk to; SceneEntity is the scene's own entity, which keeps what it was
// told. An entity is touched by one thread at a time: the world's drawable update may run the updates of
// different entities on different job workers, never one entity on two.
#pragma once

#include "engine/core/math/Matrix.h"

#include <cstdint>

namespace qel {

class CellGroup;
class IDrawable;

// What one update hands an entity: the flags tell which parts are given.
struct SceneEntityUpdate {
    static constexpr uint32_t Visibility = 0x01;    // `visible` is given
    static constexpr uint32_t Transform = 0x10;     // `world` is given
    static constexpr uint32_t MatricesDirty = 0x40; // the bone matrices were rewritten: refresh the bounds
    static constexpr uint32_t StateChanged = 0x80;  // the drawable's state changed

    uint32_t flags = 0;
    uint8_t visible = 0;
    Matrix world;
};

class ISceneEntity {
public:
    virtual ~ISceneEntity() = default;

    virtual void SetDrawable(IDrawable* drawable) = 0;
    virtual IDrawable* GetDrawable() const = 0;
    // Switching on inserts the entity into its cells, off takes it out.
    virtual void SetActive(bool active) = 0;
    virtual void SetCellGroup(CellGroup* group) = 0;
    // The drawable's draw mode: the main mode or the alternate one (exactly one of the pair is set).
    virtual void SetModePair(bool alternate, bool main) = 0;
    virtual void Update(const SceneEntityUpdate& update) = 0;
    // Names carry no meaning for the scene (the call does nothing); flags are set and cleared by mask; the
    // cell mode and the home cell (a cell of a cell group) place the entity among its group's cells.
    virtual void SetName(const char* name) { (void)name; }
    virtual void SetFlags(uint32_t set, uint32_t clear) { (void)set, (void)clear; }
    virtual void SetCellMode(int32_t mode) { (void)mode; }
    virtual void SetHomeCell(CellGroup* group, int32_t cellId) { (void)group, (void)cellId; }
    // The world matrix the entity had before its last transform update (null: none kept).
    virtual const Matrix* GetPreviousWorld() const { return nullptr; }
};

class SceneEntity : public ISceneEntity {
public:
    void SetDrawable(IDrawable* drawable) override { m_drawable = drawable; }
    IDrawable* GetDrawable() const override { return m_drawable; }
    void SetActive(bool active) override { m_active = active; }
    void SetCellGroup(CellGroup* group) override { m_cellGroup = group; }
    void SetModePair(bool alternate, bool main) override {
        m_alternate = alternate;
        m_main = main;
    }
    // Keeps the given parts: the visibility when given, the world matrix when given.
    void Update(const SceneEntityUpdate& update) override;
    void SetFlags(uint32_t set, uint32_t clear) override { m_flags = (m_flags & ~clear) | set; }
    void SetCellMode(int32_t mode) override { m_cellMode = mode; }
    void SetHomeCell(CellGroup* group, int32_t cellId) override {
        m_homeGroup = group;
        m_homeCell = cellId;
    }
    uint32_t GetFlags() const { return m_flags; }
    int32_t GetCellMode() const { return m_cellMode; }
    CellGroup* GetHomeCellGroup() const { return m_homeGroup; }
    int32_t GetHomeCell() const { return m_homeCell; }

    bool IsActive() const { return m_active; }
    CellGroup* GetCellGroup() const { return m_cellGroup; }
    bool IsVisible() const { return m_visible; }
    const Matrix& GetWorld() const { return m_world; }
    const Matrix* GetPreviousWorld() const override { return &m_previousWorld; }
    bool IsAlternateMode() const { return m_alternate; }
    uint32_t GetUpdateCount() const { return m_updateCount; }

private:
    IDrawable* m_drawable = nullptr;
    CellGroup* m_cellGroup = nullptr;
    CellGroup* m_homeGroup = nullptr;
    int32_t m_homeCell = 0;
    int32_t m_cellMode = -1;
    uint32_t m_flags = 0;
    Matrix m_world;
    Matrix m_previousWorld;
    uint32_t m_updateCount = 0;
    bool m_active = false;
    bool m_visible = false;
    bool m_alternate = false;
    bool m_main = true;
};

} // namespace qel
