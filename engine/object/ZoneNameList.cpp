#include "engine/object/ZoneNameList.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

bool IsZoneLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// Reads a decimal number (optional sign) at text[at..end); false when there is no digit. Values are
// clamped so that a long run of digits cannot overflow.
bool ReadZoneNumber(const char* text, size_t end, size_t* at, int64_t* value) {
    size_t i = *at;
    bool negative = false;
    if (i < end && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t digits = i;
    int64_t v = 0;
    while (i < end && text[i] >= '0' && text[i] <= '9') {
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(1) << 40);
        ++i;
    }
    if (i == digits) {
        return false;
    }
    *at = i;
    *value = negative ? -v : v;
    return true;
}

} // namespace

uint64_t HashZoneName(const char* name) {
    uint64_t h = 0;
    for (const char* p = name; *p != '\0'; ++p) {
        h ^= (h << 5) + (h >> 2) + uint64_t(int64_t(static_cast<signed char>(*p)));
    }
    return h;
}

void ZoneNameList::Clear() {
    m_zoneCount = 0;
    m_names.clear();
    m_byId.clear();
    m_byHash.clear();
}

bool ZoneNameList::Parse(const char* text, size_t size, std::string* error) {
    Clear();
    // Split into lines: any run of CR and LF ends one.
    std::vector<std::pair<size_t, size_t>> lines;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && !IsZoneLineEnd(text[end])) {
            ++end;
        }
        lines.emplace_back(at, end);
        at = end;
        while (at < size && IsZoneLineEnd(text[at])) {
            ++at;
        }
    }
    auto refuse = [&](const std::string& message) {
        Clear();
        *error = message;
        return false;
    };
    if (lines.empty()) {
        return refuse("the zone list is empty (no \"%d,%d\" header)");
    }
    size_t cursor = lines[0].first;
    const size_t headerEnd = lines[0].second;
    int64_t unused = 0;
    int64_t count = 0;
    if (!ReadZoneNumber(text, headerEnd, &cursor, &unused) || cursor >= headerEnd || text[cursor] != ',' ||
        (++cursor, !ReadZoneNumber(text, headerEnd, &cursor, &count))) {
        return refuse("the zone list's header is not \"<number>,<line count>\"");
    }
    if (count < 0) {
        return refuse("the zone list's header gives a negative line count (" + std::to_string(count) + ")");
    }
    if (uint64_t(count) > lines.size() - 1) {
        return refuse("the zone list's header gives " + std::to_string(count) + " zone lines, the file has " +
                      std::to_string(lines.size() - 1));
    }
    for (size_t n = 1; n <= size_t(count); ++n) {
        const size_t begin = lines[n].first;
        const size_t end = lines[n].second;
        size_t p = begin;
        int64_t id = 0;
        if (!ReadZoneNumber(text, end, &p, &id) || p >= end || text[p] != ',') {
            return refuse("zone list line " + std::to_string(n + 1) + " is not \"<id>,<name>\"");
        }
        if (id < 1 || id > int64_t(MaxZoneId)) {
            return refuse("zone list line " + std::to_string(n + 1) + " has the zone id " +
                          std::to_string(id) + ", outside 1 to " + std::to_string(MaxZoneId));
        }
        ++p;
        size_t nameEnd = p;
        while (nameEnd < end && text[nameEnd] != ',') {
            ++nameEnd;
        }
        m_byId.push_back({uint32_t(id), uint32_t(m_names.size())});
        m_names.append(text + p, nameEnd - p);
        m_names.push_back('\0');
        m_zoneCount = std::max(m_zoneCount, uint32_t(id));
    }
    // A later line of the same id replaces the name: keep the last one of each id.
    std::stable_sort(m_byId.begin(), m_byId.end(),
                     [](const IdName& a, const IdName& b) { return a.id < b.id; });
    std::vector<IdName> unique;
    for (size_t i = 0; i < m_byId.size(); ++i) {
        if (i + 1 < m_byId.size() && m_byId[i + 1].id == m_byId[i].id) {
            continue;
        }
        unique.push_back(m_byId[i]);
    }
    m_byId.swap(unique);
    for (const IdName& entry : m_byId) {
        m_byHash.emplace(HashZoneName(m_names.c_str() + entry.offset), entry.id);
    }
    return true;
}

uint32_t ZoneNameList::FindID(const char* name) const {
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    uint32_t found = 0;
    auto range = m_byHash.equal_range(HashZoneName(name));
    for (auto it = range.first; it != range.second; ++it) {
        if (strcmp(GetName(it->second), name) == 0 && (found == 0 || it->second < found)) {
            found = it->second;
        }
    }
    return found;
}

const char* ZoneNameList::GetName(uint32_t id) const {
    if (id == 0) {
        return nullptr;
    }
    auto it = std::lower_bound(m_byId.begin(), m_byId.end(), id,
                               [](const IdName& entry, uint32_t key) { return entry.id < key; });
    return it != m_byId.end() && it->id == id ? m_names.c_str() + it->offset : "";
}

} // namespace qel
