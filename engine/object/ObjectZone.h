// Object zones: the live view of one zone record (the design data of a placeable object, zone type
// "object", or of a stream unit, zone type "unit"). The shared data keep the zone's id, type and a pointer to
// its record, which stays owned by the zone section that carries it; an ObjectZone reads the record through
// them. Records are little-endian with relocated 64-bit pointers (offsets below).
//
// Main thread for creation and destruction (ActivateObjectZone / DeactivateObjectZone); the accessors only
// read and may be called from any thread while the zone is alive. A zone without a record, or whose type is
// not "object", answers the engine's default object data (flags word 0).
#pragma once

#include <cstdint>

namespace qel {

// Offsets in a zone record.
constexpr uint32_t ZoneRecord_Id = 0x00;
constexpr uint32_t ZoneRecord_Name = 0x08;
constexpr uint32_t ZoneRecord_Type = 0x10;
constexpr uint32_t ZoneRecord_TagCount = 0x14;
constexpr uint32_t ZoneRecord_Tags = 0x18;
constexpr uint32_t ZoneRecord_ObjectData = 0x20;
constexpr uint32_t ZoneRecord_TypeDataCount = 0x28;
constexpr uint32_t ZoneRecord_TypeData = 0x30;
// Offset of the object flags word in the object data.
constexpr uint32_t ObjectData_Flags = 0x3C;

class ObjectZoneSharedData {
public:
    // Copies the zone id and type from the record (both 0 without a record).
    explicit ObjectZoneSharedData(const uint8_t* zoneRecord);
    virtual ~ObjectZoneSharedData();

    uint32_t GetZoneId() const { return m_zoneId; }
    uint32_t GetZoneType() const { return m_zoneType; }
    const uint8_t* GetZoneRecord() const { return m_zoneRecord; }
    // Cleared while the zone is being taken down, so that readers fall back to the defaults.
    void ClearZoneRecord() { m_zoneRecord = nullptr; }
    bool IsLoaded() const { return m_loaded; }
    void SetLoaded(bool loaded) { m_loaded = loaded; }

private:
    uint32_t m_zoneId = 0;
    uint32_t m_zoneType = 0;
    const uint8_t* m_zoneRecord = nullptr;
    bool m_loaded = false;
};

class ObjectZone {
public:
    // The zone does not own the shared data (the zone table does).
    explicit ObjectZone(ObjectZoneSharedData* shared) : m_shared(shared) {}
    virtual ~ObjectZone();

    // The data of the first type-data entry with that hash, or null (stored order).
    virtual const void* FindTypeData(uint32_t typeHash) const;
    // The zone name ("" without a record).
    virtual const char* GetName() const;

    ObjectZoneSharedData* GetSharedData() const { return m_shared; }

    // The object flags word of the zone's "object" design data, or of the engine's default object data when
    // the zone (or its record, or its object data) is absent or not of type "object".
    static const uint32_t* GetObjectFlags(const ObjectZone* zone);

private:
    ObjectZoneSharedData* m_shared;
};

} // namespace qel
