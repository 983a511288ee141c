// Fuzzes a unit's light-group table as the level data brings it: the input is an 8-byte offset, a 32-bit
// count and the bytes that follow a zeroed level header. The table pointer becomes header + offset (so that
// tables inside, across and beyond the record's end are all tried); the level data's check must refuse every
// table that does not lie wholly inside the record, and the groups of an accepted one are set up, switched
// by layers, updated and removed without reading past the record.
#include "engine/core/PlatformLog.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/UnitLevelData.h"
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
    if (size < 12) {
        return 0;
    }
    qel::SetPlatformLogSink(&LightGroupFuzzSink);
    uint64_t offset = 0;
    uint32_t count = 0;
    std::memcpy(&offset, data, sizeof(offset));
    std::memcpy(&count, data + 8, sizeof(count));
    const size_t tail = size - 12;
    const size_t recordSize = sizeof(qel::UnitLevelData) + tail;
    // An 8-aligned block of exactly the record's size.
    std::unique_ptr<uint64_t[]> block(new uint64_t[(recordSize + 7) / 8]);
    uint8_t* record = reinterpret_cast<uint8_t*>(block.get());
    std::memset(record, 0, sizeof(qel::UnitLevelData));
    std::memcpy(record + sizeof(qel::UnitLevelData), data + 12, tail);
    auto* level = reinterpret_cast<qel::UnitLevelData*>(record);
    level->lightGroups =
        offset == 0 ? nullptr : reinterpret_cast<qel::LightGroupDef*>(record + offset % (recordSize + 256));
    level->lightGroupCount = count;
    if (!qel::ValidateUnitLevelData(level, record, recordSize, nullptr, 0)) {
        qel::SetPlatformLogSink(nullptr);
        return 0;
    }
    const qel::LightGroupTable table = qel::GetUnitLightGroupTable(level);
    if (table.count != 0) {
        const uint8_t* first = reinterpret_cast<const uint8_t*>(table.defs);
        if (first < record ||
            first + uint64_t(table.count) * sizeof(qel::LightGroupDef) > record + recordSize) {
            abort();
        }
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
    if (manager.GetExclusiveGroupCount() != 0) {
        abort();
    }
    qel::SetPlatformLogSink(nullptr);
    return 0;
}
