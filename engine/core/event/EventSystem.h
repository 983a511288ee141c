// EventSystem: the one global dispatcher of named events, with the per-frame systems that hang off it (the
// container object manager, the game render layer and the timer manager).
//
// Delivery is synchronous on the sending thread under the dispatcher lock, a recursive critical section:
// listeners and message handlers may send further events and register or remove listeners while they are
// called. Every send, registration and removal takes that lock; sends from several threads are serialised.
// Removals are queued (their own lock, so destructors never wait for the dispatcher) and take effect at the
// next flush, once per frame in Tick. Id 0 and instance handles that do not resolve send nothing.
//
// What the dispatcher needs of other subsystems comes through hooks installed at start-up: the instance
// services (unique IDs, handles, message handlers), the object flags of an instance, the animation system's
// callback lock and the game render layer. A missing hook answers "no such object": no instance, no flags,
// nothing rendered. Create, Tick and Render run on the main thread.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/container/HashMap.h"
#include "engine/core/event/EventListener.h"
#include "engine/core/thread/CriticalSection.h"

#include <cstdint>

class ContainerObjMgr;
class TimerManager;

// Instance services of the dispatcher. The object flags are those of the instance's object zone; any-target
// listeners hear events only at instances whose flags have bit 0x20000.
struct EventTargetHooks {
    Instance* (*findByUniqueID)(uint64_t uniqueID) = nullptr;
    Instance* (*resolveHandle)(uint64_t handle) = nullptr;
    uint64_t (*getUniqueID)(const Instance* instance) = nullptr;
    void (*sendMessage)(Instance* instance, uint32_t message, void* data) = nullptr;
    uint32_t (*getObjectFlags)(const Instance* instance) = nullptr;
};

// The game render layer, created by EventSystem::Create and advanced by EventSystem::Tick.
struct EventGameRenderHooks {
    void (*create)() = nullptr;
    void (*createCompanion)() = nullptr;
    void (*advance)(float frameTime, float renderFrameTime) = nullptr;
    void (*renderFrame)() = nullptr;
};

class EventSystem {
public:
    // Object flag bit of an instance's object zone that lets any-target listeners hear events at it.
    static constexpr uint32_t ObjectFlag_AnyTargetEvents = 0x20000;
    // Reserve of the pending-removal array after a flush.
    static constexpr uint32_t PendingRemovalReserve = 4096;

    // Standard value record that SendEventWithValue hands to listeners; a listener may store a shared
    // string in it, which the sender releases.
    struct StandardValue {
        uint32_t type;
        void* string; // qel::SharedString*
        uint64_t value;
    };

    // Stores the dispatcher lock's address through the animation lock hook (when installed).
    EventSystem();
    ~EventSystem();
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // The dispatcher, or null before Create (or when its allocation failed).
    static EventSystem* Get() { return s_eventSystem; }
    // The container object manager and the timer manager built by Create, or null.
    static ContainerObjMgr* GetContainerObjMgr() { return s_containerObjMgr; }
    static TimerManager* GetTimerManager() { return s_timerManager; }

    // Hooks (see the file comment). Install before Create; tests install fakes.
    static void SetTargetHooks(const EventTargetHooks& hooks);
    static const EventTargetHooks& GetTargetHooks();
    static void SetGameRenderHooks(const EventGameRenderHooks& hooks);
    // Called with the dispatcher lock's address whenever a dispatcher is built.
    static void SetAnimationLockHook(void (*storeLock)(qel::CriticalSection* lock));

    // Builds, once, the dispatcher, the container object manager, the game render layer (and its companion)
    // and the timer manager (groups 1 and 0 active). An allocation failure leaves that pointer null; answers
    // whether the dispatcher and both managers exist. A second call changes nothing.
    static bool Create();
    // Destroys what Create built and clears the pointers (process end; tests).
    static void Destroy();
    // The frame step: the timer manager's update, the flush of queued removals, the container object
    // manager's update and the game render layer's advance, in that order. Parts that were not created are
    // skipped.
    static void Tick(float frameTime, float renderFrameTime);
    // The game render layer's frame.
    static void Render();

