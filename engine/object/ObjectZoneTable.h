// The object-zone table: one live ObjectZone (with its shared data) per activated zone, filed under the
// zone id read from the zone record. The zone section of the resolve system activates a zone when it
// resolves a zone of kind "object" or "unit" and deactivates it when the section goes. The record stays
// owned by the zone section.
//
// Main thread only. Activating an id that is already filed replaces the old zone; deactivating an absent
// id does nothing.
#pragma once

#include <cstdint>

namespace qel {

class ObjectZone;

// Builds the zone's shared data and ObjectZone and files them under the record's zone id.
void ActivateObjectZone(const uint8_t* zoneRecord);
// Clears the zone's record pointer, destroys the zone and its shared data and erases the id.
void DeactivateObjectZone(uint32_t zoneId);
// The live zone of an id, or null.
ObjectZone* FindObjectZone(uint32_t zoneId);
uint32_t GetObjectZoneCount();

} // namespace qel
