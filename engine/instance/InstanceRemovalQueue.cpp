#include "engine/instance/InstanceRemovalQueue.h"

#include "engine/core/thread/Clock.h"
#include "engine/instance/Instance.h"
#include "engine/object/ObjectComponent.h"

#include <x86intrin.h>

namespace {

uint64_t ReadTsc() {
    return __rdtsc();
}

uint64_t (*s_ticks)() = &ReadTsc;
uint64_t s_ticksPerMicrosecond = 0;

uint64_t TicksPerMicrosecond() {
    if (s_ticksPerMicrosecond == 0) {
        s_ticksPerMicrosecond = qel::MeasureTscPerMicrosecond();
    }
    return s_ticksPerMicrosecond;
}

} // namespace

void InstanceRemovalQueue::SetTickSource(uint64_t (*ticks)(), uint64_t ticksPerMicrosecond) {
    s_ticks = ticks != nullptr ? ticks : &ReadTsc;
    s_ticksPerMicrosecond = ticks != nullptr ? ticksPerMicrosecond : 0;
}

InstanceRemovalQueue::InstanceRemovalQueue(uint32_t capacity, uint8_t pass) : m_ringSize(capacity + 1), m_pass(pass) {
    m_ring.Resize(m_ringSize, 0);
    if (m_ring.GetCount() != m_ringSize) {
        m_ringSize = 0; // the heap has reported the failure: a queue without room drops every handle
    }
}

InstanceRemovalQueue& InstanceRemovalQueue::GetMain() {
    static InstanceRemovalQueue s_main(MainCapacity, MainPass);
    return s_main;
}

InstanceRemovalQueue& InstanceRemovalQueue::GetObject() {
    static InstanceRemovalQueue s_object(ObjectCapacity, ObjectPass);
    return s_object;
}

bool InstanceRemovalQueue::Append(uint64_t handle) {
    if (IsFull()) {
        return false;
    }
    m_ring[m_tail] = handle;
    m_tail = (m_tail + 1) % m_ringSize;
    return true;
}

void InstanceRemovalQueue::Clear() {
    m_head = 0;
    m_tail = 0;
    m_deferred.Resize(0);
}

void InstanceRemovalQueue::DestroyDeferred() {
    // Destruction may set aside nothing further (only Process appends here), so the count is stable.
    for (uint32_t i = 0; i < m_deferred.GetCount(); ++i) {
        if (Instance* instance = Instance::FromHandle(m_deferred[i])) {
            instance->Destroy();
        }
    }
    m_deferred.Resize(0);
}

bool InstanceRemovalQueue::Process(bool clearKeepFlags, int32_t& budget) {
    if (IsEmpty()) {
        DestroyDeferred();
        return true;
    }
    const uint64_t perMicrosecond = TicksPerMicrosecond() != 0 ? TicksPerMicrosecond() : 500;
    uint64_t stamp = s_ticks();
    uint32_t end = m_tail;
    bool extended = false;
    for (;;) {
        if (m_head == end) {
            if (extended) {
                break;
            }
            // Entries queued during this pass (dependants, re-queued waits) get one more round.
            DestroyDeferred();
            end = m_tail;
            clearKeepFlags = budget != 0 ? clearKeepFlags : true;
            extended = true;
            if (m_head == end) {
                break;
            }
        }
        const uint64_t handle = m_ring[m_head];
        if (Instance* instance = Instance::FromHandle(handle)) {
            if (clearKeepFlags) {
                instance->ClearStateFlags(Instance::ISF_KEEP_FOR_MESSAGES | Instance::ISF_REMOVAL_WAIT);
            }
            const qel::ObjectComponent* object = Instance::GetComponentUnchecked<qel::ObjectComponent>(instance);
            const uint32_t state = instance->GetStateFlags();
            if (object != nullptr && (object->GetObjectFlags() & qel::ObjectComponent::OF_KEEP_ALIVE) != 0) {
                instance->m_flags &= ~Instance::IF_REMOVED; // it stays, out of the look-up tables
            } else if ((state & (Instance::ISF_KEEP_FOR_MESSAGES | Instance::ISF_REMOVAL_WAIT)) != 0) {
                instance->ClearStateFlags(Instance::ISF_REMOVAL_WAIT);
                if (Append(handle)) {
                    instance->m_removalPass = m_pass;
                }
                if (Instance* owner = Instance::FromHandle(instance->m_ownerHandle); owner != nullptr && owner != instance) {
                    owner->SetStateFlags(Instance::ISF_REMOVAL_WAIT);
                }
            } else if ((instance->m_flags & Instance::IF_PLAYER) != 0) {
                m_deferred.PushBack(handle);
            } else {
                instance->Destroy();
            }
            const uint64_t now = s_ticks();
            budget -= int32_t((now - stamp) / perMicrosecond);
            stamp = now;
            if (budget < 1) {
                m_head = (m_head + 1) % m_ringSize;
                return false;
            }
        }
        m_head = (m_head + 1) % m_ringSize;
    }
    DestroyDeferred();
    return true;
}
