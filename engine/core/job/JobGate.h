// Job gates: named dependency nodes of update phases. A gate is open or closed; an open gate counts as
// done for its successors. Mode "all" (1) opens when every predecessor is done, mode "any" (0) when one
// is. Opening a gate propagates to its successor gates and submits its pending jobs (each once, to its
// chain, then removed from the list); closing propagates the closed state to successor gates.
//
// Links: nothing in the engine creates them; an owner that links gates fills both lists itself (a
// predecessor entry in the successor, a successor entry in the predecessor) while no propagation runs.
// The gate does not own its pending jobs or linked gates; ~JobGate unlinks the gate from its neighbours.
//
// Threads: every gate has its own spin lock. Propagation holds a gate's lock while it takes its
// successors' locks, always from predecessor to successor. Begin and End may be called from any thread.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/job/JobDesc.h"

#include <atomic>
#include <cstdint>

namespace qel {

class JobChain;
class JobGate;

struct JobGatePendingJob {
    JobChain* chain;
    JobDesc descriptor;
    JobGate* gate; // the gate whose successor list holds this job
};

class JobGate {
public:
    enum Mode : uint32_t {
        Mode_Any = 0,
        Mode_All = 1,
    };
    enum SuccessorKind : uint32_t {
        SuccessorKind_Gate = 0,
        SuccessorKind_PendingJob = 1,
    };

    struct Predecessor {
        JobGate* gate;
        uint8_t done;
    };
    struct Successor {
        void* pointer; // a JobGate or a JobGatePendingJob
        uint32_t kind;
    };

    JobGate(uint32_t mode, const char* name);
    ~JobGate();

    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;

    // Closes an open gate that has no predecessors; otherwise nothing.
    void Begin();
    // Opens a closed gate that has no predecessors; otherwise nothing.
    void End();

    // With the gate's lock held: change the state and propagate it.
    void Close();
    void Open();
    // With the gate's lock held: a predecessor became done.
    void OnPredecessorDone(JobGate* predecessor);
    // Removes the gate from its predecessors and successors and leaves it open.
    void Unlink();
    // With predecessor's lock held: removes the link predecessor -> gate and re-evaluates gate.
    static void RemovePredecessor(JobGate* gate, JobGate* predecessor);

    void Lock();
    void Unlock();

    bool IsOpen() const { return m_open.load(std::memory_order_acquire) != 0; }
    uint32_t GetMode() const { return m_mode; }
    const char* GetName() const { return m_name; }
    // The link lists, for owners that link gates (edit them while no propagation runs).
    Array<Predecessor>& GetPredecessors() { return m_predecessors; }
    Array<Successor>& GetSuccessors() { return m_successors; }

private:
    Predecessor* FindPredecessor(const JobGate* gate);
    bool AnyPredecessorDone() const;
    bool AllPredecessorsDone() const;

    Array<Predecessor> m_predecessors;
    Array<Successor> m_successors;
    uint32_t m_mode;
    std::atomic<uint8_t> m_open{1};
    std::atomic<int32_t> m_lock{0};
    const char* m_name;
};

} // namespace qel
