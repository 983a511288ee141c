// ScriptObject: an instance of a compiled script class. A collected object with a member data block laid out
// by its type (byte 0 is the current state index), a list of running threads (execution contexts and other
// sequences, newest first) and an optional native companion made by its native type.
//
// Script classes are state machines: each state may have entry code, run as a thread when the state is
// entered, and per-state event handlers that native code runs through Call when events arrive
// (GetStateFunction picks the handler of the current state).
//
// Life: made by Create (the native type's CreateObject, then the member data from the defaults or an
// initialisation record), started (state 0 entered), moved between states, stopped (threads ended, state 0),
// optionally marked for destruction (its data destroyed by the script manager's deferred destruction), and
// deleted by the collector once unreachable. The type stays referenced while the object exists.
//
// The script manager and the types reach objects through ScriptObjectHooks, installed by this code
// (InstallHooks; every creation installs them too).
//
// Main thread only.
#pragma once

#include "engine/script/ScriptImage.h"
#include "engine/script/ScriptSequence.h"
#include "engine/script/Symbol.h"

#include <cstdint>

namespace qel {

class ScriptType;

// The native companion of a script object, made by its native type's CreateObject and destroyed through
// the native type's DestroyCompanion. The object forwards two operations to it.
class ScriptExpansion {
public:
    virtual ~ScriptExpansion() = default;
    // The object's member data has been initialised (after creation and after a reset).
    virtual void OnObjectInitialised() {}
    // The object's second forwarded operation.
    virtual void OnObjectNotify() {}
};

class ScriptObject : public GCObject {
public:
    // Initialisation record entry: the CRC-32 of a member's name and the override default.
    struct InitEntry {
        uint32_t nameHash;
        uint32_t reserved;
        const void* value;
        uint64_t reserved2;
    };
    // Initialisation record: {count n, reserved, then n entries of 24 bytes}.
    struct InitRecord {
        uint32_t count;
        uint32_t reserved;
        const InitEntry* Entries() const { return reinterpret_cast<const InitEntry*>(this + 1); }
    };

    // Registers with the collector (trace and notify flags), takes a reference on the type, joins the
    // type's instance list and the script manager's object set. For CreateObject implementations.
    explicit ScriptObject(ScriptType* type);
    ~ScriptObject() override;

    // A new object of the type made by its native type's CreateObject, its member data initialised (from the
    // record's overrides where it has them), then OnInitialised. Callers Start it. A type without a native
    // type is a fatal error (null).
    static ScriptObject* Create(ScriptType* type, const void* initRecord);
    // The type found by the script manager, when it is linked and not a value type: a new object (not
    // started); otherwise null.
    static ScriptObject* CreateByName(Symbol package, Symbol name);
    // Installs the operations the script manager, the types and the value code call on objects (where none
    // are installed; done when the program starts and again by every creation).
    static void InstallHooks();

    // GCObject
    void Trace() override;
    void OnUnreachable() override;
    // "Script: <type name>" (in a shared buffer).
    const char* GetName() const override;

    // Nothing when the state is not 0; otherwise attaches the native members, binds the native values of
    // the members to the object, enters the state and updates the new threads once with time 0.
    virtual void Start();
    // Stops all threads and sets the state to 0.
    virtual void Stop();
    // Start with the restart flag set (the reset of all script objects).
    void Restart();
    // Updates the threads when there are any.
    virtual void Update(float seconds);
    // Updates the threads once with time 0 when there are any.
    virtual void OnStateChanged();
    // A thread was added to the empty thread list (nothing in the base).
    virtual void OnFirstThread();
    // Forwarded to the companion when there is one.
    virtual void OnInitialised();
    virtual void Notify();

