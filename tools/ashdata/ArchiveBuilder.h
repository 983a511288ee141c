// Builds ravor archive sets with the engine's own format definitions: files are added by archive path,
// spec mask and bytes; Write lays them out over the requested number of parts (header and table first in
// part 0), sorts the entries by path hash and mask and writes "<set>.ravor" plus the further parts, and a
// "<set>.manifest.txt" that maps hashes back to paths for listings (ReadManifest reads it back; a set
// without one, or a damaged line, just leaves those hashes without a path).
//
// Refused (false with a message): two different paths with one hash, one path added twice with one mask,
// a root name too long, files or parts beyond 4 GiB, a set name too short for the part rule. Not
// thread-safe; one builder per set.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ashdata {

class ArchiveBuilder {
public:
    struct File {
        std::string path;
        uint64_t specMask;
        std::string bytes;
    };

    void SetRootName(const std::string& rootName) { m_rootName = rootName; }
    void SetPartCount(uint32_t parts) { m_partCount = parts; }
    void SetNumbers(uint32_t dlcNumber, uint32_t specNumber) {
        m_dlcNumber = dlcNumber;
        m_specNumber = specNumber;
    }

    bool AddFile(const std::string& path, std::string bytes, uint64_t specMask, std::string* error);
    // Every regular file under the folder, stored under its relative path with backslashes.
    bool AddFolder(const std::string& folder, uint64_t specMask, std::string* error);

    // setPath is "<folder>/<set name>", for example "out/bigfile.000".
    bool Write(const std::string& setPath, std::string* error) const;

    const std::vector<File>& GetFiles() const { return m_files; }
    // Forgets the files added so far (the settings stay).
    void ClearFiles() { m_files.clear(); }

    // "<set path>.manifest.txt".
    static std::string ManifestPath(const std::string& setPath);
    // The paths of a set's manifest by path hash (empty when the set has none).
    static std::map<uint64_t, std::string> ReadManifest(const std::string& setPath);
    // The name of part i of a set path (the folder kept, the part rule applied to the set name).
    static std::string PartPath(const std::string& setPath, uint32_t part);

private:
    std::vector<File> m_files;
    std::string m_rootName;
    uint32_t m_partCount = 1;
    uint32_t m_dlcNumber = 0;
    uint32_t m_specNumber = 0;
};

} // namespace ashdata
