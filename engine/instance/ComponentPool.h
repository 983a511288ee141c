// The instance side of qel::ComponentPool<T> (qel::BlockPool<T>): creating a pooled component into its
// instance's component slot and destroying it out of that slot. T's slot is qel::ComponentSlotOf<T>.
// qel::PooledComponent<T> gives a pooled component class its one global pool and its Create and Remove.
//
// Create and Destroy write instance component slots without a lock: they run on the main thread while
// instances are initialised and destroyed. A component is visible to walks of its pool only between the end
// of Create and the start of Destroy.
#pragma once

#include "engine/core/container/BlockPool.h"
#include "engine/instance/InstanceArray.h"

#include <cstring>
#include <new>

namespace qel {

// Null for a handle with serial 0 (or when the heap has no block). Otherwise the component is constructed
// in zeroed storage, its owner handle stored, the instance's slot array grown to hold T's slot and the
// component stored there, and only then is it marked live.
template <typename T> T* BlockPool<T>::Create(uint64_t handle) {
    if ((handle >> 32) == 0) {
        return nullptr;
    }
    T* storage = Allocate();
    if (storage == nullptr) {
        return nullptr;
    }
    std::memset(static_cast<void*>(storage), 0, sizeof(T));
    T* component = new (storage) T();
    SetOwnerHandle(component, handle);
    // The instance of the handle's slot: Create is handed the handle of an instance being set up.
    const auto slot = uint32_t(handle);
    if (Instance* instance = InstanceArray::Get().FromHandle(InstanceArray::Get().GetSlotHandle(slot))) {
        instance->SetComponent(component, ComponentSlotOf<T>::Get());
    }
    SetLive(component);
    return component;
}

// The caller has checked that the instance in this table slot is live and holds a T.
template <typename T> void BlockPool<T>::Destroy(uint32_t instanceSlot) {
    Instance* instance = InstanceArray::Get().FromHandle(InstanceArray::Get().GetSlotHandle(instanceSlot));
    T* component = Instance::GetComponentUnchecked<T>(instance);
    if (component != nullptr) {
        DestroyComponent(component);
    }
}

// Clears the owner's slot, clears the live bit, runs the destructor (the memory stays the pool's) and
// returns the slot.
template <typename T> void BlockPool<T>::DestroyComponent(T* component) {
    if (Instance* owner = Instance::FromHandle(GetOwnerHandle(component))) {
        owner->TakeComponent<T>(ComponentSlotOf<T>::Get());
    }
    ClearLive(component);
    component->~T();
    Free(component);
}

// The base of a pooled component class T: T's global pool (one per class, made on first use; slots sized
// for T) and T's create and remove functions over it. A class whose removal does more declares its own
// Remove and calls PooledComponent<T>::Remove from it.
template <typename T> class PooledComponent {
public:
    static ComponentPool<T>& GetPool() {
        static ComponentPool<T> s_pool;
        return s_pool;
    }
    // Allocates, constructs, stores the owner handle, attaches the component to the instance and sets its
    // live bit (ComponentPool::Create); null for a handle with serial 0.
    static T* Create(uint64_t handle) { return GetPool().Create(handle); }
    // Takes the component off the instance in this table slot: the component is read from the instance's
    // slot for T, taken off its owner (found from the owner handle beside it), its live bit cleared, its
    // destructor run without freeing and its pool slot returned. Nothing when the instance has none.
    static void Remove(uint32_t instanceSlot) { GetPool().Destroy(instanceSlot); }
};

} // namespace qel
