// The object list: the names of the game's data objects by 1-based object id, read from the text file
// "<data folder>\objectlist.txt" at start-up, and the table of the objects whose data file was requested.
// The zone list ("<data folder>\zonelist.ids") has the same grammar and gives object-zone names and ids.
//
// Both files: a first line "%d,%d" (a number not used, then the count of entry lines), then lines
// "<id>,<name>" ending in CR LF (any run of CR and LF ends a line). Lines without a positive id or a name
// are skipped; a later line of the same id replaces the name. A missing file gives an empty list (every
// name answers id 0), which is no error here: the callers decide what an absent object means.
//
// Main thread only. An object is loaded through the resolve system from "<data root><name>.drm"; the
// caller checks that the file exists when a missing file must not reach the archive's fatal path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qel {

struct ObjectRecord;
struct ResolveEntry;

// Parses an id list's text into names by id (index = id - 1; empty for ids without a line).
void ParseIdNameList(const char* text, size_t size, std::vector<std::string>* names);

class ObjectList {
public:
    // Reads the list from the top file system; false (and an empty list) when the file is missing.
    static bool Load(const char* path);
    // The list from text (tests and tools); the object table's names follow it.
    static void SetFromText(const char* text, size_t size);
    static uint32_t GetCount();
    // The name of an id, null for 0 or an id without a name.
    static const char* GetName(uint32_t id);
    // The 1-based id of a name (letter case ignored), 0 when absent.
    static uint32_t FindIDByName(const char* name);
    // Requests the object's data file; false for an id without a name. A second request of a requested
    // object changes nothing.
    static bool RequestLoad(uint32_t id);
    // The loaded object (its record with resolved data), else null.
    static ObjectRecord* GetLoaded(uint32_t id);
    // Drops the object's request (and with it the loaded data once nothing else holds them).
    static void Release(uint32_t id);
    // Forgets the table of requested objects (start-up; the requests themselves are not released).
    static void ClearLoaded();
    // Forgets the names and the table (tests).
    static void Reset();
    // The data file path of an object name: "<data root><name>.drm".
    static std::string DataPath(const char* name);
};

class ObjectZoneList {
public:
    static bool Load(const char* path);
    static void SetFromText(const char* text, size_t size);
    static uint32_t GetCount();
    // The zone's name (a level or object name), null for 0 or an unknown id.
    static const char* GetZoneName(uint32_t id);
    // The id of a zone name (letter case ignored), 0 when unknown.
    static uint32_t FindZoneIDByName(const char* name);
    // Requests the object zone's file "<data root><name>.drm" with the flag and kind of the request; false
    // (nothing requested) for an unknown id or a zone whose file the file system does not have.
    static bool RequestZone(uint32_t id, bool flag, int32_t kind);
    // Whether a request of the zone is held.
    static bool IsRequested(uint32_t id);
    static void Reset();
};

} // namespace qel