    // Event ids: 0 for a null or empty name, else the hashed id of ("event", name).
    static void GetEventId(EventId& out, const char* name);
    static EventId GetEventId(const char* name);

    // Sending (synchronous; each returns after every listener and the target's message handler returned).
    // Payload bytes (size >= 1) are copied into a private block for the send.
    void SendEvent(const EventId* id, Instance* target, uint32_t size, const void* data, uint64_t value);
    void SendEventByName(const char* name, Instance* target, uint32_t size, const void* data, uint64_t value);
    void SendEventNoPayload(const EventId* id, Instance* target, uint64_t value);
    void SendEventByNameNoPayload(const char* name, Instance* target, uint64_t value);
    // Listeners hear the id number with a StandardValue holding the value; the target's handler then gets the
    // id number and the value itself. Nothing happens without a target or with id 0.
    void SendEventWithValue(Instance* target, uint32_t idNumber, uint64_t value);
    // The handle forms resolve the instance handle first and do nothing when it does not resolve.
    void SendEventToHandle(const EventId* id, uint64_t handle, uint32_t size, const void* data,
                           uint64_t value);
    void SendEventNoPayloadToHandle(const EventId* id, uint64_t handle, uint64_t value);
    void SendEventByNameToHandle(const char* name, uint64_t handle, uint32_t size, const void* data,
                                 uint64_t value);
    void SendEventByNameNoPayloadToHandle(const char* name, uint64_t handle, uint64_t value);
    // Listeners only: the target's message handler is not called.
    void BroadcastEvent(const EventId* id, Instance* target, uint32_t size, const void* data, uint64_t value);
    // The listener step of delivery (also used by the timers).
    void DispatchToListeners(const EventId* id, Instance* target, EventPayload* payload, uint64_t value);

    // The id being delivered, 0 otherwise.
    EventId GetCurrentEventId() const { return m_currentEventId; }

    // Listeners.
    void RegisterListener(const EventId* id, EventListener* listener, bool allEvents);
    // For a listener built without Mode_Register: with a non-zero id, takes the id and the target (0: none)
    // and registers the listener, for every event when its all-events flag is set. A listener that is
    // already registered is left as it is.
    void RegisterListenerForTarget(const EventId* id, uint64_t targetTag, EventListener* listener);
    // Marks the listener's node dead at once and queues its removal; the listener forgets its node.
    static void QueueUnregister(EventListener* listener);
    // Performs the queued removals in order.
    void FlushUnregisters();
    void UnregisterListener(EventListenerNode* node, const uint64_t* targetTag, const EventId* id,
                            bool allEvents);
    void CallListener(EventListener* listener, const EventId* id, EventPayload* payload);

    qel::CriticalSection& GetLock() { return m_lock; }

    // Queries on the maps (tests, diagnostics): the number of event entries, whether an event's entry
    // exists and has its any-target flag set, and how many target keys of the event have listeners.
    uint64_t GetEventEntryCount() const { return m_eventMap.GetCount(); }
    bool HasEventEntry(EventId id) const { return m_eventMap.Contains(id); }
    bool IsAnyTargetEvent(EventId id) const;
    uint32_t GetTargetKeyCount(EventId id) const;

private:
    struct EventEntry {
        EventId id;
        uint8_t anyTarget;
        uint32_t keyCount;
    };

    static uint64_t TargetKey(EventId id, uint64_t tag) {
        return (uint64_t(id) << 32) | (tag & 0xFFFFFFFFull);
    }
    // Copies the payload bytes and delivers; the handler is called when callHandler is set.
    void Deliver(const EventId* id, Instance* target, uint32_t size, const void* data, uint64_t value,
                 bool callHandler);
    static void UnlinkNode(EventListenerNode*& first, EventListenerNode* node);

    static EventSystem* s_eventSystem;
    static ContainerObjMgr* s_containerObjMgr;
    static TimerManager* s_timerManager;

    qel::HashMap64<EventListenerNode*> m_targetMap;
    qel::HashMap32<EventEntry> m_eventMap;
    EventListenerNode* m_allEvents = nullptr;
    EventId m_currentEventId = 0;
    qel::CriticalSection m_lock{512};
};
