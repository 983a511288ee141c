#include "engine/stream/UnitLevelData.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace qel {

namespace {

// In placement reference data: the pointer to the further 64-bit IDs.
constexpr uint32_t PlacementRefMoreIds = 24;

// The bounds of a level record's section; every pointer of the record must point into it.
class LevelDataBounds {
public:
    LevelDataBounds(const void* begin, uint64_t size, char* error, uint32_t errorSize)
        : m_begin(reinterpret_cast<uintptr_t>(begin)), m_size(size), m_error(error), m_errorSize(errorSize) {}

    // Whether count records of recordSize bytes, aligned to alignment, at p lie inside. Nothing is held
    // by a count of 0.
    bool Holds(const void* p, uint64_t count, uint64_t recordSize, uint64_t alignment, const char* what) {
        if (count == 0) {
            return true;
        }
        const auto at = reinterpret_cast<uintptr_t>(p);
        if (p == nullptr || at < m_begin || at - m_begin > m_size) {
            return Fail("%s: %llu record(s) at an address outside the level data", what,
                        static_cast<unsigned long long>(count));
        }
        if (at % alignment != 0) {
            return Fail("%s: the records are not aligned to %llu bytes", what,
                        static_cast<unsigned long long>(alignment));
        }
        const uint64_t room = m_size - (at - m_begin);
        if (recordSize != 0 && count > room / recordSize) {
            return Fail("%s: %llu record(s) of %llu bytes run past the level data (%llu bytes left)", what,
                        static_cast<unsigned long long>(count), static_cast<unsigned long long>(recordSize),
                        static_cast<unsigned long long>(room));
        }
        return true;
    }

    // Whether a text pointer (null allowed) names a zero-terminated text inside.
    bool HoldsText(const char* text, const char* what) {
        if (text == nullptr) {
            return true;
        }
        if (!Holds(text, 1, 1, 1, what)) {
            return false;
        }
        const uint64_t room = m_size - (reinterpret_cast<uintptr_t>(text) - m_begin);
        if (memchr(text, 0, room) == nullptr) {
            return Fail("%s: the text is not terminated inside the level data", what);
        }
        return true;
    }

    // Whether the further IDs of placement reference data (a pointer at +24 to 64-bit IDs ending with 0,
    // null for none) lie inside, their end included.
    bool HoldsReferenceIds(const uint8_t (&placement)[PlacementRefDataSize], const char* what) {
        const uint8_t* ids = nullptr;
        memcpy(&ids, placement + PlacementRefMoreIds, sizeof(ids));
        if (ids == nullptr) {
            return true;
        }
        if (!Holds(ids, 1, sizeof(uint64_t), alignof(uint64_t), what)) {
            return false;
        }
        const uint64_t room = (m_size - (reinterpret_cast<uintptr_t>(ids) - m_begin)) / sizeof(uint64_t);
        for (uint64_t i = 0; i < room; ++i) {
            uint64_t id;
            memcpy(&id, ids + i * sizeof(uint64_t), sizeof(id));
            if (id == 0) {
                return true;
            }
        }
        return Fail("%s: the reference's further IDs run past the level data without their closing 0", what);
    }

    __attribute__((format(printf, 2, 3))) bool Fail(const char* format, ...) {
        if (m_error != nullptr && m_errorSize != 0) {
            va_list args;
            va_start(args, format);
            vsnprintf(m_error, m_errorSize, format, args);
            va_end(args);
        }
        return false;
    }

private:
    uintptr_t m_begin;
    uint64_t m_size;
    char* m_error;
    uint32_t m_errorSize;
};

bool LevelDataStartListValid(LevelDataBounds& bounds, const UnitStartList* list, const char* what) {
    if (list == nullptr) {
        return true;
    }
    return bounds.Holds(list, 1, sizeof(UnitStartList), alignof(UnitStartList), what) &&
           bounds.Holds(list->globals, list->globalCount, sizeof(UnitGlobalAssignment),
                        alignof(UnitGlobalAssignment), what) &&
           bounds.Holds(list->instances, list->instanceCount, sizeof(UnitInstanceAssignment),
                        alignof(UnitInstanceAssignment), what);
}

} // namespace

