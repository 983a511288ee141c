// Fuzzes the level-data check: the input is a unit's level record as ashdata stores it, with every
// pointer field holding its offset in the record (what the loader's local relocation turns into a
// pointer). Each 8-aligned word that lies in [1, size) is made into a pointer into the record, as the
// loader would; every other word stays as it is (an address the check must refuse). The check must then
// accept or refuse without reading outside the record, and an accepted record must be walkable.
#include "engine/stream/UnitLevelData.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint64_t> storage((size + 7) / 8);
    auto* block = reinterpret_cast<uint8_t*>(storage.data());
    if (size != 0) {
        memcpy(block, data, size);
    }
    for (size_t at = 0; at + 8 <= size; at += 8) {
        uint64_t word = 0;
        memcpy(&word, block + at, sizeof(word));
        if (word != 0 && word < size) {
            const uint8_t* pointer = block + word;
            memcpy(block + at, &pointer, sizeof(pointer));
        }
    }
    if (size < sizeof(qel::UnitLevelData)) {
        return 0;
    }
    const auto* level = reinterpret_cast<const qel::UnitLevelData*>(block);
    char error[160];
    if (!qel::ValidateUnitLevelData(level, block, size, error, sizeof(error))) {
        return 0;
    }
    // Walk what was accepted, as the stream code does.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < level->signalCount; ++i) {
        sum += level->signals[i].targetUnitId +
               uint32_t(level->signals[i].targetName != nullptr ? strlen(level->signals[i].targetName) : 0);
    }
    for (uint32_t i = 0; i < level->neighbourCount; ++i) {
        sum += level->neighbours[i];
    }
    if (level->lightChannels != nullptr) {
        for (uint32_t i = 0; i < level->lightChannels->count; ++i) {
            sum += level->lightChannels->channels[i];
        }
    }
    if (const qel::LevelRenderSettings* settings = level->renderSettings) {
        for (uint32_t i = 0; i < settings->linkCount; ++i) {
            sum += settings->links[i].neighbourSeed +
                   uint32_t(settings->links[i].name != nullptr ? strlen(settings->links[i].name) : 0);
        }
        for (uint32_t i = 0; i < settings->environmentCount; ++i) {
            sum += settings->environments[i].priority;
        }
    }
    for (const qel::UnitStartList* list : level->startLists) {
        if (list != nullptr) {
            for (uint32_t i = 0; i < list->globalCount; ++i) {
                sum += list->globals[i].symbol;
            }
            for (uint32_t i = 0; i < list->instanceCount; ++i) {
                sum += list->instances[i].symbol;
            }
        }
    }
    volatile uint32_t keep = sum;
    (void)keep;
    return 0;
}
