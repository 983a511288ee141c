// qel::ComponentManagerController: how component types that the fixed steps of instance initialisation do
// not create join the instance life cycle. One static controller per such type T
// (qel::ComponentManagerControllerImplemenation<T>) links itself into the waiting list when it is
// constructed; RegisterAll then registers, under T's type-name hash, the functions that add T to an instance
// from its design data, remove it at destruction and react to activation changes, plus T's per-frame
// update. The instance phases (Instance::RunAddFunctions, RunRemoveFunctions, RunLevel2Hooks ...) walk the
// instance's design entries and look each entry's type hash up in these registries.
//
// Rules:
// - Registering under a hash that already has a function replaces it; a null function or a hash without an
//   entry means there is nothing to do. Design entries without a registered function are skipped quietly.
// - RegisterAll makes passes over the controllers until every one has reported ready (Initialise); a
//   controller that is not ready is retried after the others of its pass. The frame-update list runs in the
//   order in which controllers finished registering.
// - The every-instance lists run for every instance, with or without design data.
// - Registration happens once, before any instance exists; afterwards the registries are only read. Each
//   controller is registered once: a further RegisterAll registers only controllers constructed since.
// Main thread only; nothing here is locked (the pools the functions use have their own locks).
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/container/HashMap.h"
#include "engine/instance/Instance.h"

#include <cstdint>

namespace qel {

class ObjectZoneRef;

class ComponentManagerController {
public:
    using AddFunction = void (*)(Instance* instance, const void* designData);
    using InstanceFunction = void (*)(Instance* instance);
    using FrameUpdateFunction = void (*)();
    using EveryInstanceAddFunction = void (*)(Instance* instance, ObjectZoneRef* ref);

    // Links the controller at the head of the waiting list (newest first) until RegisterAll registers it.
    ComponentManagerController();
    ComponentManagerController(const ComponentManagerController&) = delete;
    ComponentManagerController& operator=(const ComponentManagerController&) = delete;

    // Registers T's add function under T's hash.
    virtual void RegisterAdd() = 0;
    // Registers T's frame update, then its level-2, level-1 and level-0 hooks.
    virtual void RegisterCallbacks() = 0;
    // Registers T's remove function under T's hash.
    virtual void RegisterRemove() = 0;
    virtual ~ComponentManagerController() = default;
    // True when T may be registered now.
    virtual bool Initialise() = 0;
    // Gives T's pool's spare blocks back to the heap.
    virtual void Release() = 0;

    // The registries; each answers the registry slot of the hash (null when it could not allocate).
    static AddFunction* RegisterAddFunction(AddFunction function, uint32_t typeHash);
    static InstanceFunction* RegisterRemoveFunction(InstanceFunction function, uint32_t typeHash);
    static InstanceFunction* RegisterLevel2Function(InstanceFunction function, uint32_t typeHash);
    static InstanceFunction* RegisterLevel1Function(InstanceFunction function, uint32_t typeHash);
    static InstanceFunction* RegisterLevel0Function(InstanceFunction function, uint32_t typeHash);
    static void RegisterFrameUpdate(FrameUpdateFunction function);

    // The every-instance lists, one per phase.
    static void RegisterEveryInstanceAdd(EveryInstanceAddFunction function);
    static void RegisterEveryInstanceLevel2(InstanceFunction function);
    static void RegisterEveryInstanceLevel1(InstanceFunction function);
    static void RegisterEveryInstanceLevel0(InstanceFunction function);
    static void RegisterEveryInstanceDestroy(InstanceFunction function);

    // Registers every controller constructed since the last call (see the rules) and moves it from the
    // waiting list to the head of the registration list, in the order they finished; controllers registered
    // before are not registered again.
    static void RegisterAll();
    // Calls every frame update in list order.
    static void RunFrameUpdates();

    // The functions registered under a hash (null when none).
    static AddFunction FindAddFunction(uint32_t typeHash);
    static InstanceFunction FindRemoveFunction(uint32_t typeHash);
    static InstanceFunction FindLevel2Function(uint32_t typeHash);
    static InstanceFunction FindLevel1Function(uint32_t typeHash);
    static InstanceFunction FindLevel0Function(uint32_t typeHash);

    // The instance phases (Instance::RunAddFunctions ... forward here).
    static void RunAddPhase(Instance* instance, ObjectZoneRef* ref);
    static void RunDestroyPhase(Instance* instance);
    static void RunLevel2Phase(Instance* instance);
    static void RunLevel1Phase(Instance* instance);
    static void RunLevel0Phase(Instance* instance);

