// ScriptThread: a script thread as the script manager updates it once per frame: its update by the frame
// step, whether it is still alive, whether a pause holds it, and the removal notice. The thread's own
// work (sequences, waits, event listeners) belongs to the classes that derive from it.
//
// Threads are not owned by the manager's thread set: whoever adds one keeps it alive until it is removed
// (OnRemoved tells it so). Main thread only.
#pragma once

namespace qel {

class ScriptThread {
public:
    virtual ~ScriptThread() = default;
    virtual void Update(float seconds) = 0;
    virtual bool IsAlive() const = 0;
    virtual bool IsPausable() const = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // The manager has dropped the thread from its set.
    virtual void OnRemoved() = 0;
};

} // namespace qel