bool ValidateUnitLevelData(const UnitLevelData* level, const void* begin, uint64_t size, char* error,
                           uint32_t errorSize) {
    LevelDataBounds bounds(begin, size, error, errorSize);
    if (level == nullptr ||
        !bounds.Holds(level, 1, sizeof(UnitLevelData), alignof(UnitLevelData), "level header")) {
        return level != nullptr || bounds.Fail("no level header");
    }
    if (const LevelRenderSettings* settings = level->renderSettings; settings != nullptr) {
        if (!bounds.Holds(settings, 1, sizeof(LevelRenderSettings), alignof(LevelRenderSettings),
                          "render settings") ||
            !bounds.Holds(settings->links, settings->linkCount, sizeof(UnitLinkSource),
                          alignof(UnitLinkSource), "unit links") ||
            !bounds.Holds(settings->environments, settings->environmentCount, sizeof(UnitEnvironmentRecord),
                          alignof(UnitEnvironmentRecord), "environment records")) {
            return false;
        }
        for (uint32_t i = 0; i < settings->linkCount; ++i) {
            const UnitLinkSource& link = settings->links[i];
            if (!bounds.HoldsText(link.name, "unit link name") ||
                !bounds.HoldsReferenceIds(link.placement, "unit link signal reference") ||
                !bounds.HoldsReferenceIds(link.neighbourPlacement, "unit link neighbour signal reference")) {
                return false;
            }
        }
    }
    if (!bounds.Holds(level->signals, level->signalCount, sizeof(UnitSignalEntry), alignof(UnitSignalEntry),
                      "signal list")) {
        return false;
    }
    for (uint32_t i = 0; i < level->signalCount; ++i) {
        const UnitSignalEntry& signal = level->signals[i];
        if (!bounds.HoldsText(signal.targetName, "signal target name") ||
            !bounds.HoldsReferenceIds(signal.placement, "signal reference") ||
            !bounds.HoldsReferenceIds(signal.targetPlacement, "signal target reference")) {
            return false;
        }
    }
    if (!bounds.Holds(level->neighbours, level->neighbourCount, sizeof(uint16_t), alignof(uint16_t),
                      "neighbour list")) {
        return false;
    }
    if (const UnitLightChannelList* channels = level->lightChannels; channels != nullptr) {
        if (!bounds.Holds(channels, 1, sizeof(uint32_t), alignof(uint32_t), "light-channel list") ||
            !bounds.Holds(channels->channels, channels->count, sizeof(uint16_t), alignof(uint16_t),
                          "light-channel list")) {
            return false;
        }
    }
    if (!bounds.Holds(level->timeOfDayEntries, level->timeOfDayEntryCount, sizeof(UnitTimeOfDayEntry),
                      alignof(UnitTimeOfDayEntry), "time-of-day streaming entries") ||
        !bounds.Holds(level->timeOfDayLayers, level->timeOfDayLayerCount, sizeof(UnitTimeOfDayLayer),
                      alignof(UnitTimeOfDayLayer), "time-of-day layer list") ||
        !bounds.Holds(level->localStates, level->localStateCount, sizeof(UnitLocalState), alignof(UnitLocalState),
                      "local-state graph table")) {
        return false;
    }
    for (uint32_t i = 0; i < level->timeOfDayLayerCount; ++i) {
        const UnitTimeOfDayLayer& layer = level->timeOfDayLayers[i];
        if (!bounds.Holds(layer.timeOfDayIds, layer.timeOfDayIdCount, sizeof(uint32_t), alignof(uint32_t),
                          "time-of-day layer IDs")) {
            return false;
        }
    }
    if (!bounds.Holds(level->lightGroups, level->lightGroupCount, sizeof(LightGroupDef), alignof(LightGroupDef),
                      "light-group table")) {
        return false;
    }
    return LevelDataStartListValid(bounds, level->startLists[0], "first start list") &&
           LevelDataStartListValid(bounds, level->startLists[1], "second start list");
}

} // namespace qel
