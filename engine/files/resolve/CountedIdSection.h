// The id-map bookkeeping shared by section classes whose objects are entries reference counted by id: the
// map from id to entry, the lookups answered straight from the entry (size, count, handle) and the counting
// steps of creation and release. The derived class makes and destroys what an entry owns.
//
// Entry must have `uint32_t count` and `uint32_t size`. Same threads as the derived class (main thread only
// for the classes here); no locks.
#pragma once

#include "engine/core/container/HashMap.h"
#include "engine/files/resolve/ResolveSection.h"

namespace qel {

template <typename Entry> class CountedIdSection : public ResolveSection {
public:
    uint32_t GetSize(int32_t id) override {
        Entry* entry = FindEntry(id);
        return entry != nullptr ? entry->size : 0;
    }
    uint32_t GetRefCount(int32_t id) override { return GetRefCountIfPresent(id); }
    uint32_t GetRefCountIfPresent(int32_t id) override {
        Entry* entry = FindEntry(id);
        return entry != nullptr ? entry->count : 0;
    }
    int32_t FindId(int32_t id) override { return FindEntry(id) != nullptr ? id : -1; }
    bool TryAddRef(int32_t id) override {
        Entry* entry = FindEntry(id);
        if (entry == nullptr || entry->count == 0) {
            return false;
        }
        ++entry->count;
        return true;
    }

protected:
    Entry* FindEntry(int32_t id) const {
        auto it = m_entries.Find(uint32_t(id));
        return it.IsEnd() ? nullptr : &it->value;
    }

    // The first step of Create: an existing id gains one reference (true); otherwise *existed is cleared.
    bool AddRefExisting(int32_t id, bool* existed) {
        Entry* entry = FindEntry(id);
        *existed = entry != nullptr;
        if (entry != nullptr) {
            ++entry->count;
        }
        return *existed;
    }

    // False when the map cannot take the entry; the caller still owns what the entry points at.
    bool InsertEntry(int32_t id, const Entry& entry) {
        return !m_entries.Insert(uint32_t(id), entry).IsEnd();
    }

    // Drops one reference; at zero hands the entry to `destroy` and removes it from the map.
    template <typename Destroy> void ReleaseEntry(int32_t id, Destroy&& destroy) {
        auto it = m_entries.Find(uint32_t(id));
        if (it.IsEnd() || --it->value.count != 0) {
            return;
        }
        destroy(it->value);
        m_entries.Erase(it);
    }

private:
    HashMap<uint32_t, Entry> m_entries;
};

} // namespace qel
