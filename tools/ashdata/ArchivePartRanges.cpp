#include "tools/ashdata/ArchivePartRanges.h"

#include <sys/stat.h>

namespace ashdata {

ArchivePartRanges::ArchivePartRanges(const std::string& setPath, uint32_t partCount) {
    for (uint32_t part = 0; part < partCount; ++part) {
        const std::string file =
            part == 0 ? qel::RavorPartZeroName(setPath.c_str()) : qel::RavorPartName(setPath.c_str(), part);
        struct stat info;
        const bool present = stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        m_files.push_back(file);
        m_sizes.push_back(present ? uint64_t(info.st_size) : 0);
        m_present.push_back(present);
    }
}

ArchivePartRanges::Place ArchivePartRanges::Locate(const qel::RavorEntry& entry) const {
    Place place;
    place.part = qel::RavorLocationPart(entry.location);
    place.offset = qel::RavorLocationOffset(entry.location);
    place.size = entry.size;
    if (place.part < m_files.size()) {
        place.partFile = m_files[place.part];
        place.inside = m_present[place.part] && uint64_t(place.offset) + place.size <= m_sizes[place.part];
    }
    return place;
}

std::string ArchivePartRanges::Problem(const qel::RavorEntry& entry) const {
    const Place place = Locate(entry);
    if (place.inside) {
        return {};
    }
    if (place.partFile.empty()) {
        return "it lies in part " + std::to_string(place.part) + ", but the set has " +
               std::to_string(m_files.size()) + (m_files.size() == 1 ? " part" : " parts");
    }
    if (!m_present[place.part]) {
        return "its part " + place.partFile + " is missing";
    }
    return "bytes " + std::to_string(place.offset) + " to " +
           std::to_string(uint64_t(place.offset) + place.size) + " lie past the end of part " +
           place.partFile + " (" + std::to_string(m_sizes[place.part]) + " bytes)";
}

} // namespace ashdata
