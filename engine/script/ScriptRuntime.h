// The script runtime's list of registered script types and the script manager's list of types waiting to
// be linked. The resolve system's script section creates types, registers them when their sections
// resolve and unregisters them when their last reference goes; a completing resource links the waiting
// types. This library must not depend on the resolve system (which calls it).
//
// The manager also keeps the set of script threads it updates once per frame, pauses and resumes.
//
// Main thread only. A type whose image version is not 4 is refused with a fatal error and not registered.
#pragma once

#include <cstdint>

namespace qel {

class ScriptType;

class ScriptRuntime {
public:
    static ScriptType* CreateType(uint32_t size);
    // False (after the fatal error) for an image whose version is not 4.
    static bool RegisterType(ScriptType* type);
    // Removes the first entry that holds the type (and the type from the waiting list).
    static void UnregisterType(ScriptType* type);
    static bool IsRegistered(const ScriptType* type);
    static uint32_t GetTypeCount();
};

class ScriptThread;

class ScriptManager {
public:
    // Queues a type for the next LinkPendingTypes.
    static void AddPendingType(ScriptType* type);
    // Sorts the waiting types by their link order byte, marks each linked and empties the list.
    static void LinkPendingTypes();
    static uint32_t GetPendingCount();

    // The threads updated every frame (a thread already in the set is not added twice; not owned).
    static void AddThread(ScriptThread* thread);
    static void RemoveThread(ScriptThread* thread);
    static uint32_t GetThreadCount();
    // The per-frame update: every thread in the set by the step; a thread that is no longer alive after
    // its update hears OnRemoved and leaves the set. A call from inside an update is a fatal error
    // ("Re-entrant call to ScriptManager::Update!  Lock count is %d.") and updates nothing.
    static void Update(float seconds);
    // The pause: every pausable thread pauses. The resume: every thread resumes.
    static void NotifyPause();
    static void NotifyResume();
    // Every thread hears OnRemoved and the set is emptied (before level data is unloaded).
    static void StopAllThreads();
};

} // namespace qel
