#include "game/shell/Gameloop.h"

// Game initialisation: the game-wide systems built once before the first frame, in their fixed order, and
// the global resources they read. Systems that do not exist yet in this code base are not called here.

#include "engine/anim/AnimationSharedState.h"
#include "engine/anim/AnimationSystem.h"
#include "engine/camera/CameraDataStore.h"
#include "engine/collide/CollisionShape.h"
#include "engine/core/LogChannel.h"
#include "engine/core/event/EventSystem.h"
#include "engine/core/job/JobChain.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/lang/IDMap.h"
#include "engine/files/lang/Language.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/fx/EffectTables.h"
#include "engine/instance/Instance.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/DynamicHairComponent.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/NamedValue.h"
#include "engine/object/NamedValueCatalogue.h"
#include "engine/object/NamedValueComponent.h"
#include "engine/object/ObjectList.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/script/GarbageCollector.h"
#include "engine/script/ScriptManager.h"
#include "engine/script/ScriptScope.h"
#include "engine/script/SymbolManager.h"
#include "engine/stream/MacroPermutationManager.h"
#include "engine/stream/PauseManager.h"
#include "engine/stream/PlacementManager.h"
#include "engine/stream/StreamLayerComponent.h"
#include "engine/stream/StreamLayerManager.h"
#include "engine/stream/StreamSignalTable.h"
#include "engine/stream/WorldScene.h"
#include "game/ai/AnimStore.h"
#include "game/net/NetManager.h"
#include "game/render/GameRender.h"
#include "game/save/TimeScaleManager.h"
#include "game/shell/BenchmarkRun.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/shell/NetworkingInfoTables.h"
#include "game/shell/PCGameShell.h"
#include "game/shell/ZyMarkupManager.h"
#include "game/sound/SoundManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

constexpr const char* GameInitDefaultStartUnit = "DefaultInvalidStartUnit";

struct GameInitState {
    pthread_t mainThread{};
    bool mainThreadRecorded = false;
    Gameloop::InitStepObserver observer = nullptr;
    IDMap* symbolIds = nullptr;
    qel::ResolveEntry* shaderLib = nullptr;
    Gameloop::GlobalResourceRecord globals[Gameloop::GlobalResource_Count];
    bool survivalInstinctLoaded = false;
    Gameloop::GlobalResourceRecord data[Gameloop::GlobalData_Count];
    bool globalDataLoaded = false;
};

GameInitState& GameInit() {
    static GameInitState state;
    return state;
}

void GameInitStep(const char* step) {
    if (GameInit().observer != nullptr) {
        GameInit().observer(step);
    }
}

// "<data root><name>", the data root being the data folder name and a backslash.
std::string GameInitDataPath(const char* name) {
    return std::string(qel::PCGameShell::GetDataRoot()) + name;
}

void GameInitPauseListener(void*, uint32_t flags, uint32_t group) {
    Gameloop::OnPauseChange(flags, group);
}

// The global data objects of the global-resource load, by GlobalResourceIndex.
constexpr const char* GameInitGlobalNames[Gameloop::GlobalResource_Count] = {
    "generalbank", "globalsoundinfo", "globalaniminfo", "globallocalization", "globaluiinfo",
};

// The global data objects of the first level load, by GlobalDataIndex; the first seven are required.
constexpr const char* GameInitGlobalDataNames[Gameloop::GlobalData_Count] = {
    "globalweather",         "globalcrafting",       "globalweaponupgrades",          "globalObjectives",
    "globalCollectibleInfo", "globalPhotoMode",      "globalChallengeBarrowModeInfo", "GlobalPACInfo",
    "GlobalGameFlow",        "GlobalNetworkingInfo",
};
constexpr int32_t GameInitRequiredGlobalData = Gameloop::GlobalData_PACInfo;

