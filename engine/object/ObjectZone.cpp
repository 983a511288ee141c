#include "engine/object/ObjectZone.h"

#include "engine/object/HashTypeName.h"

#include <cstring>

namespace qel {

namespace {

// The engine's default object data: every flag clear.
const uint32_t g_defaultObjectFlags = 0;

template <class T> T ReadZoneField(const uint8_t* record, uint32_t offset) {
    T value;
    memcpy(&value, record + offset, sizeof(T));
    return value;
}

} // namespace

ObjectZoneSharedData::ObjectZoneSharedData(const uint8_t* zoneRecord) : m_zoneRecord(zoneRecord) {
    if (zoneRecord != nullptr) {
        m_zoneId = ReadZoneField<uint32_t>(zoneRecord, ZoneRecord_Id);
        m_zoneType = ReadZoneField<uint32_t>(zoneRecord, ZoneRecord_Type);
    }
}

ObjectZoneSharedData::~ObjectZoneSharedData() = default;

ObjectZone::~ObjectZone() = default;

const void* ObjectZone::FindTypeData(uint32_t typeHash) const {
    const uint8_t* record = m_shared != nullptr ? m_shared->GetZoneRecord() : nullptr;
    if (record == nullptr) {
        return nullptr;
    }
    const uint32_t count = ReadZoneField<uint32_t>(record, ZoneRecord_TypeDataCount);
    const uint8_t* entries = ReadZoneField<const uint8_t*>(record, ZoneRecord_TypeData);
    for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
        const uint8_t* entry = entries + 16 * size_t(i);
        if (ReadZoneField<uint32_t>(entry, 0) == typeHash) {
            return ReadZoneField<const void*>(entry, 8);
        }
    }
    return nullptr;
}

const char* ObjectZone::GetName() const {
    const uint8_t* record = m_shared != nullptr ? m_shared->GetZoneRecord() : nullptr;
    const char* name = record != nullptr ? ReadZoneField<const char*>(record, ZoneRecord_Name) : nullptr;
    return name != nullptr ? name : "";
}

const uint32_t* ObjectZone::GetObjectFlags(const ObjectZone* zone) {
    static constexpr uint32_t objectType = HashTypeName("object");
    const ObjectZoneSharedData* shared = zone != nullptr ? zone->m_shared : nullptr;
    const uint8_t* record = shared != nullptr ? shared->GetZoneRecord() : nullptr;
    if (record == nullptr || shared->GetZoneType() != objectType) {
        return &g_defaultObjectFlags;
    }
    const uint8_t* objectData = ReadZoneField<const uint8_t*>(record, ZoneRecord_ObjectData);
    if (objectData == nullptr) {
        return &g_defaultObjectFlags;
    }
    return reinterpret_cast<const uint32_t*>(objectData + ObjectData_Flags);
}

} // namespace qel
