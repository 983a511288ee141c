#include "engine/core/event/EventSystem.h"

#include "engine/core/event/ContainerObjMgr.h"
#include "engine/core/event/TimerManager.h"
#include "engine/core/string/SharedString.h"
#include "engine/script/HashedID.h"

#include <cstring>
#include <mutex>
#include <new>

EventSystem* EventSystem::s_eventSystem = nullptr;
ContainerObjMgr* EventSystem::s_containerObjMgr = nullptr;
TimerManager* EventSystem::s_timerManager = nullptr;

namespace {

// A queued removal: the node (already dead), and what finds it in the maps.
struct EventPendingRemoval {
    EventListenerNode* node;
    uint64_t targetTag;
    EventId eventId;
    uint8_t allEvents;
};

// Removals queued by destructors and owners, flushed once per frame. Its own lock, so that destroying a
// listener never waits for the dispatcher lock.
qel::Array<EventPendingRemoval> s_eventPendingRemovals;
std::mutex s_eventPendingLock;

EventTargetHooks s_eventTargetHooks;
EventGameRenderHooks s_eventGameRenderHooks;
void (*s_eventAnimationLockHook)(qel::CriticalSection*) = nullptr;

// Entry counts the dispatcher's maps are sized for: they never allocate more buckets than this.
constexpr uint64_t kEventTargetMapSize = 2048;
constexpr uint64_t kEventMapSize = 2000;

Instance* EventFindByUniqueID(uint64_t uniqueID) {
    return s_eventTargetHooks.findByUniqueID != nullptr ? s_eventTargetHooks.findByUniqueID(uniqueID)
                                                        : nullptr;
}

uint64_t EventUniqueIDOf(const Instance* instance) {
    if (instance == nullptr || s_eventTargetHooks.getUniqueID == nullptr) {
        return 0;
    }
    return s_eventTargetHooks.getUniqueID(instance);
}

} // namespace

// Listeners.

EventListener::EventListener() = default;

EventListener::EventListener(const char* name, Instance* owner, Callback callback, uint64_t context,
                             uint8_t mode) {
    Init(EventSystem::GetEventId(name), EventUniqueIDOf(owner), callback, context, mode);
}

EventListener::EventListener(const char* name, uint64_t targetTag, Callback callback, uint64_t context,
                             uint8_t mode) {
    Init(EventSystem::GetEventId(name), targetTag, callback, context, mode);
}

EventListener::EventListener(const EventId& id, Instance* owner, Callback callback, uint64_t context,
                             uint8_t mode) {
    Init(id, EventUniqueIDOf(owner), callback, context, mode);
}

EventListener::EventListener(const EventId& id, uint64_t targetTag, Callback callback, uint64_t context,
                             uint8_t mode) {
    Init(id, targetTag, callback, context, mode);
}

EventListener::~EventListener() {
    if ((m_mode & Mode_Register) != 0) {
        EventSystem::QueueUnregister(this);
    }
}

void EventListener::OnEvent(const EventId* /*id*/, EventPayload* /*payload*/) {}

void EventListener::Init(EventId id, uint64_t target, Callback callback, uint64_t context, uint8_t mode) {
    m_mode = mode;
    m_allEvents = 0;
    m_target = 0;
    m_context = context;
    m_node = nullptr;
    m_callback = callback;
    m_eventId = id;
    if ((mode & Mode_Register) != 0 && id != 0) {
        m_target = target;
        if (EventSystem* system = EventSystem::Get()) {
            system->RegisterListener(&m_eventId, this, false);
        }
    }
}

// Hooks and ids.

void EventSystem::SetTargetHooks(const EventTargetHooks& hooks) {
    s_eventTargetHooks = hooks;
}

const EventTargetHooks& EventSystem::GetTargetHooks() {
    return s_eventTargetHooks;
}

void EventSystem::SetGameRenderHooks(const EventGameRenderHooks& hooks) {
    s_eventGameRenderHooks = hooks;
}

