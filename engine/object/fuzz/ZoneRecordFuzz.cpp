// Fuzzes the zone-record reader: the input is a zone section's stored bytes (relocation table, then the
// section data starting with the pointer to the zone record), as the zone section builder writes them. The
// local pointers of the table are applied as the loader applies them, whatever they point at; then the
// record goes through CheckZoneRecord and, when accepted, becomes a zone whose readers are all walked. A
// refused record must not become a zone, and nothing may read outside the section.
#include "engine/files/resolve/RelocationTable.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

uint32_t ReadU32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}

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
    if (size < qel::RelocationHeaderSize) {
        return 0;
    }
    uint32_t counts[qel::RelocationKindCount];
    for (uint32_t kind = 0; kind < qel::RelocationKindCount; ++kind) {
        counts[kind] = ReadU32(data + 4 * kind);
    }
    const uint64_t tableSize = qel::RelocationTableSize(counts);
    if (tableSize > size) {
        return 0;
    }
    // The section's storage: exactly the data's bytes, 16-byte aligned as the loader's storage is.
    const size_t sectionSize = size - size_t(tableSize);
    std::unique_ptr<uint8_t[], void (*)(uint8_t*)> storage(
        static_cast<uint8_t*>(::operator new[](sectionSize + 1, std::align_val_t(16))),
        [](uint8_t* p) { ::operator delete[](p, std::align_val_t(16)); });
    memcpy(storage.get(), data + tableSize, sectionSize);
    const uint8_t* locals = data + qel::RelocationHeaderSize;
    for (uint32_t i = 0; i < counts[0]; ++i) {
        const uint32_t offset = ReadU32(locals + 8 * i);
        const uint32_t target = ReadU32(locals + 8 * i + 4);
        if (uint64_t(offset) + 8 <= sectionSize) {
            const uint64_t pointer = uint64_t(reinterpret_cast<uintptr_t>(storage.get())) + target;
            memcpy(storage.get() + offset, &pointer, 8);
        }
    }
    if (sectionSize < 8) {
        return 0;
    }
    const uint8_t* record;
    memcpy(&record, storage.get(), 8);

    qel::ObjectZoneManager* manager = qel::ObjectZoneManager::Get();
    std::string error;
    const bool accepted = qel::CheckZoneRecord(record, storage.get(), sectionSize, &error);
    const bool filed = manager->OnZoneDataLoaded(record, storage.get(), sectionSize);
    // The zone manager files exactly the accepted records of object and unit zones.
    const bool zoneKind =
        accepted && (ReadU32(record + qel::ZoneRecord_Type) == qel::HashTypeName("object") ||
                     ReadU32(record + qel::ZoneRecord_Type) == qel::HashTypeName("unit"));
    if (filed != zoneKind) {
        abort();
    }
    if (filed) {
        const uint32_t zoneId = ReadU32(record + qel::ZoneRecord_Id);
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
