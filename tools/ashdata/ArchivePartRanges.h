// Where the entries of an archive set lie in its part files on disk, and whether each lies wholly inside
// its part: the bytes a reader of the entry gets. The part files are named from the set path by the
// engine's part rule ("<set>.ravor", then "<set without its last three characters>001.ravor" ...) and
// measured once, when the ranges are made; a part file that is missing or shorter than its entries say
// leaves those entries outside.
//
// Read-only after construction; any thread.
#pragma once

#include "engine/files/RavorFormat.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ashdata {

class ArchivePartRanges {
public:
    struct Place {
        uint32_t part = 0;
        uint32_t offset = 0;
        uint32_t size = 0;
        // The part file's native path; empty when the set has no part of that index.
        std::string partFile;
        bool inside = false;
    };

    // setPath is "<folder>/<set name>" as the archive was opened; partCount the header's count.
    ArchivePartRanges(const std::string& setPath, uint32_t partCount);

    Place Locate(const qel::RavorEntry& entry) const;
    // Why an entry is outside its part, in words ("bytes 100 to 300 lie past the end of part
    // x/bigfile.000.ravor (200 bytes)"); empty for an entry inside.
    std::string Problem(const qel::RavorEntry& entry) const;

private:
    std::vector<std::string> m_files;
    std::vector<uint64_t> m_sizes;
    std::vector<bool> m_present;
};

} // namespace ashdata
