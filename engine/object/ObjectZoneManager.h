// The object-zone manager's side of a finished zone file: when a resource completes, each zone section it
// loaded is reported here; the zone's shared data are marked loaded, the load is counted and the callbacks
// waiting for that zone are served once.
//
// Main thread only. A zone id that is not (yet) in the zone table is only counted.
#pragma once

#include <cstdint>

namespace qel {

class IObjectZoneLoadCallback {
public:
    virtual ~IObjectZoneLoadCallback() = default;
    virtual void OnObjectZoneLoaded(uint32_t zoneId) = 0;
};

class ObjectZoneManager {
public:
    static void OnZoneLoaded(uint32_t zoneId, uint32_t value);
    // Waits for the next load of the zone (served once, then dropped).
    static void AddCallback(uint32_t zoneId, IObjectZoneLoadCallback* callback);
    static void RemoveCallback(uint32_t zoneId, IObjectZoneLoadCallback* callback);
    // Loads counted for the zone since start-up (or the last Reset).
    static uint32_t GetLoadCount(uint32_t zoneId);
    static bool IsLoaded(uint32_t zoneId);
    static void Reset();
};

// Connects the resolve system's object and zone sections, and the completion of zone files, to the object
// subsystem (start-up).
void InstallObjectResolveHooks();

} // namespace qel
