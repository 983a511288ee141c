// qel::NamedValueComponent: the named values of one instance, in component slot 3, and their replication
// to the other machines of a co-op session.
//
// An instance has none until it needs one (its animation, NPC or player code creates it, or the first
// write through an instance-scope reference). Components come from their own pool; the game shell releases
// the pool's spare blocks when it tears the world down.
//
// Replication. Every instance has one master machine, which owns its named values: a change made there is
// queued in the component's data set (OperationList_DS) and sent to the other machines, which overwrite
// their copies. Elsewhere a replicated value may not be written. Two tables, filled by the game from its
// networking information, shape this: the local-only names (never replicated, writable everywhere) and the
// per-name rules (a time interval, or a relative or absolute size of change, below which a change is not
// sent). Without them every name is replicated with no rule. Computed values are never queued.
//
// Threads: the value map has no lock (main thread). The component's lock guards the pending changes and the
// history, and is held for the whole of ReplicateChange and of a transfer.
#pragma once

#include "engine/core/net/NetObject.h"
#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"
#include "engine/object/NamedValue.h"

#include <cstdint>
#include <mutex>

class Instance;

namespace qel {

class NetBitStream;

class NamedValueComponent : public Component, public NetObject, public PooledComponent<NamedValueComponent> {
public:
    // What the game supplies from its networking information and clock. Each entry may be null: no
    // local-only names, no rules, a clock standing at 0.
    struct ReplicationTables {
        // Whether the symbol (as numbered in the networking information) is a local-only name.
        bool (*isLocalOnly)(uint16_t symbol) = nullptr;
        // The symbol's rule {kind, threshold}, when it has one.
        bool (*findRule)(uint16_t symbol, int32_t* kind, float* threshold) = nullptr;
        // The game clock in milliseconds.
        uint32_t (*gameClockMs)() = nullptr;
    };
    static void SetReplicationTables(const ReplicationTables& tables);
    static const ReplicationTables& GetReplicationTables();

    // Rule kinds.
    static constexpr int32_t Rule_Interval = 0; // threshold in seconds
    static constexpr int32_t Rule_Relative = 1; // threshold in percent of the last sent value's magnitude
    static constexpr int32_t Rule_Absolute = 2; // threshold in units of the value

    // The component's only data set: the pending changes (at most one per name) and the replication
    // history, and their transfer.
    //
    // Wire format, per transfer: an 8-bit count, then each operation: a bit set for a symbol of the
    // start-up symbol table followed by its 16-bit index; otherwise a clear bit, then a bit set for a name of
    // the catalogue followed by its 16-bit catalogue index, or a clear bit, the name's length (8 bits) and its
    // characters (8 bits each); then the value record as 192 bits (16 value bytes, the tag, 4 reserved
    // bytes, in memory order). More than 255 pending operations are sent 255 at a time, the rest kept for
    // the next transfer.
    //
    // A receiver applies each operation as it reads it. An operation naming a catalogue index past the
    // catalogue, a start-up symbol beyond this machine's start-up table, or a value kind that cannot be
    // stored (a computed value, an unknown tag) is skipped with a message and the rest applied; a list that
    // ends early applies nothing past the break and the transfer answers false.
    class OperationList_DS : public NetDataSet {
    public:
        static constexpr uint32_t MaxOperationsPerTransfer = 255;
        static constexpr uint32_t MaxNameLength = 255;

        explicit OperationList_DS(NamedValueComponent* owner);
        ~OperationList_DS() override;

        bool Transfer(NetBitStream& stream, uint32_t direction, bool fullState) override;

        // Overwrites the symbol's pending change and marks the set dirty; false when none is pending.
        bool UpdatePending(Symbol symbol, const NamedValue& value);
        // Inserts a pending change and marks the set dirty.
        void AddPending(Symbol symbol, const NamedValue& value);
        // The symbol's rule applied to the change: no rule, or a kind other than 0 to 2, passes.
        bool ShouldSend(Symbol symbol, const NamedValue& value);
        // Passes when at least `seconds` have passed since the last change that passed (the first passes).
        bool CheckInterval(Symbol symbol, float seconds);
        // For integers and floats: passes when the change from the last passed value is at least the
        // threshold (in percent of the last value's magnitude when relative); other kinds pass.
        bool CheckChange(Symbol symbol, const NamedValue& value, bool relative, float threshold);