void EventSystem::SetAnimationLockHook(void (*storeLock)(qel::CriticalSection* lock)) {
    s_eventAnimationLockHook = storeLock;
}

void EventSystem::GetEventId(EventId& out, const char* name) {
    qel::HashedID::FromNames(out, "event", name);
}

EventId EventSystem::GetEventId(const char* name) {
    EventId id = 0;
    GetEventId(id, name);
    return id;
}

// The dispatcher.

EventSystem::EventSystem() {
    // Both maps keep the buckets they were sized for and re-spread within them as entries are added.
    m_targetMap.Reserve(kEventTargetMapSize);
    m_targetMap.SetGrowable(false);
    m_eventMap.Reserve(kEventMapSize);
    m_eventMap.SetGrowable(false);
    if (s_eventAnimationLockHook != nullptr) {
        s_eventAnimationLockHook(&m_lock);
    }
}

EventSystem::~EventSystem() {
    // Nodes still linked belong to this dispatcher; the listeners forget them.
    auto freeList = [](EventListenerNode* node) {
        while (node != nullptr) {
            EventListenerNode* next = node->next;
            if (node->listener != nullptr) {
                node->listener->m_node = nullptr;
            }
            delete node;
            node = next;
        }
    };
    freeList(m_allEvents);
    for (auto& entry : m_targetMap) {
        freeList(entry.value);
    }
    // Queued removals point at nodes freed above.
    std::lock_guard<std::mutex> guard(s_eventPendingLock);
    s_eventPendingRemovals.Resize(0);
}

void EventSystem::Deliver(const EventId* id, Instance* target, uint32_t size, const void* data,
                          uint64_t value, bool callHandler) {
    if (id == nullptr || *id == 0) {
        return;
    }
    void* block = nullptr;
    if (size >= 1) {
        block = ::operator new(size, std::nothrow);
        if (block == nullptr) {
            return; // the allocator has reported it; listeners never see a payload that is missing
        }
        std::memcpy(block, data, size);
    }
    {
        qel::CriticalSectionLock lock(m_lock);
        EventPayload payload{0, 0, block};
        DispatchToListeners(id, target, &payload, value);
        if (callHandler) {
            m_currentEventId = *id;
            if (target != nullptr && s_eventTargetHooks.sendMessage != nullptr) {
                s_eventTargetHooks.sendMessage(target, *id, block);
            }
            m_currentEventId = 0;
        }
    }
    ::operator delete(block);
}

void EventSystem::SendEvent(const EventId* id, Instance* target, uint32_t size, const void* data,
                            uint64_t value) {
    Deliver(id, target, size, data, value, true);
}

void EventSystem::SendEventByName(const char* name, Instance* target, uint32_t size, const void* data,
                                  uint64_t value) {
    const EventId id = GetEventId(name);
    Deliver(&id, target, size, data, value, true);
}

void EventSystem::SendEventNoPayload(const EventId* id, Instance* target, uint64_t value) {
    Deliver(id, target, 0, nullptr, value, true);
}

void EventSystem::SendEventByNameNoPayload(const char* name, Instance* target, uint64_t value) {
    const EventId id = GetEventId(name);
    Deliver(&id, target, 0, nullptr, value, true);
}

void EventSystem::SendEventWithValue(Instance* target, uint32_t idNumber, uint64_t value) {
    if (target == nullptr || idNumber == 0) {
        return;
    }
    auto* record = static_cast<StandardValue*>(::operator new(sizeof(StandardValue), std::nothrow));
    if (record == nullptr) {
        return;
    }
    *record = StandardValue{0, nullptr, value};
    EventId id = 0;
    qel::HashedID::FromValue(id, idNumber, "event");
    {
        qel::CriticalSectionLock lock(m_lock);
        EventPayload payload{0, 0, record};
        DispatchToListeners(&id, target, &payload, 0);
        m_currentEventId = idNumber;
        if (s_eventTargetHooks.sendMessage != nullptr) {
            s_eventTargetHooks.sendMessage(target, idNumber, reinterpret_cast<void*>(uintptr_t(value)));
        }
        m_currentEventId = 0;
    }
    if (record->string != nullptr) {
        static_cast<qel::SharedString*>(record->string)->Release();
    }
    ::operator delete(record);
}

