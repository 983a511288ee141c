#include "engine/stream/StreamLevelLoad.h"

#include "engine/core/LogChannel.h"
#include "engine/core/PlatformLog.h"
#include "engine/core/container/Callback.h"
#include "engine/core/string/TextUtil.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/object/ObjectList.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/NotificationDisplayManagerBase.h"
#include "engine/stream/PauseManager.h"
#include "engine/stream/Runnables.h"
#include "engine/stream/StreamGameHooks.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/StreamUnitInternal.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace qel {

namespace {

void LevelLoadReportAnswered(int32_t answer, int32_t context);

struct LevelLoadReportState {
    bool errorShown = false;
    int32_t notification = -1;
    CallbackStatic<void, int32_t, int32_t> answer{&LevelLoadReportAnswered};
};

LevelLoadReportState& LevelLoadReport() {
    static LevelLoadReportState state;
    return state;
}

void LevelLoadReportAnswered(int32_t /*answer*/, int32_t /*context*/) {
    const StreamGameHooks& hooks = GetStreamGameHooks();
    if (hooks.requestGameState != nullptr) {
        hooks.requestGameState(2);
    }
    LevelLoadReport().errorShown = false;
}

// The missing-file report: shows one message at a time.
void LevelLoadReportMissingFile() {
    LevelLoadReportState& report = LevelLoadReport();
    NotificationDisplayManagerBase* notifications = GetNotificationDisplayManager();
    if (report.notification != -1) {
        if (notifications->IsPending(report.notification)) {
            return;
        }
        report.notification = -1;
    }
    report.errorShown = true;
    const StreamGameHooks& hooks = GetStreamGameHooks();
    const int32_t state = hooks.getGameState != nullptr ? hooks.getGameState() : -1;
    const char* key = state == 2 || state == 3 ? MissingDataTextMenus : MissingDataTextOther;
    uint8_t found = 0;
    const char* text = LocalizeString(key, &found);
    GetPauseManager()->RequestPause(&report, MissingDataPauseGroup, MissingDataPauseReason);
    report.notification =
        notifications->ShowMessage(MissingDataMessageContext, &report.answer, MissingDataMessageFlags, text,
                                   MissingDataMessageAnswers, -1);
}

bool LevelLoadShellRunning() {
    const StreamGameHooks& hooks = GetStreamGameHooks();
    return hooks.isShellRunning == nullptr || hooks.isShellRunning();
}

// Waits for the unit (StreamUnit::WaitForLoad). True when the unit's file cannot arrive any more (refused,
// its reads failed, or nothing is outstanding while it still loads): the level cannot load.
bool LevelLoadWaitForUnit(StreamUnit* unit) {
    const uint32_t unitId = unit->GetUnitID();
    StreamUnit::WaitForLoad(unit);
    return unit->GetState() == StreamUnit::State_Loading && unit->GetUnitID() == unitId &&
           GetMultiFileSystem() != nullptr && LevelLoadShellRunning();
}

// Stamps the loading or loaded unit with the generation.
void LevelLoadStamp(uint32_t unitId, uint32_t generation) {
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        StreamUnit* unit = StreamUnit::GetUnit(i);
        if (unit->IsInUse() && unit->GetUnitID() == unitId) {
            unit->SetGenerationStamp(generation);
        }
    }
}

} // namespace

StreamUnit* StreamLoadLevel(const char* name, const UnitSignalEntry* signal, StreamUnit* source, bool wait) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    StreamUnits().noWait = !wait;
    DebugPrintf("StreamLoadLevel %s", name);
    const uint32_t unitId =
        signal != nullptr ? signal->targetUnitId : ObjectZoneManager::Get()->FindZoneIDByName(name);
    if (StreamUnit* resident = StreamUnit::FindForLink(name, signal, source)) {
        return resident;
    }
    bool freeRecord = false;
    for (uint32_t i = 0; i < StreamUnit::UnitCount && !freeRecord; ++i) {
        freeRecord = StreamUnit::GetUnit(i)->GetState() == StreamUnit::State_Free;
    }
    if (!freeRecord) {
        return nullptr;
    }
    const std::string path = ObjectList::DataPath(name);
    FileSystem* top = GetMultiFileSystem();
    if (top == nullptr || !top->FileExists(path.c_str())) {
        LevelLoadReportMissingFile();
        return nullptr;
    }
    return StreamUnit::BeginLoad(name, unitId, path.c_str(), signal, source);
}

StreamUnit* StreamUnit::FindForLink(const char* name, const UnitSignalEntry* signal, StreamUnit* /*source*/) {
    StreamUnit* unit = FindByName(name);
    if (unit == nullptr || unit->GetState() == State_Loading) {
        return unit;
    }
    unit->SetGenerationStamp(0);
    if (signal == nullptr) {
        SetMainUnit(int32_t(unit->GetUnitID()), unit->GetName());
    }
    // With a signal the unit is hooked up to the source by the signal code.
    return unit;
}