    // The head of the registration list (registered controllers, newest registered first) and the next one
    // in the controller's list.
    static ComponentManagerController* GetRegistrationList();
    ComponentManagerController* GetNext() const { return m_next; }

    // Tests: empties the registries and every list (the waiting and registration lists included).
    static void ResetForTests();

private:
    ComponentManagerController* m_next;
};

// A component type T joins through this controller when it provides:
//   static constexpr uint32_t ComponentTypeHash (its type-name hash), T::GetPool() (its qel::ComponentPool),
//   T::GetState / T::SetState (2 enabled, 0 disabled, 1 dormant-notified) and, optionally:
//   T::Setup (Instance*, const void* designData)   called once after the component is made,
//   T::Update ()                                     its frame update (enables the frame-update walk),
//   T::OnDormant ()                                  run by the level-1 hook while its state is 1,
//   T::OnActivated (Instance*), T::OnDeactivated (Instance*)  level-2 and level-0 hooks (state 2 only).
// A type may also declare static bool Ready () to delay its registration (ready at once otherwise).
template <class T> class ComponentManagerControllerImplemenation : public ComponentManagerController {
public:
    static constexpr bool HasFrameUpdate = requires(T& component) { component.Update(); };

    void RegisterAdd() override { RegisterAddFunction(&Add, T::ComponentTypeHash); }
    void RegisterCallbacks() override {
        if constexpr (HasFrameUpdate) {
            RegisterFrameUpdate(&FrameUpdate);
            RegisterLevel2Function(&Level2, T::ComponentTypeHash);
            RegisterLevel1Function(&Level1, T::ComponentTypeHash);
            RegisterLevel0Function(&Level0, T::ComponentTypeHash);
        }
    }
    void RegisterRemove() override { RegisterRemoveFunction(&Remove, T::ComponentTypeHash); }
    bool Initialise() override {
        if constexpr (requires { T::Ready(); }) {
            return T::Ready();
        } else {
            return true;
        }
    }
    void Release() override { T::GetPool().ReleaseSpareBlocks(); }

    // A T for the instance unless it has one: made in T's pool, set up from the design data, enabled.
    static void Add(Instance* instance, const void* designData) {
        if (instance == nullptr || Instance::GetComponentUnchecked<T>(instance) != nullptr) {
            return;
        }
        T* component = T::GetPool().Create(instance->GetHandle());
        if (component == nullptr) {
            return;
        }
        if constexpr (requires(T& c, Instance* i, const void* d) { c.Setup(i, d); }) {
            component->Setup(instance, designData);
        }
        if (component->GetState() != 2) {
            component->SetState(2);
        }
    }
    // The instance's T disabled (when enabled) and given back to the pool.
    static void Remove(Instance* instance) {
        T* component = Instance::GetComponentUnchecked<T>(instance);
        if (component == nullptr) {
            return;
        }
        if (component->GetState() == 2) {
            component->SetState(0);
        }
        T::GetPool().DestroyComponent(component);
    }
    // Every enabled T whose owner exists, is not being removed and counts as active.
    static void FrameUpdate() {
        if constexpr (HasFrameUpdate) {
            for (auto it = T::GetPool().Begin(); !it.IsEnd(); it.Next()) {
                T* component = it.Get();
                if (component->GetState() != 2) {
                    continue;
                }
                const Instance* owner = Instance::FromHandle(T::GetPool().GetOwnerHandle(component));
                if (owner == nullptr || (owner->m_flags & Instance::IF_REMOVING) != 0) {
                    continue;
                }
                if ((owner->m_flags & Instance::IF_FORCE_ACTIVE) == 0 && owner->m_activationState != 2) {
                    continue;
                }
                component->Update();
            }
        }
    }
    static void Level2(Instance* instance) {
        if constexpr (requires(T& c, Instance* i) { c.OnActivated(i); }) {
            if (T* component = Enabled(instance)) {
                component->OnActivated(instance);
            }
        }
    }
    static void Level1(Instance* instance) {
        if constexpr (requires(T& c) { c.OnDormant(); }) {
            T* component = Instance::GetComponentUnchecked<T>(instance);
            if (component != nullptr && component->GetState() == 1) {
                component->OnDormant();
            }
        }
    }
    static void Level0(Instance* instance) {
        if constexpr (requires(T& c, Instance* i) { c.OnDeactivated(i); }) {
            if (T* component = Enabled(instance)) {
                component->OnDeactivated(instance);
            }
        }
    }

private:
    static T* Enabled(Instance* instance) {
        T* component = Instance::GetComponentUnchecked<T>(instance);
        return component != nullptr && component->GetState() == 2 ? component : nullptr;
    }
};

} // namespace qel
