// Event ids, the payload every listener receives, and EventListener, the base of every object that hears
// named events.
//
// An event id is the 32-bit hashed id of the event's name in the "event" name space; 0 means no event. A
// listener is registered for one id and one target tag (an instance's 64-bit unique ID, 0 for events sent at
// nothing, AnyTargetTag for any instance whose object flags allow it), or for every event. A listener built
// with Mode_Register registers itself when constructed (the dispatcher must exist then) and queues its
// removal when destroyed; the dispatcher frees its node at the next frame tick, so a listener may be
// destroyed while it is being called. Listeners built without Mode_Register are registered and removed by
// their owners (EventSystem::RegisterListenerForTarget, EventSystem::QueueUnregister). A listener must not
// be destroyed while another thread may be delivering an event to it.
#pragma once

#include <cstdint>

class Instance;
class EventListener;

using EventId = uint32_t;

// What a listener receives with an event: the sender's value, the target tag of this delivery and the
// sender's payload bytes (a private copy made for this send) or null.
struct EventPayload {
    uint64_t value;
    uint64_t target;
    void* data;
};

// The dispatcher's link of one registered listener; a node whose listener is null is dead: delivery skips it
// and the next flush of removals frees it.
struct EventListenerNode {
    EventListener* listener;
    EventListenerNode* next;
    EventListenerNode* previous;
};

class EventListener {
public:
    using Callback = void (*)(EventListener* listener, const EventId* id, EventPayload* payload);

    // Mode bits.
    static constexpr uint8_t Mode_Register =
        0x1; // register on construction, queue the removal on destruction
    static constexpr uint8_t Mode_AnyTarget = 0x2; // hear the event at any instance that accepts it
    // The target tag of listeners that accept any target.
    static constexpr uint64_t AnyTargetTag = 0xFFFFFFFFull;

    // Not registered: mode 0, no callback, id 0, context all bits set, target 0.
    EventListener();
    // The id of the name; the target is the owner's unique ID, or no target for a null owner.
    EventListener(const char* name, Instance* owner, Callback callback, uint64_t context, uint8_t mode);
    // The id of the name; the target is the given tag (0: no target).
    EventListener(const char* name, uint64_t targetTag, Callback callback, uint64_t context, uint8_t mode);
    // As above with the id given directly.
    EventListener(const EventId& id, Instance* owner, Callback callback, uint64_t context, uint8_t mode);
    EventListener(const EventId& id, uint64_t targetTag, Callback callback, uint64_t context, uint8_t mode);

    // With Mode_Register, queues the removal (EventSystem::QueueUnregister); nothing else.
    virtual ~EventListener();

    EventListener(const EventListener&) = delete;
    EventListener& operator=(const EventListener&) = delete;

    // Called for each event when the listener has no callback; does nothing here.
    virtual void OnEvent(const EventId* id, EventPayload* payload);

    // Stores the fields (target none, all-events cleared, no node); with Mode_Register and a non-zero id it
    // sets the target (the given tag) and registers the listener for that one event.
    void Init(EventId id, uint64_t target, Callback callback, uint64_t context, uint8_t mode);

    uint8_t m_mode = 0;
    uint8_t m_allEvents = 0; // set by the owner before an explicit registration: hear every event
    Callback m_callback = nullptr;
    EventId m_eventId = 0;
    uint64_t m_context = ~0ull; // for the owner's use
    uint64_t m_target = 0;
    EventListenerNode* m_node = nullptr;
};
