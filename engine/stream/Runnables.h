// The runnable overrides: the design setup a level starts with, named by the game (the name kept with the
// one before it) and loaded from "<data root>Design\Runnables\<name>.drm" when that file exists. Its
// record (the file's primary object, a RunnableRecord) overrides parts of the main unit's start data when
// the unit arrives (ApplyToLevel).
//
// One Runnables object serves the process (GetRunnables). Main thread only. A missing file is no error:
// the runnable then has no data; a record shorter than RunnableRecord is kept as data but overrides
// nothing. The runnable holds one reference on its file until Clear or the next Load.
//
// When the runnable's apply-values flag or the game-wide apply flag is set, ApplyToLevel also writes the
// level's two start lists into the named values and clears both flags. Only the global assignments are
// written: an instance assignment names its target by a 16-bit ID and a position, and nothing resolves
// such a target yet (the unit's instances are not born when its level record is made).
#pragma once

#include "engine/stream/UnitLevelData.h"

#include <cstdint>

namespace qel {

struct ResolveEntry;
struct StreamLevelRecord;

// The runnable file's record.
struct RunnableRecord {
    uint32_t unitId; // the unit the start value is meant for
    int32_t startValue;
    UnitStartList* startListOverrides[2]; // null: the level's default list
    uint8_t flagA;
    uint8_t reserved0[3];
    int32_t valueA;
    uint8_t flagB;
    uint8_t reserved1[3];
    int32_t valueB;
    uint8_t flagC;
    uint8_t reserved2[3];
    int32_t valuesC[5];
    const char* displayName;
    uint8_t noSignals;   // the level's signal count becomes 0
    uint8_t gameSetting; // handed to the game when not 0
    uint8_t reserved3[6];
};
static_assert(sizeof(RunnableRecord) == 80);

class Runnables {
public:
    static constexpr uint32_t NameSize = 256;

    // The runnable keeps its file reference at exit: the resolve system is torn down by its owner.
    Runnables() = default;
    Runnables(const Runnables&) = delete;
    Runnables& operator=(const Runnables&) = delete;

    // Stores a new name (cut to 255 characters), keeping the current one as the previous name.
    void SetName(const char* name);
    const char* GetName() const { return m_name; }
    const char* GetPreviousName() const { return m_previousName; }
    // The loaded runnable data, or null.
    const void* GetData() const { return m_data; }
    // The loaded record when the data are a whole record, else null.
    const RunnableRecord* GetRecord() const { return m_record; }
    // The display name of the loaded runnable, or "" (no name, not loaded, or none in the record).
    const char* GetDisplayName() const;

    // Empties both names and forgets the data (the file released).
    void Clear();
    // Releases the previous file; with a name, requests its file when it exists and pumps the file system
    // until the record has arrived or nothing is outstanding.
    void Load();
    // Lays the runnable over the level: start lists, the start value when meant for this unit, the settings
    // of the start record, the no-signals flag. Without a record the level keeps its defaults. With either
    // apply flag set, the start lists in effect are then written into the named values (each read inside
    // the data it came from: an override inside the runnable's data, a default inside the level data) and
    // both flags are cleared.
    void ApplyToLevel(StreamLevelRecord* level);
    // Writes a start list's global assignments to the global named values, in order. The list and each
    // record must lie inside [begin, begin + size): at the first that does not, the break is logged and
    // nothing from there on is written. Kinds other than 0 bool, 1 int and 2 float, and symbols without a
    // name, are logged and skipped. Returns the number of values written.
    static uint32_t ApplyStartList(const UnitStartList* list, const void* begin, uint64_t size,
                                   const char* what);

    // The front-end flag the main menu sets on the runnable.
    void SetFrontEnd(bool frontEnd) { m_frontEnd = frontEnd; }
    bool IsFrontEnd() const { return m_frontEnd; }
    // The game's request that the start lists be applied as named values with the next level.
    void SetApplyValues(bool apply) { m_applyValues = apply; }
    bool GetApplyValues() const { return m_applyValues; }
    // The game-wide request to apply the start lists with the next level (set by the game shell).
    void SetGameApplyValues(bool apply) { m_gameApplyValues = apply; }
    bool GetGameApplyValues() const { return m_gameApplyValues; }

    // The runnable's file path for a name.
    static void BuildPath(char* out, uint32_t outSize, const char* name);

private:
    void Release();
    // The record's start value and settings laid over the level's start record, and its no-signals flag.
    static void ApplyRecordToLevel(const RunnableRecord& record, StreamLevelRecord* level);

    char m_name[NameSize] = {};
    char m_previousName[NameSize] = {};
    ResolveEntry* m_resource = nullptr;
    const void* m_data = nullptr;
    uint64_t m_dataSize = 0;
    const RunnableRecord* m_record = nullptr;
    bool m_frontEnd = false;
    bool m_applyValues = false;
    bool m_gameApplyValues = false;
};

Runnables& GetRunnables();

// Stores a new name into the runnables, keeping the current one as the previous name.
void SetStringKeepPrevious(Runnables& runnables, const char* name);

} // namespace qel
