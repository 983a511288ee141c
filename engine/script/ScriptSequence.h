// ScriptSequence: what a script execution context can wait for. Child contexts started by Start and Fork
// instructions and the sequence objects returned by latent natives are sequences; a context updates its
// children with its own time step and runs its own code only when none of them is still running.
//
// A sequence is a collected object: it lives in the collector's table and is reclaimed when unreachable or
// deleted explicitly when its owner releases it (ScriptExec::Release).
//
// Main thread only.
#pragma once

#include "engine/script/GarbageCollector.h"

namespace qel {

class ScriptSequence : public GCObject {
public:
    // Whether the sequence still has work to do; a finished sequence is released by its owner.
    virtual bool IsRunning() const = 0;
    // Ends the sequence's work (for an execution context: its Stop).
    virtual void Cancel() = 0;
    // Advances the sequence by the time step in seconds.
    virtual void Update(float seconds) = 0;
};

} // namespace qel
