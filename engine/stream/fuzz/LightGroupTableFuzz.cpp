// Fuzzes the reader of a level record's light-group table: the input is a level record whose table pointer
// (at byte 1024) is taken as an offset into the record, so that tables inside, across and beyond its end are
// all tried. A table is read only when it lies wholly inside the record; the groups it yields are then set
// up, switched by layers and updated without reading past the record.
#include "engine/core/PlatformLog.h"
#include "engine/stream/LightManager.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void LightGroupFuzzSink(const char*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    qel::SetPlatformLogSink(&LightGroupFuzzSink);
    // An 8-aligned block of exactly the record's size.
    std::unique_ptr<uint64_t[]> block(new uint64_t[size / 8 + 1]);
    uint8_t* record = reinterpret_cast<uint8_t*>(block.get());
    if (size > 0) {
        std::memcpy(record, data, size);
    }
    if (size >= qel::LevelLightGroupCountOffset + 4) {
        uint64_t offset = 0;
        std::memcpy(&offset, record + qel::LevelLightGroupPointerOffset, sizeof(offset));
        uint8_t* pointer = offset == 0 ? nullptr : record + (offset % (size + 256));
        std::memcpy(record + qel::LevelLightGroupPointerOffset, &pointer, sizeof(pointer));
    }
    const qel::LightGroupTable table = qel::ReadLightGroupTable(record, size);
    if (table.count != 0) {
        const uint8_t* first = reinterpret_cast<const uint8_t*>(table.defs);
        if (first < record || first + uint64_t(table.count) * sizeof(qel::LightGroupDef) > record + size) {
            abort();
        }
        qel::LightManager manager;
        manager.CreateLightGroups(3, table);
        for (int32_t layer = 0; layer < 4; ++layer) {
            manager.SetLightGroupSwitch(table, layer, (layer & 1) != 0);
        }
        manager.Update(1.0f, 3);
        for (uint32_t i = 0; i <= table.count && i < 64; ++i) {
            const uint32_t ref = qel::MakeLightGroupRef(3, i);
            manager.SetLightGroupEnabled(ref, true, 0.0f, (i & 1) != 0);
            (void)manager.IsLightEnabled(i % 21, ref);
            (void)manager.GetLightGroupOnValue(ref);
        }
        manager.Update(1.0f, 3);
        manager.RemoveLightGroups(3);
    }
    qel::SetPlatformLogSink(nullptr);
    return 0;
}
