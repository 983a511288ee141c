// NuiServices: the UI services object that owns the UI event queue and its listeners, and PumpUiEvents,
// which hands at most one queued event per call to the listeners of its kind.
//
// One process-wide instance (Get). PostEvent may be called from any thread (the queue has its own lock);
// listeners are added, removed and called on the main thread only. Listeners are not owned. While a
// network session exists only events of kind -1 are handed on (the others are dropped as they are taken).
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

struct UiEvent {
    int32_t kind = 0;
    int32_t value = 0;
};

class NuiServices {
public:
    // Called with each event of the kind the listener was added for.
    using Listener = void (*)(const UiEvent& event, void* context);

    static NuiServices& Get();

    void PostEvent(const UiEvent& event);
    // At most one registration per (listener, context, kind).
    void AddListener(int32_t kind, Listener listener, void* context);
    void RemoveListener(int32_t kind, Listener listener, void* context);
    uint32_t GetQueuedCount();

    // Takes the oldest queued event (false when none).
    bool TakeEvent(UiEvent* event);
    // Calls every listener registered for the event's kind.
    void Dispatch(const UiEvent& event);

    // Whether a network session exists (null: none). Set at start-up.
    using SessionQuery = bool (*)();
    static void SetSessionQuery(SessionQuery query);
    static bool IsSessionActive();

    // Empties the queue and the listeners (tests).
    void Reset();

private:
    struct Registration {
        int32_t kind;
        Listener listener;
        void* context;
    };

    NuiServices() = default;

    std::mutex m_queueLock;
    std::deque<UiEvent> m_queue;
    std::vector<Registration> m_listeners;
};

// The UI event pump, once per frame: one queued event, if any, to the listeners of its kind; in a network
// session only an event of kind -1. Main thread only.
void PumpUiEvents();