namespace {

Instance* EventResolveHandle(uint64_t handle) {
    return s_eventTargetHooks.resolveHandle != nullptr ? s_eventTargetHooks.resolveHandle(handle) : nullptr;
}

} // namespace

void EventSystem::SendEventToHandle(const EventId* id, uint64_t handle, uint32_t size, const void* data,
                                    uint64_t value) {
    if (Instance* target = EventResolveHandle(handle)) {
        SendEvent(id, target, size, data, value);
    }
}

void EventSystem::SendEventNoPayloadToHandle(const EventId* id, uint64_t handle, uint64_t value) {
    if (Instance* target = EventResolveHandle(handle)) {
        SendEventNoPayload(id, target, value);
    }
}

void EventSystem::SendEventByNameToHandle(const char* name, uint64_t handle, uint32_t size, const void* data,
                                          uint64_t value) {
    if (Instance* target = EventResolveHandle(handle)) {
        SendEventByName(name, target, size, data, value);
    }
}

void EventSystem::SendEventByNameNoPayloadToHandle(const char* name, uint64_t handle, uint64_t value) {
    if (Instance* target = EventResolveHandle(handle)) {
        SendEventByNameNoPayload(name, target, value);
    }
}

void EventSystem::BroadcastEvent(const EventId* id, Instance* target, uint32_t size, const void* data,
                                 uint64_t value) {
    Deliver(id, target, size, data, value, false);
}

void EventSystem::DispatchToListeners(const EventId* id, Instance* target, EventPayload* payload,
                                      uint64_t value) {
    if (id == nullptr || *id == 0) {
        return;
    }
    qel::CriticalSectionLock lock(m_lock);
    const EventId eventId = *id;
    m_currentEventId = eventId;
    payload->target = EventUniqueIDOf(target);
    payload->value = value;

    // Nodes are never unlinked during delivery (removals are queued), so a walk may go on from a node whose
    // listener was destroyed by its own call.
    for (EventListenerNode* node = m_allEvents; node != nullptr; node = node->next) {
        if (node->listener != nullptr) {
            CallListener(node->listener, &eventId, payload);
        }
    }

    auto found = m_eventMap.Find(eventId);
    if (!found.IsEnd()) {
        const EventId entryId = found->value.id;
        auto exact = m_targetMap.Find(TargetKey(eventId, payload->target));
        if (!exact.IsEnd()) {
            for (EventListenerNode* node = exact->value; node != nullptr; node = node->next) {
                if (node->listener != nullptr && node->listener->m_target == payload->target) {
                    CallListener(node->listener, &entryId, payload);
                }
            }
        }
        // The entry may have gone while the listeners ran only through a flush; look it up again.
        found = m_eventMap.Find(eventId);
        if (!found.IsEnd() && found->value.anyTarget != 0) {
            Instance* instance = EventFindByUniqueID(payload->target);
            if (instance != nullptr && s_eventTargetHooks.getObjectFlags != nullptr &&
                (s_eventTargetHooks.getObjectFlags(instance) & ObjectFlag_AnyTargetEvents) != 0) {
                auto any = m_targetMap.Find(TargetKey(eventId, EventListener::AnyTargetTag));
                if (any.IsEnd()) {
                    found->value.anyTarget = 0;
                } else {
                    for (EventListenerNode* node = any->value; node != nullptr; node = node->next) {
                        if (node->listener != nullptr) {
                            CallListener(node->listener, &entryId, payload);
                        }
                    }
                }
            }
        }
    }
    m_currentEventId = 0;
}

