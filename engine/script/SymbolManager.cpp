#include "engine/script/SymbolManager.h"

#include "engine/core/LogChannel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

namespace qel {
namespace {

// The one text every placeholder points at; placeholders are told apart by this address, not by the text.
const char kSymbolPlaceholderText[] = "";

SymbolManager* g_symbolManager = nullptr;

// Drops the process-wide table's reference at exit, but only when nothing but the empty name is left in its
// chains: names still in use may be read by code that runs later during exit.
struct SymbolManagerExitRelease {
    ~SymbolManagerExitRelease() {
        if (g_symbolManager != nullptr && g_symbolManager->HoldsOnlyEmptyName()) {
            SymbolManager* manager = g_symbolManager;
            g_symbolManager = nullptr;
            manager->Release();
        }
    }
};
SymbolManagerExitRelease g_symbolManagerExitRelease;

char* CopySymbolText(const char* text) {
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

SymbolManager::SymbolManager() {
    std::fill(std::begin(m_buckets), std::end(m_buckets), End);
    m_entries = static_cast<Entry*>(std::malloc(sizeof(Entry) * InitialCapacity));
    if (m_entries == nullptr) {
        throw std::bad_alloc();
    }
    m_capacity = InitialCapacity;
    // Entry 0, the empty name, sits in its chain like any other name.
    const uint32_t bucket = HashName("");
    m_entries[0] = Entry{"", 0, m_buckets[bucket], 0};
    m_buckets[bucket] = 0;
    m_count = 1;
}

SymbolManager::~SymbolManager() {
    for (uint32_t i = 0; i < m_count; ++i) {
        ReleaseName(m_entries[i]);
    }
    std::free(m_entries);
}

SymbolManager& SymbolManager::Get() {
    if (g_symbolManager == nullptr) {
        g_symbolManager = new SymbolManager();
        g_symbolManager->AddRef();
    }
    return *g_symbolManager;
}

SymbolManager* SymbolManager::Exchange(SymbolManager* replacement) {
    SymbolManager* previous = g_symbolManager;
    if (replacement != nullptr) {
        replacement->AddRef();
    }
    g_symbolManager = replacement;
    return previous;
}

uint32_t SymbolManager::HashName(const char* name) {
    // Word by word, little-endian; the word holding the terminating NUL adds the bytes before it (if any).
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    uint32_t h = 0;
    for (;;) {
        uint32_t word = 0;
        uint32_t bytes = 0;
        while (bytes < 4 && p[bytes] != 0) {
            word |= uint32_t(p[bytes]) << (8 * bytes);
            ++bytes;
        }
        if (bytes < 4) {
            return bytes == 0 ? h : (h * 64u + word) % BucketCount;
        }
        h = (word + h * 64u) % BucketCount;
        p += 4;
    }
}

uint16_t SymbolManager::Find(const char* name, uint32_t bucket) const {
    for (uint16_t i = m_buckets[bucket]; i != End; i = m_entries[i].next) {
        if (std::strcmp(m_entries[i].name, name) == 0) {
            return i;
        }
    }
    return End;
}

bool SymbolManager::Grow() {
    if (m_capacity >= MaxEntries) {
        ReportFatalError("Symbol Overflow!");
        return false;
    }
    const uint32_t capacity = std::min(m_capacity + CapacityStep, MaxEntries);
    auto* entries = static_cast<Entry*>(std::realloc(m_entries, sizeof(Entry) * capacity));
    if (entries == nullptr) {
        throw std::bad_alloc();
    }
    m_entries = entries;
    m_capacity = capacity;
    return true;
}

uint16_t SymbolManager::Append() {
    if (m_count == m_capacity && !Grow()) {
        return End;
    }
    const auto index = uint16_t(m_count++);
    m_entries[index] = Entry{nullptr, index, End, 0};
    m_highestIndex = std::max<uint32_t>(m_highestIndex, index);
    return index;
}

void SymbolManager::ReleaseName(Entry& entry) {
    if (entry.ownsName != 0) {
        delete[] entry.name;
    }
    entry.name = nullptr;
    entry.ownsName = 0;
}

void SymbolManager::SetName(Entry& entry, const char* name, bool copy) {
    ReleaseName(entry);
    entry.name = copy ? CopySymbolText(name) : name;
    entry.ownsName = copy ? 1 : 0;
}

uint16_t SymbolManager::Add(const char* name, uint32_t bucket, bool copy) {
    uint16_t index = m_freeHead;
    if (index != End) {
        m_freeHead = m_entries[index].next;
    } else {
        index = Append();
        if (index == End) {
            return End;
        }
    }
    Entry& entry = m_entries[index];
    SetName(entry, name, copy);
    entry.canonical = index;
    entry.next = m_buckets[bucket];
    m_buckets[bucket] = index;
    m_highestIndex = std::max<uint32_t>(m_highestIndex, index);
    return index;
}

uint16_t SymbolManager::FindOrAdd(const char* name, bool copy) {
    if (name == nullptr || *name == '\0') {
        return 0;
    }
    const uint32_t bucket = HashName(name);
    const uint16_t found = Find(name, bucket);
    if (found != End) {
        Entry& entry = m_entries[found];
        if (!copy && entry.ownsName != 0) {
            // A static text replaces the heap copy.
            SetName(entry, name, false);
        }
        return entry.canonical;
    }
    const uint16_t added = Add(name, bucket, copy);
    return added == End ? End : m_entries[added].canonical;
}

void SymbolManager::MakePlaceholder(uint16_t index) {
    Entry& entry = m_entries[index];
    ReleaseName(entry);
    entry = Entry{kSymbolPlaceholderText, index, End, 0};
}

void SymbolManager::PushFree(uint16_t index) {
    // Only placeholders and entries already free are pushed: neither holds a copy of a text.
    Entry& entry = m_entries[index];
    entry = Entry{nullptr, index, m_freeHead, 0};
    m_freeHead = index;
}

bool SymbolManager::RemoveFree(uint16_t index) {
    for (uint16_t* link = &m_freeHead; *link != End; link = &m_entries[*link].next) {
        if (*link == index) {
            *link = m_entries[index].next;
            m_entries[index].next = End;
            return true;
        }
    }
    return false;
}

bool SymbolManager::ExtendWithPlaceholders(uint32_t index) {
    while (m_count <= index) {
        const uint16_t added = Append();
        if (added == End) {
            return false;
        }
        MakePlaceholder(added);
    }
    return true;
}

bool SymbolManager::IsPlaceholder(uint16_t index) const {
    return index < m_count && m_entries[index].name == kSymbolPlaceholderText && m_entries[index].next == End;
}

const char* SymbolManager::GetName(uint16_t index) const {
    if (index >= m_count || m_entries[index].name == nullptr) {
        return "";
    }
    return m_entries[index].name;
}

uint16_t SymbolManager::GetCanonical(uint16_t index) const {
    return index < m_count ? m_entries[index].canonical : index;
}

bool SymbolManager::AreEquivalent(uint16_t a, uint16_t b) const {
    return a == b || GetCanonical(a) == GetCanonical(b);
}

bool SymbolManager::HoldsOnlyEmptyName() const {
    for (uint16_t head : m_buckets) {
        for (uint16_t i = head; i != End; i = m_entries[i].next) {
            if (i != 0) {
                return false;
            }
        }
    }
    return true;
}

void SymbolManager::LoadStaticSymbols(const char* const* names, uint32_t count) {
    Get().LoadStaticTable(names, count);
}

void SymbolManager::LoadStaticTable(const char* const* names, uint32_t count) {
    if (count >= MaxEntries) {
        // The highest index a symbol can have is 65533; a longer table cannot be placed.
        ReportFatalError("Static symbol table of %u ids does not fit in the symbol table (at most %u ids)\n", count,
                         MaxEntries - 1);
        return;
    }
    if (count > 0 && names == nullptr) {
        ReportFatalError("Static symbol table of %u ids has no names\n", count);
        return;
    }
    m_staticCount = std::max(m_staticCount, count);

    for (uint32_t id = 1; id <= count; ++id) {
        const char* name = names[id - 1] != nullptr ? names[id - 1] : "";
        const auto index = uint16_t(id);
        bool wasPlaceholder = false;
        if (IsPlaceholder(index)) {
            PushFree(index);
            wasPlaceholder = true;
        }
        const uint16_t c = FindOrAdd(name, true);
        if (c == End) {
            return;  // "Symbol Overflow!" already reported
        }
        if (c == 0) {
            // The table names the empty text at this id: the index stays reserved as a placeholder.
            if (index < m_count && m_entries[index].name != nullptr && !IsPlaceholder(index)) {
                // A live name already sits here; turning it into a placeholder would cut its hash chain.
                ReportFatalError("Symbol mismatch original %s vs. new %s at index %d.  Did you build DLC with the "
                                 "wrong symbold.ids file?\n",
                                 m_entries[index].name, name, int(id));
                return;
            }
            if (index < m_count) {
                RemoveFree(index);
                MakePlaceholder(index);
            } else if (!ExtendWithPlaceholders(index)) {
                return;
            }
            continue;
        }
        if (c == index) {
            continue;
        }
        if (c <= m_staticCount) {
            ReportFatalError("Symbol %s found at multiple static indexes!  %d and %d.  Did you build DLC with the "
                             "wrong symbold.ids file?\n",
                             name, int(id), int(c));
            return;
        }
        if (!wasPlaceholder) {
            ReportFatalError("Symbol mismatch original %s vs. new %s at index %d.  Did you build DLC with the wrong "
                             "symbold.ids file?\n",
                             GetName(index), name, int(id));
            return;
        }
        // The name already has a dynamic index: that entry now answers to id, and id gets the name again, ahead
        // of it in the chain, so lookups by text give id from now on.
        m_entries[c].canonical = index;
        RemoveFree(index);
        PushFree(index);
        Add(name, HashName(name), true);
    }

    if (m_reserved == 0) {
        // Indexes for the static names of content tables loaded later.
        const uint32_t end = count + ContentReserve >= MaxEntries ? MaxEntries - 1 : count + ContentReserve;
        for (uint32_t id = count + 1; id < end; ++id) {
            const auto index = uint16_t(id);
            if (index >= m_count) {
                if (!ExtendWithPlaceholders(index)) {
                    return;
                }
            } else if (m_entries[index].name == nullptr) {
                RemoveFree(index);
                MakePlaceholder(index);
            }
            // A live name made before the first table keeps its entry.
        }
        m_reservedEnd = uint16_t(end);
        m_reserved = 1;
    }
}

} // namespace qel
