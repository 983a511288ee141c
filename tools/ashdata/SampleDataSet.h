// Archives of resource files and the built-in sample data set.
//
// WriteResourceArchive adds resource files (and one block with all their section payloads, stored under
// "<root>\sections.bin") to an archive builder, writes the set, then points every file's locators at where
// the payloads landed and writes the set again (the layout does not change: the sizes stay).
//
// The sample data set is what the program runs on without the real game data: "bigfile.000.ravor" (root
// "data") with the sample resources, the localization table "data\local\locals.bin", the id lists
// "data\symbol.ids", "data\objectlist.txt" and "data\zonelist.ids", the global data objects the game's
// initialisation loads (zero-filled object sections), the main-menu unit "data\zyx_main_menu.drm", the
// benchmark level's unit "data\dd_lantern_festival_010_benchmark.drm" (both full units: level data with
// render settings and a default environment, no signals), the prop
// zone "data\sample_prop.drm", and "game.specmasks.toc" with an unrestricted base mask. Later data join it
// here. Not thread-safe.
#pragma once

#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/DrmBuilder.h"

#include <string>
#include <vector>

namespace ashdata {

// The archive path of the payload block of a root.
std::string ResourcePayloadPath(const std::string& rootName);

// payloadPath: the archive path of the payload block (empty: ResourcePayloadPath of the root).
bool WriteResourceArchive(ArchiveBuilder& builder, const std::string& rootName,
                          const std::vector<DrmResource>& resources, const std::string& setPath,
                          std::string* error, const std::string& payloadPath = std::string());

class SampleDataSet {
public:
    static constexpr const char* RootName = "data";

    // The readable description of the sample's resource files.
    static const char* ResourceDescription();
    // The archive paths of the sample's resource files, as the game requests them.
    static std::vector<std::string> ResourcePaths();
    // The global data objects the game's initialisation and first level load ask for by name, in
    // object-list order.
    static std::vector<const char*> GlobalObjectNames();
    // The object zones' names in zone-list order (zone ID = position + 1).
    static std::vector<std::string> ZoneNames();
    // Writes the set into the folder (which must exist).
    static bool Write(const std::string& folder, std::string* error);
};

} // namespace ashdata
