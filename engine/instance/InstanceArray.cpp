#include "engine/instance/InstanceArray.h"

#include "engine/core/math/Random.h"
#include "engine/instance/InstanceListener.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr const char kInstanceArrayEmptyName[] = "-Empty-\n";

inline void InstanceArrayPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

InstanceArray::InstanceArray() {
    for (Slot& slot : m_slots) {
        slot.handle.store(0, std::memory_order_relaxed);
    }
    FillFreeSet();
    std::strcpy(m_name, kInstanceArrayEmptyName);
    // Room for every slot's unique ID from the start.
    m_uniqueIDs.Reserve(Capacity);
}

InstanceArray::~InstanceArray() {
    Clear();
    m_uniqueIDs.Clear();
    m_birthListeners.Clear();
    m_removalListeners.Clear();
}

InstanceArray& InstanceArray::Get() {
    static InstanceArray table;
    return table;
}

void InstanceArray::FillFreeSet() {
    std::memset(m_freeDetail, 0xFF, sizeof(m_freeDetail));
    std::memset(m_freeSummary, 0xFF, sizeof(m_freeSummary));
    // Slots 20000 and up, and detail words 313 and up, do not exist.
    m_freeDetail[DetailWords - 1] = 0xFFFFFFFF00000000ull;
    m_freeSummary[SummaryWords - 1] = 0xFFFFFFFFFFFFFF80ull;
    std::memset(m_usedDetail, 0, sizeof(m_usedDetail));
    std::memset(m_usedSummary, 0, sizeof(m_usedSummary));
}

void InstanceArray::Setup(const char* name) {
    Clear();
    FillFreeSet();
    // A random serial start, high nibble 0xD, so serials never start at 0.
    m_serial = (qel::Random() & 0x0FFFFFFFu) | 0xD0000000u;
    m_count = 0;
    m_highWater = 0;
    std::strncpy(m_name, name != nullptr ? name : "", sizeof(m_name) - 1);
    m_name[sizeof(m_name) - 1] = '\0';
}

int32_t InstanceArray::LowestSet(const uint64_t* summary, const uint64_t* detail, uint32_t from) {
    if (from >= Capacity) {
        return -1;
    }
    // The rest of the word that holds `from`, then the next non-empty word the summary names.
    uint32_t word = from / 64;
    const uint64_t rest = detail[word] & (~0ull >> (from % 64));
    if (rest != 0) {
        return int32_t(word * 64 + uint32_t(__builtin_clzll(rest)));
    }
    ++word;
    for (uint32_t s = word / 64; s < SummaryWords; ++s) {
        uint64_t bits = summary[s];
        if (s == word / 64) {
            bits &= ~0ull >> (word % 64);
        }
        if (bits == 0) {
            continue;
        }
        const uint32_t found = s * 64 + uint32_t(__builtin_clzll(bits));
        if (found >= DetailWords || detail[found] == 0) {
            return -1; // the summary never marks an empty or missing word
        }
        return int32_t(found * 64 + uint32_t(__builtin_clzll(detail[found])));
    }
    return -1;
}

void InstanceArray::SetBit(uint64_t* summary, uint64_t* detail, uint32_t slot) {
    const uint32_t word = slot / 64;
    detail[word] |= 1ull << (63 - slot % 64);
    summary[word / 64] |= 1ull << (63 - word % 64);
}

void InstanceArray::ClearBit(uint64_t* summary, uint64_t* detail, uint32_t slot) {
    const uint32_t word = slot / 64;
    detail[word] &= ~(1ull << (63 - slot % 64));
    if (detail[word] == 0) {
        summary[word / 64] &= ~(1ull << (63 - word % 64));
    }
}

Instance* InstanceArray::Alloc() {
    uint32_t expected = 0;
    while (!m_allocLock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        InstanceArrayPause();
    }
    const int32_t found = m_count < Capacity ? LowestSet(m_freeSummary, m_freeDetail) : -1;
    if (found < 0) {
        m_allocLock.store(0, std::memory_order_release);
        return nullptr;
    }
    const auto slot = uint32_t(found);
    ClearBit(m_freeSummary, m_freeDetail, slot);
    const uint32_t serial = m_serial;
    m_serial = m_serial + 1 == 0 ? 1 : m_serial + 1;
    ++m_count;
    if (m_count > m_highWater) {
        m_highWater = m_count;
    }
    const uint64_t handle = (uint64_t(serial) << 32) | slot;
    m_slots[slot].handle.store(handle, std::memory_order_release);
    m_allocLock.store(0, std::memory_order_release);

    std::memset(m_slots[slot].record, 0, sizeof(m_slots[slot].record));
    auto* instance = new (m_slots[slot].record) Instance();
    instance->m_handle = handle;
    SetBit(m_usedSummary, m_usedDetail, slot);
    return instance;
}

uint32_t InstanceArray::SlotOf(const Instance* instance) const {
    const auto* bytes = reinterpret_cast<const unsigned char*>(instance);
    const auto* first = reinterpret_cast<const unsigned char*>(&m_slots[0]);
    const auto offset = size_t(bytes - first);
    if (bytes < first || offset / sizeof(Slot) >= Capacity || offset % sizeof(Slot) != 0) {
        return Capacity;
    }
    return uint32_t(offset / sizeof(Slot));
}

