// qel::HierarchyComponent: the attachment record every instance carries (component slot 7 and the
// instance's hierarchy field). This is its least form: the handle of the instance this one hangs on (0
// when free), enough to walk up an attachment chain. Attaching, the child list, the attachment points and
// the per-frame following arrive with the attachment hierarchy.
//
// Links are handles, never pointers: a parent handle that no longer resolves counts as no parent. Main
// thread only.
#pragma once

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"

#include <cstdint>

namespace qel {

class HierarchyComponent : public Component, public PooledComponent<HierarchyComponent> {
public:
    HierarchyComponent() = default;

    // Made in the instance's slot 7 with the instance as owner, and kept in the instance's hierarchy field;
    // null for a handle with serial 0 or one that does not resolve.
    static HierarchyComponent* Create(uint64_t handle);
    // Takes the component off the instance in this table slot (slot and hierarchy field) and returns it to
    // the pool; nothing when the instance has none.
    static void Remove(uint32_t instanceSlot);

    uint64_t GetParent() const { return m_parent; }
    void SetParent(uint64_t parent) { m_parent = parent; }

private:
    uint64_t m_parent = 0;
};

} // namespace qel
