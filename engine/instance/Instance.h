// Instance: one placed or spawned object of the world, living in a slot of the InstanceArray. Code keeps
// 64-bit handles (and unique IDs for what must survive saves and peers) and resolves them each time.
//
// The record holds its unique ID and handle, its two flag words, the object zone that gives it its design
// data, and the message function of its object component. Records are main-thread data; stateFlags is
// changed with atomic operations. Look-ups answer null for 0, out-of-range, stale or unknown values.
#pragma once

#include <atomic>
#include <cstdint>

namespace qel {
class ObjectZone;
} // namespace qel

class Instance {
public:
    // The object component's message function: (instance, message ID, data) -> result.
    using MessageFunction = void* (*)(Instance* instance, uint32_t message, void* data);

    // flags (main thread).
    static constexpr uint32_t IF_REMOVED = 0x1;
    static constexpr uint32_t IF_REMOVING = 0x20000;
    // stateFlags (atomic).
    static constexpr uint32_t ISF_KEEP_FOR_MESSAGES = 0x40000;

    Instance() = default;
    ~Instance() = default;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The instance of a live handle: not 0, slot below 20000 and the slot's current handle equal to it.
    static Instance* FromHandle(uint64_t handle);
    static Instance* ResolveHandle(uint64_t handle) { return FromHandle(handle); }
    // The live instance with this unique ID, or null; found (when given) tells whether the ID is known.
    static Instance* FindByUniqueID(uint64_t uniqueID, bool* found = nullptr);
    // The handle stored for the unique ID (not tested for liveness), or 0.
    static uint64_t FindHandleByUniqueID(uint64_t uniqueID, bool* found = nullptr);

    // Enters the unique ID in the unique-ID table for this instance's handle (birth); 0 is not entered.
    void SetUniqueID(uint64_t uniqueID);
    // Erases the unique ID from the table (destruction) and clears it.
    void ClearUniqueID();

    // Hands the message to the object component's message function. Ignored while the instance is removed
    // unless it keeps taking messages (ISF_KEEP_FOR_MESSAGES), or when its handle no longer resolves.
    void* SendMessage(uint32_t message, void* data);

    // Installs the instance services of the event system: unique IDs, handles, messages, and the object flags
    // of the instance's object zone, read through the given function (qel::ObjectZone::GetObjectFlags in the
    // game; null: no flags).
    static void InstallEventTargetHooks(const uint32_t* (*objectZoneFlags)(const qel::ObjectZone* zone));

    uint64_t GetUniqueID() const { return m_uniqueID; }
    uint64_t GetHandle() const { return m_handle; }
    qel::ObjectZone* GetObjectZone() const { return m_objectZone; }
    void SetObjectZone(qel::ObjectZone* zone) { m_objectZone = zone; }
    void SetMessageFunction(MessageFunction function) { m_messageFunction = function; }

    uint64_t m_uniqueID = 0;
    uint64_t m_handle = 0;
    std::atomic<uint32_t> m_stateFlags{0};
    uint32_t m_flags = 0;

private:
    friend class InstanceArray;

    qel::ObjectZone* m_objectZone = nullptr;
    MessageFunction m_messageFunction = nullptr;
};