// The object's id when the object list names it and the file system has its data file; a required object
// without either is reported through the fatal path and answers 0 (it is then not requested).
uint32_t GameInitFindGlobalObject(const char* name, bool required) {
    const uint32_t id = qel::ObjectList::FindIDByName(name);
    if (id == 0) {
        if (required) {
            qel::ReportFatalError("Global data object \"%s\" is not in the object list\n", name);
        }
        return 0;
    }
    const std::string path = qel::ObjectList::DataPath(name);
    qel::FileSystem* top = GetMultiFileSystem();
    if (top == nullptr || !top->FileExists(path.c_str())) {
        qel::ReportFatalError("Global data object \"%s\": its file %s is missing\n", name, path.c_str());
        return 0;
    }
    return id;
}

// The loaded object's record and the data record its main-data pointer leads to (null when the object did
// not load or its data hold no record).
Gameloop::GlobalResourceRecord GameInitKeepGlobal(uint32_t id) {
    Gameloop::GlobalResourceRecord kept;
    kept.object = id != 0 ? qel::ObjectList::GetLoaded(id) : nullptr;
    if (kept.object != nullptr && kept.object->size >= qel::ObjectData_MainData + sizeof(void*)) {
        std::memcpy(&kept.data, kept.object->data + qel::ObjectData_MainData, sizeof(void*));
    }
    return kept;
}

// Waits while resource loading has work in flight, then until every file-system layer is idle.
void GameInitWaitForResources() {
    while (Gameloop::PumpResourceLoading()) {
    }
    if (qel::FileSystem* top = GetMultiFileSystem()) {
        top->WaitIdle();
    }
}

// Hands the names of ids 1 to the highest id to the script symbol table, which places them at their ids
// (an id without a line gives the empty name and stays reserved).
void GameInitLoadStaticSymbols(const IDMap& ids) {
    const uint32_t count = ids.GetHighestId() > 0 ? uint32_t(ids.GetHighestId()) : 0u;
    if (count >= qel::SymbolManager::MaxEntries) {
        // More ids than symbols can exist: the symbol table refuses the count before reading any name.
        qel::SymbolManager::LoadStaticSymbols(nullptr, count);
        return;
    }
    std::vector<qel::RefString> names(count);
    std::vector<const char*> texts(count);
    for (uint32_t id = 1; id <= count; ++id) {
        names[id - 1] = ids.GetName(int32_t(id), false);
        texts[id - 1] = names[id - 1].CStr();
    }
    qel::SymbolManager::LoadStaticSymbols(texts.data(), count);
}

void GameInitLoadSymbolIds() {
    const std::string path = GameInitDataPath("symbol.ids");
    delete GameInit().symbolIds;
    GameInit().symbolIds = new IDMap(path.c_str());
    GameInitLoadStaticSymbols(*GameInit().symbolIds);
}

// The named values' view of the networking information (the local-only names are those set A does not
// replicate; a rule is table B's 12-byte record {symbol, 2 reserved bytes, kind, threshold}) and the clock.
bool GameInitNamedValueIsLocalOnly(uint16_t symbol) {
    return !IsReplicatedNamedValue(symbol);
}

bool GameInitNamedValueRule(uint16_t symbol, int32_t* kind, float* threshold) {
    const auto* record = static_cast<const uint8_t*>(FindNetworkingSymbolRecord(symbol));
    if (record == nullptr) {
        return false;
    }
    std::memcpy(kind, record + 4, sizeof(*kind));
    std::memcpy(threshold, record + 8, sizeof(*threshold));
    return true;
}

uint32_t GameInitGameClockMs() {
    return GetGameFrameState().gameClockMs;
}

// The section classes' services and the game's animation store, which the section-type table built by
// the resource root's set-up hands its sections to.
void GameInitInstallResolveHooks() {
    qel::InstallObjectResolveHooks();
    InstallAnimStore();
    qel::InstallAnimResolveHooks();
    qel::InstallCollideResolveHooks();
    qel::InstallFxResolveHooks();
    qel::InstallCameraResolveHooks();
}

} // namespace

