// Fuzzes the zone-record reader: the input is a zone section's stored bytes (relocation table, then the
// section data starting with the pointer to the zone record), as the zone section builder writes them. The
// local pointers of the table are applied as the loader applies them, whatever they point at; then the
// record goes through CheckZoneRecord and, when accepted, becomes a zone whose readers are all walked. A
// refused record must not become a zone, and nothing may read outside the section.
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "testing/QuietFatalPath.h"
#include "testing/RelocatedSection.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ash::testing::ReadStoredU32;

// Touches every byte of a table a reader handed out, so that the sanitizer sees a read outside the section.
size_t ReadTableBytes(const void* data, size_t size) {
    size_t sum = 0;
    for (size_t i = 0; data != nullptr && i < size; ++i) {
        sum += static_cast<const uint8_t*>(data)[i];
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    ash::testing::RelocatedSection section;
    if (!ash::testing::LoadRelocatedSection(data, size, section)) {
        return 0;
    }
    const uint8_t* record = section.record;
    uint8_t* const sectionData = section.storage.get();
    const size_t sectionSize = section.size;

    qel::ObjectZoneManager* manager = qel::ObjectZoneManager::Get();
    std::string error;
    const bool accepted = qel::CheckZoneRecord(record, sectionData, sectionSize, &error);
    const bool filed = manager->OnZoneDataLoaded(record, sectionData, sectionSize);
    // The zone manager files exactly the accepted records of object and unit zones.
    const bool zoneKind =
        accepted && (ReadStoredU32(record + qel::ZoneRecord_Type) == qel::HashTypeName("object") ||
                     ReadStoredU32(record + qel::ZoneRecord_Type) == qel::HashTypeName("unit"));
    if (filed != zoneKind) {
        abort();
    }
    if (filed) {
        const uint32_t zoneId = ReadStoredU32(record + qel::ZoneRecord_Id);
        qel::ObjectZone* zone = manager->FindZone(zoneId);
        if (zone == nullptr) {
            abort();
        }
        size_t sum = 0;
        const char* name = zone->GetName();
        sum += name != nullptr ? strlen(name) : 0;
        for (const char* kind : {"object", "objectref", "meshref", "unit", "drawable"}) {
            const uint32_t hash = qel::HashTypeName(kind);
            sum += zone->FindTypeData(hash) != nullptr;
            sum += size_t(zone->GetComponentCount(hash));
            if (const qel::ZoneComponentList* list = zone->FindComponentData(hash)) {
                sum += list->count;
            }
        }
        sum += qel::ObjectZoneManager::HasPendingObjectRefs(zone);
        // The skeleton's readers and the bounds walk (the zone counts as loaded for its references).
        zone->GetSharedData()->SetLoaded(true);
        sum += zone->GetBoneCount() + zone->GetBoneArrayCount();
        sum += ReadTableBytes(zone->GetSkeletonData(), size_t(zone->GetBoneCount()) * qel::ZoneSkeleton_BoneRecordSize);
        for (uint32_t i = 0; i < 300; i += 7) {
            uint16_t index = 0;
            sum += zone->GetBoneID(uint16_t(i)) + zone->FindBoneIndexByID(uint16_t(i));
            sum += zone->TryFindBoneIndex(uint16_t(i), &index) + index;
            sum += zone->GetBlendShapeID(uint16_t(i)) + zone->FindBlendShapeIndexByID(uint16_t(i));
            sum += zone->GetMirrorBone(uint8_t(i)) + zone->HasListedBoneID(uint16_t(i));
            sum += zone->GetSkeletonSlot(uint8_t(i));
        }
        const uint16_t* list = nullptr;
        const uint8_t* table = nullptr;
        uint32_t count = 0;
        zone->GetSkeletonU16List(&list, &count);
        sum += ReadTableBytes(list, 2 * count);
        zone->GetSkeletonByteTable(&table, &count);
        sum += ReadTableBytes(table, count);
        zone->GetBoneData(&table, &count);
        sum += ReadTableBytes(table, count);
        zone->GetBoneData2(&table, &count);
        sum += ReadTableBytes(table, count);
        zone->GetMirrorRanges(&count);
        qel::ZoneBounds box;
        zone->GetBounds(&box);
        sum += box.min[0] > box.max[0];
        // The drawable component's reading of accepted "drawable" data: its 16 bytes and its slot table.
        if (const auto* drawable = static_cast<const uint8_t*>(zone->FindTypeData(qel::HashTypeName("drawable")))) {
            sum += ReadTableBytes(drawable, 16);
            uint16_t slots = 0;
            const uint8_t* table = nullptr;
            memcpy(&slots, drawable + 2, 2);
            memcpy(&table, drawable + 8, 8);
            if (slots != 0) {
                sum += ReadTableBytes(table, size_t(slots) * 16);
            }
        }
        if (const uint8_t* objectData = zone->GetObjectData()) {
            sum += ReadTableBytes(objectData, qel::ObjectData_Size);
        }
        const uint32_t* flags = qel::ObjectZone::GetObjectFlags(zone);
        sum += flags != nullptr ? *flags : 0;
        if (sum == size_t(-1)) {
            abort();
        }
    }
    qel::ObjectZoneManager::Reset();
    return 0;
}
