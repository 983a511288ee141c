#include "engine/files/lang/IDMap.h"

#include "engine/core/LogChannel.h"
#include "engine/core/container/HashMap.h"
#include "engine/files/FileSystemChain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr uint32_t IDMapCounterCount = 65535;

IDMap* g_firstIDMap = nullptr;

// Pair (first * 256 + second) to its dictionary position, filled only while a map packs its names.
qel::HashMap32<int32_t>& IDMapPackingTable() {
    static qel::HashMap32<int32_t> table;
    return table;
}

// One entry line: its id and name, and where the next line starts.
struct IDMapLine {
    int32_t id;
    char* name;
    char* nameEnd; // the CR (or the line's end)
    char* next;
};

IDMapLine IDMapReadLine(char* line) {
    IDMapLine result{};
    result.id = atoi(line);
    char* end = line + strcspn(line, "\r\n");
    char* comma = static_cast<char*>(memchr(line, ',', size_t(end - line)));
    result.name = comma != nullptr ? comma + 1 : end;
    result.nameEnd = end;
    result.next = end;
    if (*result.next == '\r') {
        ++result.next;
    }
    if (*result.next == '\n') {
        ++result.next;
    }
    return result;
}

bool IDMapCountsPairs(const char* name) {
    return strncmp(name, "zplacement", 10) != 0 && strncmp(name, "zimf", 4) != 0;
}

} // namespace

IDMap::IDMap(const char* path) {
    Load(path);
    m_next = g_firstIDMap;
    if (m_next != nullptr) {
        m_next->m_previous = this;
    }
    g_firstIDMap = this;
}

IDMap::~IDMap() {
    delete[] m_text;
    if (m_ownsDictionary) {
        delete[] m_dictionary;
    }
    delete[] m_names;
    if (m_previous != nullptr) {
        m_previous->m_next = m_next;
    } else if (g_firstIDMap == this) {
        g_firstIDMap = m_next;
    }
    if (m_next != nullptr) {
        m_next->m_previous = m_previous;
    }
}

IDMap* IDMap::GetFirst() {
    return g_firstIDMap;
}

void IDMap::Load(const char* path) {
    uint64_t size = 0;
    char* file = static_cast<char*>(qel::LoadWholeFile(path, 0, false, &size));
    if (file == nullptr) {
        qel::DebugPrintf("couldn't open %s for IDMap\n", path);
        return;
    }
    int first = 0;
    int count = 0;
    if (sscanf(file, "%d,%d", &first, &count) != 2 || count < 0) {
        count = 0;
    }
    m_entryCount = count;
    qel::DebugPrintf("ID MAP: %s num ids %d\n", path, count);
    char* lines = file + strcspn(file, "\n");
    if (*lines == '\n') {
        ++lines;
    }

    // Pair statistics, and the highest id (the last line's).
    std::vector<uint16_t> counters(IDMapCounterCount, 0);
    char* cursor = lines;
    for (int32_t i = 0; i < count && *cursor != '\0'; ++i) {
        const IDMapLine line = IDMapReadLine(cursor);
        if (IDMapCountsPairs(line.name)) {
            const char* end = line.name + strcspn(line.name, ",\r\n");
            for (const char* p = line.name; p + 1 < end; ++p) {
                const uint32_t pair = uint32_t(uint8_t(p[0])) * 256 + uint8_t(p[1]);
                if (pair < IDMapCounterCount && counters[pair] != 0xFFFF) {
                    ++counters[pair];
                }
            }
        }
        m_highestId = line.id;
        cursor = line.next;
    }
    if (m_highestId < 0) {
        m_highestId = 0;
    }

    // The dictionary: the 160 most frequent pairs (equal counts in pair order).
    std::vector<uint32_t> order(IDMapCounterCount);
    for (uint32_t i = 0; i < IDMapCounterCount; ++i) {
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return counters[a] > counters[b]; });
    m_dictionary = new char[DictionaryPairs * 2 + 1];
    m_ownsDictionary = true;
    qel::HashMap32<int32_t>& packing = IDMapPackingTable();
    packing.Clear();
    for (int32_t k = 0; k < DictionaryPairs; ++k) {
        m_dictionary[2 * k] = char(order[k] >> 8);
        m_dictionary[2 * k + 1] = char(order[k] & 0xFF);
        if (int32_t* position = packing.FindOrAdd(order[k])) {
            *position = k;
        }
    }
    m_dictionary[DictionaryPairs * 2] = '\0';
    qel::DebugPrintf("ID MAP Dictionary: %s\n", m_dictionary);

    m_names = new (std::nothrow) char*[size_t(m_highestId) + 1]();
    if (m_names == nullptr) {
        packing.Clear();
        ::operator delete(file);
        m_highestId = 0;
        return;
    }

    // Pack the names into the file's own block: each name packs to no more bytes than its line holds
    // before it, so writing never overtakes reading.
    char* write = file;
    cursor = lines;
    for (int32_t i = 0; i < count && *cursor != '\0'; ++i) {
        const IDMapLine line = IDMapReadLine(cursor);
        cursor = line.next;
        if (line.id < 0 || line.id > m_highestId) {
            continue;
        }
        char* start = write;
        for (const char* p = line.name; p < line.nameEnd;) {
            auto it = p + 1 < line.nameEnd ? packing.Find(uint32_t(uint8_t(p[0])) * 256 + uint8_t(p[1]))
                                           : packing.End();
            if (!it.IsEnd()) {
                *write++ = char(96 + it->value);
                p += 2;
            } else {
                *write++ = char(uint8_t(*p) - 31);
                p += 1;
            }
        }
        *write++ = '\0';
        m_names[line.id] = start;
        ++m_entries;
    }
    packing.Clear();

    // Keep only the packed bytes.
    const size_t packedSize = size_t(write - file);
    m_text = new char[packedSize + 1];
    memcpy(m_text, file, packedSize);
    m_text[packedSize] = '\0';
    for (int32_t id = 0; id <= m_highestId; ++id) {
        if (m_names[id] != nullptr) {
            m_names[id] = m_text + (m_names[id] - file);
        }
    }
    ::operator delete(file);
}

const uint8_t* IDMap::GetPackedName(int32_t id) const {
    if (id < 0 || id > m_highestId || m_names == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const uint8_t*>(m_names[id]);
}

qel::RefString IDMap::GetName(int32_t id, bool strip) const {
    qel::RefString result;
    if (id > m_highestId) {
        result.Format(64, "UNKNOWN:id=%i", id);
        return result;
    }
    const uint8_t* packed = id > 0 ? GetPackedName(id) : nullptr;
    if (packed == nullptr) {
        return result;
    }
    char name[MaxNameLength + 1];
    int32_t length = 0;
    for (const uint8_t* p = packed; *p != 0 && length < MaxNameLength; ++p) {
        if (*p <= 95) {
            name[length++] = char(*p + 31);
        } else {
            const int32_t pair = *p - 96;
            name[length++] = m_dictionary[2 * pair];
            if (length < MaxNameLength) {
                name[length++] = m_dictionary[2 * pair + 1];
            }
        }
    }
    name[length] = '\0';
    if (strip && strstr(name, "://") == nullptr) {
        if (char* bar = strrchr(name, '|')) {
            *bar = '\0';
            length = int32_t(bar - name);
        }
    }
    result.AssignText(name, length);
    return result;
}
