// ScriptThread: a native object that the script manager updates once per frame until it reports that it is
// no longer alive (script objects with running threads, clocks, pad shocks, sounds, sensors). Reference
// counted: the manager's thread set holds one reference while the thread is in it, and the release of the
// last reference destroys the thread (Destroy, by default delete). Whoever keeps a thread beyond its time in
// the set holds a reference of its own.
//
// Main thread only.
#pragma once

#include "engine/core/container/RCObject.h"

namespace qel {

class ScriptThread : public RCObject {
public:
    ~ScriptThread() override = default;

    // RCObject's last release.
    void DeleteThis() final { Destroy(); }
    // Deletes the thread.
    virtual void Destroy() { delete this; }
    // False ends the thread: the manager drops it after the update that reported it.
    virtual bool IsAlive() const = 0;
    // Called once when the script manager drops the thread from its set.
    virtual void OnRemoved() = 0;
    // One script-manager update by the step in seconds.
    virtual void Update(float seconds) = 0;
    // Whether the thread pauses with the game (false in the base).
    virtual bool IsPausable() const { return false; }
    virtual void Pause() {}
    virtual void Resume() {}
};

} // namespace qel