void RegisterGameTypes() {
    GameInitStep("RegisterGameTypes");
    GameFrameState& state = GetGameFrameState();
    state.lockedStepMode = 1;
    qel::ObjectList::RegisterEngineTypes();
    qel::ObjectList::ClearNamedSlots();
    state.world = qel::WorldStep();
    state.world.Set(1.0f, -1.0f);
    state.rawStep = 1.0f;
    state.scaledStep = 1.0f;
    GetTimeScaleManager().Reset();
    state.inPlaceResetAllowed = true;
    CreateMarkupManager();
    GameInitStep("PauseManager::AddListener");
    qel::PauseManager* pauses = qel::GetPauseManager();
    pauses->RemoveListener(&GameInitPauseListener, nullptr);
    pauses->AddListener(&GameInitPauseListener, nullptr);
}

void ResetGameTime() {
    GameFrameState& state = GetGameFrameState();
    // No saved global-state record exists yet: the clocks and the play time start at 0.
    state.realTimeMs = 0;
    state.gameClockMs = 0;
    state.advancedMs = 0;
    state.playTimeUs = 0;
    state.advancedFrames = 0;
    state.gameTimeMs = 0;
    state.frameStartUs = 0;
    GetTimeScaleManager().Reset();
    state.phase = 0;
    state.loopFlags = 0;
    state.worldUpdateCount = 0;
    state.lastTimeUs = 0;
    state.playerObjectId = int32_t(qel::ObjectList::FindIDByName("player"));
    const uint64_t clockUs = uint64_t(state.gameClockMs) * 1000u;
    GetGameClock(0).lastAdvanceUs = clockUs;
    GetGameClock(1).lastAdvanceUs = clockUs;
}