void EventSystem::CallListener(EventListener* listener, const EventId* id, EventPayload* payload) {
    qel::CriticalSectionLock lock(m_lock);
    const EventId local = *id;
    if (listener->m_callback != nullptr) {
        listener->m_callback(listener, &local, payload);
    } else {
        listener->OnEvent(&local, payload);
    }
}

void EventSystem::RegisterListener(const EventId* id, EventListener* listener, bool allEvents) {
    qel::CriticalSectionLock lock(m_lock);
    auto* node = new (std::nothrow) EventListenerNode{listener, nullptr, nullptr};
    if (node == nullptr) {
        return; // the allocator has reported it; the listener stays unregistered
    }
    if (allEvents) {
        node->next = m_allEvents;
        if (m_allEvents != nullptr) {
            m_allEvents->previous = node;
        }
        m_allEvents = node;
        listener->m_node = node;
        return;
    }
    EventEntry* entry = nullptr;
    auto found = m_eventMap.Find(*id);
    if (!found.IsEnd()) {
        entry = &found->value;
    } else {
        auto added = m_eventMap.Insert(*id, EventEntry{listener->m_eventId, 0, 0});
        if (added.IsEnd()) {
            delete node;
            return;
        }
        entry = &added->value;
    }
    if ((listener->m_mode & EventListener::Mode_AnyTarget) != 0) {
        entry->anyTarget = 1;
        listener->m_target = EventListener::AnyTargetTag;
    }
    const uint64_t key = TargetKey(*id, listener->m_target);
    auto list = m_targetMap.Find(key);
    if (!list.IsEnd()) {
        node->next = list->value;
        list->value->previous = node;
        list->value = node;
    } else {
        auto added = m_targetMap.Insert(key, node);
        if (added.IsEnd()) {
            if (entry->keyCount == 0) {
                m_eventMap.EraseKey(*id);
            }
            delete node;
            return;
        }
        ++entry->keyCount;
    }
    listener->m_node = node;
}

void EventSystem::RegisterListenerForTarget(const EventId* id, uint64_t targetTag, EventListener* listener) {
    if (id == nullptr || *id == 0) {
        return;
    }
    qel::CriticalSectionLock lock(m_lock);
    if (listener->m_node != nullptr) {
        return; // already registered: a second node would outlive the listener
    }
    // The listener keeps the id it is registered under, so that its removal finds the same entry and key.
    listener->m_eventId = *id;
    listener->m_target = targetTag;
    RegisterListener(id, listener, listener->m_allEvents != 0);
}

void EventSystem::QueueUnregister(EventListener* listener) {
    EventListenerNode* node = listener->m_node;
    if (node == nullptr || node->listener == nullptr) {
        return;
    }
    node->listener = nullptr;
    // The node is freed at the next flush: the listener must not reach it again.
    listener->m_node = nullptr;
    std::lock_guard<std::mutex> guard(s_eventPendingLock);
    s_eventPendingRemovals.PushBack(EventPendingRemoval{node, listener->m_target, listener->m_eventId,
                                                        uint8_t(listener->m_allEvents & 1)});
}

void EventSystem::FlushUnregisters() {
    // The records are taken out under the pending lock and removed under the dispatcher lock, never both at
    // once: a listener destroyed during a delivery takes the pending lock while it holds the dispatcher lock.
    qel::Array<EventPendingRemoval> removals;
    {
        std::lock_guard<std::mutex> guard(s_eventPendingLock);
        removals = std::move(s_eventPendingRemovals);
    }
    for (EventPendingRemoval& removal : removals) {
        UnregisterListener(removal.node, &removal.targetTag, &removal.eventId, removal.allEvents != 0);
    }
    // The storage that served this flush stays as the reserve unless it grew past it.
    removals.Resize(0);
    std::lock_guard<std::mutex> guard(s_eventPendingLock);
    if (s_eventPendingRemovals.IsEmpty() && removals.GetCapacity() <= PendingRemovalReserve) {
        s_eventPendingRemovals = std::move(removals);
    }
    s_eventPendingRemovals.Reserve(PendingRemovalReserve);
}