    // Ends the running frames of the object, stops its threads and, when none remains, enters state n.
    void GotoState(uint8_t n);
    // Runs f on the object: a native at once; a script function as a new thread updated once with time 0
    // (kept in the thread list while it still runs). Nothing when f is null or the object has no data.
    void Call(const ScriptFunction* f, uint32_t argc, uint64_t* args, void* resultFrame);
    // Adds a thread (newest first, through the write barrier); OnFirstThread when the list was empty.
    void AddThread(ScriptSequence* thread);
    bool HasThreads() const { return m_threads != nullptr; }
    uint32_t ThreadCount() const;
    // Releases every thread and empties the list.
    void StopThreads();
    // Updates every thread by the step; finished ones are released.
    void UpdateThreads(float seconds);

    // The event's handler for the state: the handler record's entry for the state, the first one when the
    // state is not below the record's count; null when the type has no record for the event.
    const ScriptFunction* GetStateFunction(uint8_t state, uint32_t event) const;

    // Sets the pending-destruction flag and queues the object (pinned) for the deferred destruction.
    void MarkForDestruction();
    // Stops an object with data and destroys its member data (the deferred destruction of one object).
    void StopAndDestroyData();
    // Initialises the member data from the defaults (and the record's overrides); the old data must be gone.
    void InitialiseData(const void* initRecord);
    // Destroys every member whose kind needs it and frees the block.
    void DestroyData();

    // Member access for other subsystems by name (without regard to case); false when no member has the
    // name or the object has no data. The value is one 8-byte cell: Get answers bools, ints, floats, object
    // references and strings (a new copy, freed with ScriptValue::FreeString) by value in the cell's low
    // bytes, every other kind by the member's address. Set takes bools, ints, floats and strings (the cell
    // holds the text pointer) and answers false for the other kinds. SetMemberBytes copies at most the
    // member's size into a member that owns and references nothing.
    bool GetMemberValue(const char* name, uint64_t* out) const;
    bool SetMemberValue(const char* name, const uint64_t* value);
    bool SetMemberBytes(const char* name, const void* bytes, uint32_t length);

    // The type's function of the name, else the nearest parent's (symbols by equivalence).
    static const ScriptFunction* FindFunction(const ScriptType* type, Symbol name);
    // The member lookup entry of the name along the same walk.
    static const ScriptMemberLookup* FindMember(const ScriptType* type, Symbol name);
    // The variable descriptor whose lookup entry's name text equals the name without regard to case.
    static const ScriptVarDesc* FindMemberByName(const ScriptType* type, const char* name);
    bool IsOfType(Symbol package, Symbol name) const;
    bool IsOfTypeName(Symbol name) const;

    ScriptType* GetType() const { return m_type; }
    uint8_t* GetData() const { return m_data; }
    uint8_t GetState() const { return m_data != nullptr ? m_data[0] : 0; }
    ScriptExpansion* GetCompanion() const { return m_companion; }
    void SetCompanion(ScriptExpansion* companion) { m_companion = companion; }
    // The engine object the script object stands for (a stream unit for a unit's object), which its
    // natives work on; null when none. The holder sets it when it makes the object and clears it before
    // it lets the object go.
    void SetNativeLink(void* link) { m_nativeLink = link; }
    void* GetNativeLink() const { return m_nativeLink; }
    bool IsPendingDestruction() const { return m_pendingDestruction != 0; }
    bool IsRestarting() const { return m_restart != 0; }
    bool AreThreadsUpdating() const { return m_threadsUpdating != 0; }

    // The object whose member data is being initialised (object defaults that create objects see it).
    static ScriptObject* GetCurrent();

private:
    struct ThreadNode {
        ThreadNode* next;
        ScriptSequence* sequence;
    };

    void EnterState();
    void ReleaseThreadList(ThreadNode* list);

    ScriptType* m_type = nullptr;
    uint8_t* m_data = nullptr;
    ThreadNode* m_threads = nullptr;
    ScriptExpansion* m_companion = nullptr;
    void* m_nativeLink = nullptr;
    uint8_t m_threadsUpdating = 0;
    uint8_t m_pendingDestruction = 0;
    uint8_t m_restart = 0;
};

} // namespace qel
