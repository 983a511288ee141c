// Fuzzes the saved light record's reader: the input is one unit's saved light record. It is applied or
// refused without crashing or reading past the record; a refused record changes nothing, and an applied one
// can be written back and applied again.
#include "engine/core/PlatformLog.h"
#include "engine/stream/LightManager.h"
#include "engine/stream/StreamUnit.h"
#include "testing/QuietFatalPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void SavedLightFuzzSink(const char*, const char*) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ash::testing::SilenceFatalPath();
    qel::SetPlatformLogSink(&SavedLightFuzzSink);
    // The record lives in a block of exactly its size, so reading past it is caught.
    std::vector<uint8_t> record(data, data + size);
    qel::SetMainUnit(7, "fuzz");
    qel::LightManager manager;
    qel::LightGroupDef defs[3] = {};
    for (qel::LightGroupDef& def : defs) {
        def.initiallyOn = 1;
        def.initialIntensity = 1.0f;
        def.initialRange = 1.0f;
    }
    defs[2].flags = qel::LightGroupFlag_LayerDriven;
    defs[2].layerCount = 2;
    manager.CreateLightGroups(7, qel::LightGroupTable{defs, 3});
    const size_t before = manager.CountSavedLightState(7);
    const bool applied = manager.ApplySavedLightState(record.data(), record.size());
    uint32_t count = 0;
    if (size >= qel::SavedLightHeaderSize) {
        std::memcpy(&count, data + 20, sizeof(count));
    }
    const bool fits = size >= qel::SavedLightHeaderSize &&
                      uint64_t(count) * qel::SavedLightEntrySize <= size - qel::SavedLightHeaderSize;
    if (applied != fits) {
        abort();
    }
    if (!applied && manager.CountSavedLightState(7) != before) {
        abort(); // a refused record changes nothing
    }
    manager.Update(1.0f, 7);
    std::vector<uint8_t> written(manager.CountSavedLightState(7));
    if (!manager.WriteSavedLightState(7, written.data(), written.size()) ||
        !manager.ApplySavedLightState(written.data(), written.size())) {
        abort();
    }
    qel::SetMainUnit(-1, "");
    qel::SetPlatformLogSink(nullptr);
    return 0;
}