void EventSystem::UnlinkNode(EventListenerNode*& first, EventListenerNode* node) {
    if (node->previous != nullptr) {
        node->previous->next = node->next;
    } else if (first == node) {
        first = node->next;
    }
    if (node->next != nullptr) {
        node->next->previous = node->previous;
    }
    node->next = nullptr;
    node->previous = nullptr;
}

void EventSystem::UnregisterListener(EventListenerNode* node, const uint64_t* targetTag, const EventId* id,
                                     bool allEvents) {
    qel::CriticalSectionLock lock(m_lock);
    if (allEvents) {
        UnlinkNode(m_allEvents, node);
    } else {
        auto found = m_eventMap.Find(*id);
        if (found.IsEnd()) {
            return;
        }
        EventEntry& entry = found->value;
        const uint64_t key = TargetKey(*id, *targetTag);
        auto list = m_targetMap.Find(key);
        if (!list.IsEnd()) {
            UnlinkNode(list->value, node);
            if (list->value == nullptr) {
                m_targetMap.Erase(list);
                --entry.keyCount;
                if (*targetTag == EventListener::AnyTargetTag) {
                    entry.anyTarget = 0;
                }
            }
        }
        if (entry.keyCount == 0) {
            m_eventMap.Erase(found);
        }
    }
    node->listener = nullptr;
    delete node;
}

bool EventSystem::IsAnyTargetEvent(EventId id) const {
    auto found = m_eventMap.Find(id);
    return !found.IsEnd() && found->value.anyTarget != 0;
}

uint32_t EventSystem::GetTargetKeyCount(EventId id) const {
    auto found = m_eventMap.Find(id);
    return found.IsEnd() ? 0 : found->value.keyCount;
}

// Creation and the frame tick.

bool EventSystem::Create() {
    if (s_eventSystem != nullptr) {
        return s_containerObjMgr != nullptr && s_timerManager != nullptr;
    }
    s_eventSystem = new (std::nothrow) EventSystem();
    s_containerObjMgr = ContainerObjMgr::Create();
    if (s_eventGameRenderHooks.create != nullptr) {
        s_eventGameRenderHooks.create();
    }
    if (s_eventGameRenderHooks.createCompanion != nullptr) {
        s_eventGameRenderHooks.createCompanion();
    }
    s_timerManager = new (std::nothrow) TimerManager();
    if (s_timerManager != nullptr) {
        s_timerManager->GetGroup(1).active = 1;
        s_timerManager->GetGroup(0).active = 1;
    }
    return s_eventSystem != nullptr && s_containerObjMgr != nullptr && s_timerManager != nullptr;
}

void EventSystem::Destroy() {
    delete s_timerManager;
    s_timerManager = nullptr;
    ContainerObjMgr::DestroyManager(s_containerObjMgr);
    s_containerObjMgr = nullptr;
    delete s_eventSystem;
    s_eventSystem = nullptr;
}

void EventSystem::Tick(float frameTime, float renderFrameTime) {
    if (s_timerManager != nullptr) {
        s_timerManager->Update(frameTime);
    }
    if (s_eventSystem != nullptr) {
        s_eventSystem->FlushUnregisters();
    }
    if (s_containerObjMgr != nullptr) {
        s_containerObjMgr->Update();
    }
    if (s_eventGameRenderHooks.advance != nullptr) {
        s_eventGameRenderHooks.advance(frameTime, renderFrameTime);
    }
}

void EventSystem::Render() {
    if (s_eventGameRenderHooks.renderFrame != nullptr) {
        s_eventGameRenderHooks.renderFrame();
    }
}
