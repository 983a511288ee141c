// The zone list: the names of the object zones by 1-based zone id, read from "<data folder>\zonelist.ids".
//
// Text: a header line "%d,%d" (a number not used, then the count of zone lines), then that many zone
// lines "<id>,<name>[,<ignored>]". Lines end in CR, CR LF or LF (any run of CR and LF characters separates
// lines). A name runs to the next comma, CR or LF. Ids need not be in order and may leave gaps; the zone
// count is the highest id and ids without a line have the name "". Lines after the header's count are not
// read. Names are exact (case matters); the same name twice answers its lowest id.
//
// Refused, with a message in *error and the list left empty: a header that is not "%d,%d" or gives a
// negative count, a header count above the zone lines present, a zone line without a comma after its id,
// and an id below 1 or beyond the 24 bits a section id carries. Nothing is allocated by a count read from
// the file: storage grows with the lines actually present.
//
// Not thread-safe; the zone manager reads it on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qel {

// The zone-name hash: h = h XOR ((h << 5) + (h >> 2) + c) for each byte c taken as signed, from 0.
uint64_t HashZoneName(const char* name);

class ZoneNameList {
public:
    static constexpr uint32_t MaxZoneId = 0xFFFFFF;

    // Replaces the list with the text's; false (list empty, *error set) when the text is refused.
    bool Parse(const char* text, size_t size, std::string* error);
    void Clear();

    uint32_t GetZoneCount() const { return m_zoneCount; }
    // Number of zone lines read.
    uint32_t GetLineCount() const { return uint32_t(m_byId.size()); }
    // The id of a name, 0 when not listed (and for null or "").
    uint32_t FindID(const char* name) const;
    // Null for id 0; "" for an id no line names.
    const char* GetName(uint32_t id) const;

private:
    struct IdName {
        uint32_t id;
        uint32_t offset;
    };
    uint32_t m_zoneCount = 0;
    std::string m_names;
    // Sorted by id.
    std::vector<IdName> m_byId;
    std::unordered_multimap<uint64_t, uint32_t> m_byHash;
};

} // namespace qel
