#include "engine/stream/StreamLevelLoad.h"

#include "engine/core/LogChannel.h"
#include "engine/core/PlatformLog.h"
#include "engine/core/container/Callback.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/object/ObjectList.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/LevelRunnable.h"
#include "engine/stream/NotificationDisplayManagerBase.h"
#include "engine/stream/PauseManager.h"
#include "engine/stream/StreamGameHooks.h"
#include "engine/stream/StreamUnit.h"

#include <chrono>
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

// A loaded unit of that name becomes the main unit again; a loading one is answered as it is.
StreamUnit* LevelLoadFindResident(const char* name) {
    StreamUnit* unit = StreamUnit::FindByName(name);
    if (unit != nullptr && unit->GetState() == StreamUnit::State_Loaded) {
        unit->SetGenerationStamp(0);
        SetMainUnit(int32_t(unit->GetUnitID()), unit->GetName());
    }
    return unit;
}

bool LevelLoadShellRunning() {
    const StreamGameHooks& hooks = GetStreamGameHooks();
    return hooks.isShellRunning == nullptr || hooks.isShellRunning();
}

// Passes in a row with nothing outstanding in the file system after which a unit still loading is taken
// as a file that cannot arrive, even when nothing reported its failure.
constexpr uint32_t LevelLoadIdlePassLimit = 10;

// Pumps the file system and the unit loader, with one loading frame per pass, until the unit has loaded,
// its record went away, nothing can arrive any more or the shell stopped. True when the unit's file cannot
// arrive any more (refused, or its reads failed): the level cannot load.
bool LevelLoadWaitForUnit(StreamUnit* unit) {
    const uint32_t unitId = unit->GetUnitID();
    uint32_t idlePasses = 0;
    while (unit->GetState() == StreamUnit::State_Loading) {
        FileSystem* top = GetMultiFileSystem();
        if (top != nullptr) {
            top->Update();
            if (top->IsBusy() != 0) {
                top->Update();
            }
        }
        StreamUnit::Pump(true, false);
        if (unit->GetState() != StreamUnit::State_Loading || unit->GetUnitID() != unitId) {
            return false;
        }
        if (StreamUnit::HasLoadFailed(unit)) {
            return true;
        }
        if (top == nullptr || !LevelLoadShellRunning()) {
            return false;
        }
        idlePasses = top->IsBusy() != 0 ? 0 : idlePasses + 1;
        if (idlePasses >= LevelLoadIdlePassLimit) {
            return true;
        }
        if (const StreamGameHooks& hooks = GetStreamGameHooks(); hooks.loadingFrame != nullptr) {
            hooks.loadingFrame();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

} // namespace

StreamUnit* StreamLoadLevel(const char* name, bool /*wait*/) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    DebugPrintf("StreamLoadLevel %s", name);
    const uint32_t unitId = ObjectZoneManager::Get()->FindZoneIDByName(name);
    if (StreamUnit* resident = LevelLoadFindResident(name)) {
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
    return StreamUnit::BeginLoad(name, unitId, path.c_str());
}

StreamUnit* StreamLevelLoadAndInit(const char* name, int32_t /*mode*/) {
    if (name == nullptr || name[0] == '\0') {
        return nullptr;
    }
    DebugPrintf("STREAM_LevelLoadAndInit %s", name);
    StreamUnit* unit = StreamUnit::FindByName(name);
    if (unit == nullptr) {
        GetLevelRunnable().Load();
        unit = StreamLoadLevel(name, true);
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
        StreamUnit::FinishPendingDumps();
        return nullptr;
    }
    SetMainUnit(int32_t(unit->GetUnitID()), unit->GetName());
    unit->SetUnitFlags(uint16_t(unit->GetUnitFlags() | StreamUnit::UnitFlag_Focus));
    const uint32_t generation = AdvanceStreamGeneration();
    unit->SetGenerationStamp(generation);
    // The keep pass: every unit not wanted in this generation (and not detached) is dumped and freed, from
    // the highest record to the lowest.
    for (uint32_t i = StreamUnit::UnitCount; i-- > 0;) {
        StreamUnit* other = StreamUnit::GetUnit(i);
        if (other->IsInUse() && other->GetGenerationStamp() != generation &&
            (other->GetUnitFlags() & StreamUnit::UnitFlag_Detached) == 0) {
            StreamUnit::Dump(other, true);
        }
    }
    StreamUnit::FinishPendingDumps();
    return unit;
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