void StreamUnit::RequestLinkedUnits(StreamUnit* unit) {
    const UnitLevelData* level = unit != nullptr ? unit->GetLevelData() : nullptr;
    if (level == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < level->signalCount; ++i) {
        const UnitSignalEntry& signal = level->signals[i];
        bool earlier = false;
        for (uint32_t j = 0; j < i && !earlier; ++j) {
            earlier = level->signals[j].targetUnitId == signal.targetUnitId;
        }
        if (earlier || signal.targetUnitId == 0 || signal.targetName == nullptr) {
            continue;
        }
        if (FindLoaded(signal.targetUnitId) != nullptr) {
            FindForLink(signal.targetName, &signal, unit);
        } else if ((signal.flags & UnitSignalFlag_LoadTarget) != 0) {
            StreamLoadLevel(signal.targetName, &signal, unit, true);
        }
    }
}

bool StreamRequestByName(const char* name) {
    if (name == nullptr) {
        return false;
    }
    auto tryUnit = [name](StreamUnit* unit) {
        if (unit == nullptr || unit->GetState() != StreamUnit::State_Loaded ||
            (StreamUnitLevelFlags(unit) & UnitLevelFlag_NoSignalSearch) != 0 ||
            unit->GetLevelData() == nullptr) {
            return false;
        }
        const UnitLevelData* level = unit->GetLevelData();
        for (uint32_t i = 0; i < level->signalCount; ++i) {
            const UnitSignalEntry& signal = level->signals[i];
            if (signal.targetName != nullptr && EqualsIgnoreCase(signal.targetName, name)) {
                StreamLoadLevel(name, &signal, unit, true);
                return true;
            }
        }
        return false;
    };
    const uint32_t focusCount = GetStreamFocusCount();
    if (focusCount > 0) {
        for (uint32_t i = 0; i < focusCount; ++i) {
            if (tryUnit(StreamUnit::FindLoaded(GetStreamFocus(i)->unitId))) {
                return true;
            }
        }
    } else if (GetMainUnitID() > 0 && tryUnit(StreamUnit::FindLoaded(uint32_t(GetMainUnitID())))) {
        return true;
    }
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        if (tryUnit(StreamUnit::GetUnit(i))) {
            return true;
        }
    }
    return false;
}

StreamUnit* StreamLevelLoadAndInit(const char* name, int32_t /*mode*/) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    DebugPrintf("STREAM_LevelLoadAndInit %s", name);
    StreamUnit* unit = StreamUnit::FindByName(name);
    if (unit == nullptr) {
        GetRunnables().Load();
        unit = StreamLoadLevel(name, nullptr, nullptr, true);
        if (unit == nullptr) {
            return nullptr;
        }
    }
    if (LevelLoadWaitForUnit(unit)) {
        // The unit's file cannot arrive (refused as damaged, or its reads failed): the level is reported
        // as missing data is, and nothing of the unit stays.
        PlatformLog("Stream", "Unit failed to load: %s", name);
        LevelLoadReportMissingFile();
        StreamUnit::Dump(unit, true);
        StreamFreeDumpedUnits();
        return nullptr;
    }
    if (unit->GetState() != StreamUnit::State_Loaded) {
        return unit; // the game is ending: the unit is answered as it is
    }
    SetMainUnit(int32_t(unit->GetUnitID()), unit->GetName());
    unit->SetUnitFlags(uint16_t(unit->GetUnitFlags() | StreamUnit::UnitFlag_Focus));
    const uint32_t generation = AdvanceStreamGeneration();
    // The units the main unit's signals lead to and its neighbours stay; so does the main unit.
    if (const UnitLevelData* level = unit->GetLevelData()) {
        for (uint32_t i = 0; i < level->signalCount; ++i) {
            if (level->signals[i].targetUnitId != 0) {
                LevelLoadStamp(level->signals[i].targetUnitId, generation);
            }
        }
        for (uint32_t i = 0; i < level->neighbourCount; ++i) {
            LevelLoadStamp(level->neighbours[i], generation);
        }
    }
    unit->SetGenerationStamp(generation);
    // Every other unit is dumped through the request queue, waiting for its instances to go.
    StreamKeepPass();
    StreamProcessQueue(true, false);
    StreamUnit::RequestLinkedUnits(unit);
    return unit;
}

StreamUnit* StreamMoveIntoNewStreamUnit(int32_t flag) {
    StreamUnit* main = GetMainUnitID() > 0 ? StreamUnit::FindLoaded(uint32_t(GetMainUnitID())) : nullptr;
    if (main == nullptr) {
        return nullptr;
    }
    char name[StreamUnit::NameSize];
    SafeCopy(name, main->GetName(), sizeof(name));
    return StreamLevelLoadAndInit(name, flag);
}

StreamUnit* StreamSetMainUnitAndMove(uint32_t unitId, int32_t flag) {
    StreamUnit* unit = StreamUnit::FindLoaded(unitId);
    SetMainUnit(int32_t(unitId), unit != nullptr ? unit->GetName() : nullptr);
    return StreamMoveIntoNewStreamUnit(flag);
}

bool IsLevelDataMissing() {
    return LevelLoadReport().errorShown;
}

void ClearLevelDataMissing() {
    LevelLoadReport().errorShown = false;
}

int32_t GetMissingDataNotification() {
    return LevelLoadReport().notification;
}

} // namespace qel
