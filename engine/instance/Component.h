// qel::Component: the base of every instance component. A component lives in one of its instance's
// component slots and belongs to its type's pool or manager, which creates it into the slot and destroys
// it; the instance never frees a component itself.
//
// The base keeps the owning instance (pooled types usually leave it null and name their owner by the
// handle stored beside them in the pool) and one pointer-sized field that it sets to null. Components are
// main-thread data unless their own type says otherwise.
#pragma once

#include <cstdint>

class Instance;

namespace qel {

class Component {
public:
    // Bits of the flags word given to DestroyWithFlags.
    static constexpr uint32_t DF_FREE_MEMORY = 0x1; // give the memory back to the heap
    static constexpr uint32_t DF_POOL_MEMORY = 0x4; // the memory belongs to a pool: never freed here

    // Owned by the given instance.
    explicit Component(Instance* owner) : m_owner(owner) {}
    // Owned by the instance that owns the given component.
    explicit Component(const Component* ownerOf) : m_owner(ownerOf != nullptr ? ownerOf->m_owner : nullptr) {}
    // Without owner.
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    virtual ~Component() = default;
    // A hook that the base leaves empty and no component overrides.
    virtual void Hook() {}

    // Runs the destructor; with DF_FREE_MEMORY set and DF_POOL_MEMORY clear the memory then goes back to
    // the heap it came from (operator new). Pools pass 0 and free their slot themselves.
    void DestroyWithFlags(uint32_t flags);

    Instance* GetOwner() const { return m_owner; }
    void SetOwner(Instance* owner) { m_owner = owner; }

    // Owner questions. In play: the game state number (the instance passes' frame inputs) is 2 or 4 and
    // the owner exists and is a player (IF_PLAYER). Active: the owner exists, is not being removed
    // (IF_REMOVING) and counts as active (IF_FORCE_ACTIVE or activation state 2).
    static constexpr int32_t GameState_InPlayA = 2;
    static constexpr int32_t GameState_InPlayB = 4;
    bool IsOwnerPlayerInPlay() const;
    bool IsOwnerActive() const;

protected:
    Instance* m_owner = nullptr;
    void* m_reserved = nullptr;
};

} // namespace qel