void InstanceArray::Free(Instance* instance) {
    const uint32_t slot = instance != nullptr ? SlotOf(instance) : Capacity;
    if (slot >= Capacity || m_slots[slot].handle.load(std::memory_order_acquire) == 0) {
        return; // not a record of this table, or already free
    }
    instance->ClearUniqueID();
    instance->~Instance();
    m_slots[slot].handle.store(0, std::memory_order_release);
    ClearBit(m_usedSummary, m_usedDetail, slot);
    uint32_t expected = 0;
    while (!m_allocLock.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        expected = 0;
        InstanceArrayPause();
    }
    SetBit(m_freeSummary, m_freeDetail, slot);
    --m_count;
    m_allocLock.store(0, std::memory_order_release);
}

void InstanceArray::Clear() {
    for (int32_t slot = LowestSet(m_usedSummary, m_usedDetail); slot >= 0;
         slot = LowestSet(m_usedSummary, m_usedDetail)) {
        Free(reinterpret_cast<Instance*>(m_slots[slot].record));
    }
    m_count = 0;
    m_highWater = 0;
    std::strcpy(m_name, kInstanceArrayEmptyName);
}

Instance* InstanceArray::FromHandle(uint64_t handle) const {
    const auto slot = uint32_t(handle);
    if (handle == 0 || slot >= Capacity || m_slots[slot].handle.load(std::memory_order_acquire) != handle) {
        return nullptr;
    }
    return reinterpret_cast<Instance*>(const_cast<unsigned char*>(m_slots[slot].record));
}

uint64_t InstanceArray::GetSlotHandle(uint32_t slot) const {
    return slot < Capacity ? m_slots[slot].handle.load(std::memory_order_acquire) : 0;
}

Instance* InstanceArray::First() const {
    const int32_t slot = LowestSet(m_usedSummary, m_usedDetail);
    return slot >= 0 ? reinterpret_cast<Instance*>(const_cast<unsigned char*>(m_slots[slot].record))
                     : nullptr;
}

Instance* InstanceArray::Next(const Instance* instance) const {
    const uint32_t from = instance != nullptr ? SlotOf(instance) : Capacity;
    const int32_t slot = from < Capacity ? LowestSet(m_usedSummary, m_usedDetail, from + 1) : -1;
    return slot >= 0 ? reinterpret_cast<Instance*>(const_cast<unsigned char*>(m_slots[slot].record))
                     : nullptr;
}

void InstanceArray::AddBirthListener(uint64_t uniqueID, InstanceListener* listener) {
    if (ListenerList* list = m_birthListeners.FindOrAdd(uniqueID)) {
        list->PushBack(listener);
    }
}

void InstanceArray::AddRemovalListener(uint64_t uniqueID, InstanceListener* listener) {
    if (ListenerList* list = m_removalListeners.FindOrAdd(uniqueID)) {
        list->PushBack(listener);
    }
}

namespace {

void InstanceArrayDropListener(qel::HashMap64<qel::Array<InstanceListener*>>& table, uint64_t uniqueID,
                               InstanceListener* listener) {
    auto it = table.Find(uniqueID);
    if (it.IsEnd()) {
        return;
    }
    qel::Array<InstanceListener*>& list = it->value;
    for (uint32_t i = 0; i < list.GetCount();) {
        if (list[i] == listener) {
            list[i] = list[list.GetCount() - 1];
            list.Resize(list.GetCount() - 1);
        } else {
            ++i;
        }
    }
    if (list.IsEmpty()) {
        table.Erase(it);
    }
}

} // namespace

void InstanceArray::RemoveBirthListener(uint64_t uniqueID, InstanceListener* listener) {
    InstanceArrayDropListener(m_birthListeners, uniqueID, listener);
}

void InstanceArray::RemoveRemovalListener(uint64_t uniqueID, InstanceListener* listener) {
    InstanceArrayDropListener(m_removalListeners, uniqueID, listener);
}

void InstanceArray::NotifyBirthListeners(uint64_t uniqueID, Instance* instance) {
    auto it = m_birthListeners.Find(uniqueID);
    if (it.IsEnd()) {
        return;
    }
    ListenerList& list = it->value;
    for (uint32_t i = 0; i < list.GetCount();) {
        if (list[i]->OnInstance(uniqueID, instance)) {
            list[i] = list[list.GetCount() - 1];
            list.Resize(list.GetCount() - 1);
        } else {
            ++i;
        }
    }
    if (list.GetCount() == 0) {
        m_birthListeners.Erase(it);
    }
}

void InstanceArray::NotifyRemovalListeners(uint64_t uniqueID, Instance* instance) {
    auto it = m_removalListeners.Find(uniqueID);
    if (it.IsEnd()) {
        return;
    }
    // Taken out of the table first, so a listener that registers again for the ID starts a new list.
    ListenerList list = std::move(it->value);
    m_removalListeners.Erase(it);
    for (uint32_t i = 0; i < list.GetCount(); ++i) {
        list[i]->OnInstance(uniqueID, instance);
    }
}