        uint32_t GetPendingCount() const { return m_pending.GetCount(); }
        const NamedValue* FindPending(Symbol symbol) const { return m_pending.Find(symbol); }
        // Empties the pending changes and the history.
        void Clear();

    private:
        void Write(NetBitStream& stream);
        bool Read(NetBitStream& stream);

        NamedValueComponent* m_component;
        SymbolKeyedMap<NamedValue> m_pending;
        SymbolKeyedMap<uint32_t> m_history;
    };

    NamedValueComponent();
    ~NamedValueComponent() override;

    // The component-type hash of "namedvalue", mixed into the network id.
    uint32_t GetTypeId() const;
    uint32_t GetNetTypeId() const override { return GetTypeId(); }
    const char* GetTypeName() const override { return "NamedValueComponent"; }
    // Unregistered components have no role (2); otherwise the owner instance's network flags say whether
    // this machine is its master (0) or holds a duplicate (1).
    uint8_t GetNetRole() const override;

    // Binds the component to its owner and registers it for replication, once: its network id is derived
    // from the owner's unique ID and the type id. False when already attached or the id is taken.
    bool Attach(Instance* instance);
    bool IsAttached() const { return m_attached; }

    // Null for a handle that is not the live handle of its instance (a handle with serial 0, or one whose
    // slot now holds another instance), so no component is ever attached to another instance. An instance
    // that already has one answers it.
    static NamedValueComponent* Create(uint64_t handle);
    // Create, then Attach with the instance.
    static NamedValueComponent* CreateAndAttach(uint64_t handle);
    // Destroys every component whose owner is no longer live (the instance table was cleared without its
    // instances' destruction): it would otherwise stay registered for replication under its old network id.
    // Answers how many were destroyed.
    static uint32_t DestroyOrphans();
    // The owner's handle (stored beside the component in its pool).
    uint64_t GetOwnerHandle() const { return GetPool().GetOwnerHandle(this); }

    NamedValueMap& GetValues() { return m_values; }
    const NamedValueMap& GetValues() const { return m_values; }
    NamedValue* FindValue(Symbol symbol) const { return m_values.Find(symbol); }

    // Whether this machine may change the symbol's value here: false only in a session, on a machine that is
    // not the master, for a name that is not local-only.
    bool CanWrite(Symbol symbol) const;
    // Queues a change just made to the symbol's value (see the class comment).
    void ReplicateChange(Symbol symbol, const NamedValue& value);

    // Gameplay writes of the component's owner: like a reference's setters (refused writes in a session
    // change nothing; a change is queued for replication).
    void SetVector3(Symbol symbol, float x, float y, float z);
    void SetVector4(Symbol symbol, float x, float y, float z, float w);
    void SetInt(Symbol symbol, int32_t v);
    void SetFloat(Symbol symbol, float v);
    void SetBool(Symbol symbol, bool v);
    // Writes `incoming` into the symbol's value (created as the float 0.0 when missing); outside a session
    // it is stored and nothing queued; in a session a refused write stops after the creation, and a change
    // is stored and, when `replicate` is set, queued.
    void Write(Symbol symbol, const NamedValue& incoming, bool replicate);

    // Removes every value of the symbol from a named-value map; answers how many were removed.
    static uint32_t EraseValue(NamedValueMap& map, Symbol symbol);

    OperationList_DS& GetOperations() { return m_operations; }
    std::mutex& GetLock() const { return m_lock; }

    // Whether a symbol is a local-only name (never replicated).
    static bool IsLocalOnly(Symbol symbol);
    // Resolves the symbols of the catalogue names the engine reads all the time ("team"), once during game
    // initialisation; until then each read resolves its name itself.
    static void ResolveWellKnownSymbols();
    static void ForgetWellKnownSymbols();

private:
    NamedValueMap m_values;
    OperationList_DS m_operations;
    mutable std::mutex m_lock;
    bool m_attached = false;
};

} // namespace qel
