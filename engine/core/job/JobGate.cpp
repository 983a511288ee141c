#include "engine/core/job/JobGate.h"

#include "engine/core/job/JobChain.h"

#include <immintrin.h>

namespace qel {

namespace {

// Removes element index by moving the last element into its place.
template <typename T> void JobGateSwapRemove(Array<T>& list, uint32_t index) {
    const uint32_t last = list.GetCount() - 1;
    if (index != last) {
        list[index] = list[last];
    }
    list.Resize(last);
}

// Removes the successor entry that points at target, if there is one.
void JobGateRemoveSuccessor(Array<JobGate::Successor>& list, const void* target) {
    for (uint32_t i = list.GetCount(); i-- > 0;) {
        if (list[i].pointer == target) {
            JobGateSwapRemove(list, i);
            return;
        }
    }
}

} // namespace

JobGate::JobGate(uint32_t mode, const char* name) : m_mode(mode), m_name(name) {}

JobGate::~JobGate() {
    Unlink();
}

void JobGate::Lock() {
    for (;;) {
        while (m_lock.load(std::memory_order_relaxed) != 0) {
            _mm_pause();
        }
        int32_t expected = 0;
        if (m_lock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
            return;
        }
    }
}

void JobGate::Unlock() {
    m_lock.fetch_sub(1, std::memory_order_release);
}

JobGate::Predecessor* JobGate::FindPredecessor(const JobGate* gate) {
    for (Predecessor& entry : m_predecessors) {
        if (entry.gate == gate) {
            return &entry;
        }
    }
    return nullptr;
}

bool JobGate::AnyPredecessorDone() const {
    for (const Predecessor& entry : m_predecessors) {
        if (entry.done != 0) {
            return true;
        }
    }
    return false;
}

bool JobGate::AllPredecessorsDone() const {
    for (const Predecessor& entry : m_predecessors) {
        if (entry.done == 0) {
            return false;
        }
    }
    return true;
}

void JobGate::Begin() {
    if (!IsOpen() || !m_predecessors.IsEmpty()) {
        return;
    }
    Lock();
    if (IsOpen()) { // another thread may have closed it meanwhile
        Close();
    }
    Unlock();
}

void JobGate::End() {
    if (IsOpen() || !m_predecessors.IsEmpty()) {
        return;
    }
    Lock();
    if (!IsOpen()) {
        Open();
    }
    Unlock();
}

void JobGate::Close() {
    m_open.store(0, std::memory_order_release);
    for (uint32_t i = m_successors.GetCount(); i-- > 0;) {
        if (m_successors[i].kind != SuccessorKind_Gate) {
            continue; // pending jobs are left alone
        }
        auto* successor = static_cast<JobGate*>(m_successors[i].pointer);
        successor->Lock();
        if (Predecessor* entry = successor->FindPredecessor(this)) {
            entry->done = 0;
        }
        if (successor->IsOpen() && (successor->m_mode == Mode_All || !successor->AnyPredecessorDone())) {
            successor->Close();
        }
        successor->Unlock();
    }
}

void JobGate::Open() {
    m_open.store(1, std::memory_order_release);
    for (uint32_t i = m_successors.GetCount(); i-- > 0;) {
        if (i >= m_successors.GetCount()) {
            continue;
        }
        const Successor entry = m_successors[i];
        if (entry.kind == SuccessorKind_Gate) {
            auto* successor = static_cast<JobGate*>(entry.pointer);
            successor->Lock();
            successor->OnPredecessorDone(this);
            successor->Unlock();
        } else {
            auto* pending = static_cast<JobGatePendingJob*>(entry.pointer);
            // Submitted once: the entry leaves the list before the job is added.
            if (pending->gate == this || pending->gate == nullptr) {
                JobGateSwapRemove(m_successors, i);
            } else {
                JobGateRemoveSuccessor(pending->gate->m_successors, pending);
            }
            pending->chain->AddJob(pending->descriptor, false);
        }
    }
}

void JobGate::OnPredecessorDone(JobGate* predecessor) {
    if (Predecessor* entry = FindPredecessor(predecessor)) {
        entry->done = 1;
    }
    const bool met = m_mode != Mode_All || AllPredecessorsDone();
    if (met && !IsOpen()) {
        Open();
    }
}

void JobGate::Unlink() {
    // Each predecessor's successor list is edited under that predecessor's lock alone, before this gate's
    // own lock is taken, so no lock is ever taken against the predecessor-to-successor order.
    for (const Predecessor& entry : m_predecessors) {
        entry.gate->Lock();
        JobGateRemoveSuccessor(entry.gate->m_successors, this);
        entry.gate->Unlock();
    }
    Lock();
    m_predecessors.Resize(0);
    for (uint32_t i = m_successors.GetCount(); i-- > 0;) {
        if (i >= m_successors.GetCount() || m_successors[i].kind != SuccessorKind_Gate) {
            continue;
        }
        auto* successor = static_cast<JobGate*>(m_successors[i].pointer);
        successor->Lock();
        if (successor->FindPredecessor(this) != nullptr) {
            RemovePredecessor(successor, this);
        }
        successor->Unlock();
    }
    m_open.store(1, std::memory_order_release);
    Unlock();
}

void JobGate::RemovePredecessor(JobGate* gate, JobGate* predecessor) {
    const bool predecessorOpen = predecessor->IsOpen();
    for (uint32_t i = 0; i < gate->m_predecessors.GetCount(); ++i) {
        if (gate->m_predecessors[i].gate == predecessor) {
            JobGateSwapRemove(gate->m_predecessors, i);
            break;
        }
    }
    JobGateRemoveSuccessor(predecessor->m_successors, gate);
    if (gate->IsOpen()) {
        if (gate->m_mode == Mode_Any && predecessorOpen && !gate->AnyPredecessorDone()) {
            gate->Close();
        }
    } else if (gate->m_mode == Mode_All && !predecessorOpen && gate->AllPredecessorsDone()) {
        gate->Open();
    }
}

} // namespace qel