namespace Gameloop {

void SetInitStepObserver(InitStepObserver observer) {
    GameInit().observer = observer;
}

bool IsMainThread() {
    return GameInit().mainThreadRecorded && pthread_equal(GameInit().mainThread, pthread_self()) != 0;
}

const GlobalResourceRecord& GetGlobalResource(GlobalResourceIndex index) {
    static const GlobalResourceRecord none;
    return index >= 0 && index < GlobalResource_Count ? GameInit().globals[index] : none;
}

const GlobalResourceRecord& GetGlobalData(GlobalDataIndex index) {
    static const GlobalResourceRecord none;
    return index >= 0 && index < GlobalData_Count ? GameInit().data[index] : none;
}

bool IsGlobalDataLoaded() {
    return GameInit().globalDataLoaded;
}

void LoadGlobalData() {
    GameInitState& init = GameInit();
    if (init.globalDataLoaded) {
        return;
    }
    uint32_t ids[GlobalData_Count] = {};
    for (int32_t i = 0; i < GameInitRequiredGlobalData; ++i) {
        ids[i] = GameInitFindGlobalObject(GameInitGlobalDataNames[i], true);
        if (ids[i] != 0) {
            qel::ObjectList::RequestLoad(ids[i]);
        }
    }
    // The network manager keeps running while the level-load code waits.
    do {
        if (NetManager::Get() != nullptr) {
            NetManager::Update(false);
        }
    } while (PumpResourceLoading());
    for (int32_t i = 0; i < GameInitRequiredGlobalData; ++i) {
        init.data[i] = GameInitKeepGlobal(ids[i]);
    }
    // Optional objects, each loaded once and only when the object list names it.
    for (int32_t i = GameInitRequiredGlobalData; i < GlobalData_Count; ++i) {
        if (init.data[i].object != nullptr) {
            continue;
        }
        if (const uint32_t id = GameInitFindGlobalObject(GameInitGlobalDataNames[i], false)) {
            qel::ObjectList::RequestLoad(id);
            GameInitWaitForResources();
            init.data[i] = GameInitKeepGlobal(id);
            if (i == GlobalData_NetworkingInfo) {
                BuildNetworkingInfoTables();
            }
        }
    }
    init.globalDataLoaded = true;
}

const IDMap* GetSymbolIds() {
    return GameInit().symbolIds;
}

bool PumpResourceLoading() {
    qel::FileSystem* top = GetMultiFileSystem();
    if (top == nullptr) {
        return false;
    }
    top->Update();
    return top->IsBusy() == 1;
}

bool InitGame(void* /*context*/) {
    GameInitState& init = GameInit();
    GameInitStep("RecordMainThread");
    init.mainThread = pthread_self();
    init.mainThreadRecorded = true;
    GameInitStep("SetSystemLanguage");
    qel::SetSystemLanguage(0);
    GameInitStep("CreateGameStates");
    CreateGameStates();

    GameInitStep("StackFileSystems");
    StackDecompressor();
    StackThreadedFileSystem();
    StackSectionLayer();

    // The event system's services: the object flags of an instance, the game render layer and the
    // animation system's callback lock, all installed before the dispatcher is built.
    GameInitStep("InstallEventSystemHooks");
    Instance::InstallEventTargetHooks(&qel::ObjectZone::GetObjectFlags);
    GameRender::InstallEventSystemHooks();
    EventSystem::SetAnimationLockHook(&AnimationSharedState::StoreCallbackLock);
    GameInitStep("EventSystem::Create");
    if (!EventSystem::Create()) {
        qel::ReportFatalError("Game initialisation: the event system could not be created\n");
        return false;
    }

    GameInitStep("LoadSymbolIds");
    GameInitLoadSymbolIds();
    RegisterGameTypes();
    GameInitStep("CreateGlobalJobChain");
    if (qel::GetGlobalJobChain() == nullptr) {
        qel::CreateGlobalJobChain();
    }
    qel::PCGameShell* shell = qel::PCGameShell::Get();
    qel::DebugPrintf("Starting in: %s\n", shell != nullptr ? shell->GetStartUnitName() : "");

    GameInitStep("SetResourceRoot");
    GameInitInstallResolveHooks();
    qel::InitResolveSystem(qel::PCGameShell::GetDataRoot());

    GameInitStep("StartSoundManager");
    if (GetSoundManager() == nullptr) {
        SetSoundManager(new SoundManager);
    }

    CreateGameSystems();

    GameInitStep("StartUnit");
    GameFrameState& state = GetGameFrameState();
    const char* startUnit = shell != nullptr ? shell->GetStartUnitName() : "";
    const bool join = shell != nullptr && shell->systemLinkJoin;
    if (std::strlen(startUnit) < 2 && !join) {
        startUnit = GameInitDefaultStartUnit;
        qel::DebugPrintf("No mainmenu and no start unit specified!!! Defaulting to \"%s\"!\n", startUnit);
    }
    std::snprintf(state.nextUnitName, sizeof(state.nextUnitName), "%s", startUnit);

    GameInitStep("ShellFrame");
    qel::PCGameShell::Frame(0.5f);
    return true;
}

void CreateGameSystems() {
    GameInitStep("SetFrontEndStart");
    SetFrontEndStart(true);
    GameInitStep("CreateStreamLayerManager");
    qel::CreateStreamLayerManager();
    GameInitStep("CreateStreamSignalTable");
    qel::CreateStreamSignalTable();
    qel::InstallPlacementManager();
    qel::InstallStreamLayerComponents();
    GameInitStep("InitWorldScene");
    qel::InitWorldScene();
    GameInitStep("CreateGarbageCollector");
    qel::GetGarbageCollector();
    // The script manager exists before any native script type registers and before any script section
    // loads: the global resources below may hold script types.
    GameInitStep("CreateScriptManager");
    qel::ScriptManager::Get();
    qel::ScriptScope::CreateEmpty();

    GameInitStep("LoadObjectAndZoneLists");
    qel::ObjectList::Load(GameInitDataPath("objectlist.txt").c_str());
    qel::ObjectZoneManager::Get()->LoadZoneList(qel::PCGameShell::GetDataRoot());

    // A benchmark run asked for by the render settings starts before the first game-state request, so
    // that its level change follows the main menu's arrival.
    GameInitStep("StartBenchmarkRun");
    if (qel::PCGameShell* shell = qel::PCGameShell::Get();
        shell != nullptr && shell->GetRenderSettings().benchmarkRun) {
        StartCommandLineBenchmarkRun();
    }

    // The shader library is optional: requested only when the file system has it.
    GameInitStep("RequestShaderLib");
    const std::string shaderLib = qel::ObjectList::DataPath("shaderlib");
    qel::FileSystem* top = GetMultiFileSystem();
    if (GameInit().shaderLib == nullptr && top != nullptr && top->FileExists(shaderLib.c_str())) {
        GameInit().shaderLib = qel::ResolveEntry::Request(shaderLib.c_str(), nullptr, nullptr, nullptr,
                                                          nullptr, nullptr, nullptr, 0, 3, false);
    }

    LoadGlobalResources();

    GameInitStep("ResetGameTime");
    ResetGameTime();
    GameInitStep("SeedRandom");
    std::srand(0);

    GameInitStep("CreateWorldNamedValues");
    CreateWorldNamedValues();

    // The hair library's context with its three glue objects, once, before any hair is made.
    GameInitStep("StartDynamicHair");
    DynamicHairComponent::StartUp();

    // Every controller registers once, after the component managers exist and before the first level loads.
    GameInitStep("RegisterComponentManagers");
    qel::ComponentManagerController::RegisterAll();
    GameInitStep("RequestFirstGameState");
    RequestFirstGameState();
    GameInitStep("CreateMacroPermutationManager");
    qel::MacroPermutationManager::Get();
}

void CreateWorldNamedValues() {
    qel::NamedValueMap::CreateGlobal();
    qel::NamedValueComponent::SetReplicationTables(
        {&GameInitNamedValueIsLocalOnly, &GameInitNamedValueRule, &GameInitGameClockMs});
    qel::NamedValueCatalogue::Get();
    qel::NamedValueComponent::ResolveWellKnownSymbols();
    // An animated object gets its named values when its animation is set up.
    Instance::SetTypeDataCreator(qel::TypeName_namedvalue, [](Instance* instance, const void*) -> void* {
        return qel::NamedValueComponent::CreateAndAttach(instance->GetHandle());
    });
}

void ResetWorldNamedValues() {
    qel::NamedValueComponent::DestroyOrphans();
    qel::NamedValueComponent::GetPool().ReleaseSpareBlocks();
    qel::NamedValueMap::DestroyGlobal();
    qel::NamedValueMap::CreateGlobal();
}

void LoadGlobalResources() {
    GameInitStep("LoadGlobalResources");
    GameInitState& init = GameInit();
    uint32_t ids[GlobalResource_Count] = {};
    for (int32_t i = 0; i < GlobalResource_Count; ++i) {
        ids[i] = GameInitFindGlobalObject(GameInitGlobalNames[i], true);
    }
    for (int32_t i = 0; i < GlobalResource_Count; ++i) {
        if (i != GlobalResource_Localization && ids[i] != 0) {
            qel::ObjectList::RequestLoad(ids[i]);
        }
    }
    GameInitWaitForResources();
    init.globals[GlobalResource_GeneralBank] = GameInitKeepGlobal(ids[GlobalResource_GeneralBank]);

    if (ids[GlobalResource_Localization] != 0) {
        qel::ObjectList::RequestLoad(ids[GlobalResource_Localization]);
    }
    // The checkpoint zone (an unknown zone is not requested).
    qel::ObjectZoneManager::Get()->LoadZone(qel::ObjectZoneManager::Get()->FindZoneIDByName("checkpoint"), true,
                                          nullptr, 3);
    GameInitWaitForResources();
    for (int32_t i = GlobalResource_SoundInfo; i < GlobalResource_Count; ++i) {
        init.globals[i] = GameInitKeepGlobal(ids[i]);
    }

    // Optional: loaded once, when the object list names it.
    if (!init.survivalInstinctLoaded) {
        if (const uint32_t id = GameInitFindGlobalObject("GlobalSurvivalInstinct", false)) {
            qel::ObjectList::RequestLoad(id);
            GameInitWaitForResources();
            init.survivalInstinctLoaded = qel::ObjectList::GetLoaded(id) != nullptr;
        }
    }
}

} // namespace Gameloop
