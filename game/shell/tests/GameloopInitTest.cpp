#include "engine/core/event/EventSystem.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/resolve/RavorSectionFSLayer.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/object/NamedValue.h"
#include "engine/object/NamedValueComponent.h"
#include "engine/object/ObjectList.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/render/HairLibrary.h"
#include "engine/stream/MarkupManager.h"
#include "game/net/NetManager.h"
#include "game/shell/GameFrameState.h"
#include "game/shell/GameStates.h"
#include "game/shell/Gameloop.h"
#include "game/shell/PCGameShell.h"
#include "platform/app/YvComponents.h"
#include "testing/ChildProcess.h"
#include "testing/FatalErrorRecorder.h"
#include "testing/PlatformHome.h"
#include "testing/TempDir.h"
#include "tools/ashdata/SampleDataSet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using ash::testing::RunInChild;

std::vector<std::string> s_initTestSteps;
// What held when a step started: the event system's hooks at its creation, the object list at the global
// resources' load.
bool s_initTestHooksBeforeCreate = false;
bool s_initTestNoDispatcherBeforeCreate = false;
uint32_t s_initTestObjectsBeforeGlobals = 0;

void GameloopInitTestObserve(const char* step) {
    s_initTestSteps.push_back(step);
    if (std::strcmp(step, "EventSystem::Create") == 0) {
        s_initTestHooksBeforeCreate = EventSystem::GetTargetHooks().getObjectFlags != nullptr;
        s_initTestNoDispatcherBeforeCreate = EventSystem::Get() == nullptr;
    } else if (std::strcmp(step, "LoadGlobalResources") == 0) {
        s_initTestObjectsBeforeGlobals = qel::ObjectList::GetCount();
    }
}

// Child-process check: prints the failed condition and answers its line number.
#define INIT_TEST_CHECK(condition)                                                                           \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "failed: %s\n", #condition);                                                \
            return __LINE__;                                                                                 \
        }                                                                                                    \
    } while (0)

// The file systems over the test folder's sample data set, mounted as the game mounts them, with the data
// root of its main archive set.
bool GameloopInitTestMount() {
    SetUpFileSystems();
    if (!MountMainArchives()) {
        return false;
    }
    qel::PCGameShell::SetDataRoot(GetMainArchiveSet()->GetRootName());
    return true;
}

// The game initialisation on the sample data set (the test folder holds it): every step in its order, the
// systems it builds and the global resources loaded, with the default start unit.
TEST(GameloopInitTest, InitRunsItsStepsInOrderAndLoadsTheGlobalResources) {
    ash::testing::PlatformHome home;
    const int result = RunInChild([] {
        // The shell frame that ends the initialisation runs the application's frame update.
        INIT_TEST_CHECK(yv::CreateComponents(nullptr));
        ash::testing::FatalErrorRecorder recorder;
        qel::PCGameShell shell;
        qel::PCGameShell::ResetProcessState();
        INIT_TEST_CHECK(GameloopInitTestMount());
        qel::FileSystem* mounted = GetMultiFileSystem();

        // Clocks left over from an earlier run start again from 0 (no saved global-state record).
        GetGameFrameState().gameClockMs = 5000;
        GetGameFrameState().playTimeUs = 7000000;
        GetGameFrameState().loopFlags = LoopFlagPaused;
        GetGameClock(0).lastAdvanceUs = 123;

        Gameloop::SetInitStepObserver(&GameloopInitTestObserve);
        INIT_TEST_CHECK(Gameloop::InitGame(nullptr));
        Gameloop::SetInitStepObserver(nullptr);

        const std::vector<std::string> expected = {
            "RecordMainThread",
            "SetSystemLanguage",
            "CreateGameStates",
            "StackFileSystems",
            "InstallEventSystemHooks",
            "EventSystem::Create",
            "LoadSymbolIds",
            "RegisterGameTypes",
            "PauseManager::AddListener",
            "CreateGlobalJobChain",
            "SetResourceRoot",
            "StartSoundManager",
            "SetFrontEndStart",
            "CreateStreamLayerManager",
            "CreateStreamSignalTable",
            "InitWorldScene",
            "CreateGarbageCollector",
            "CreateScriptManager",
            "LoadObjectAndZoneLists",
            "StartBenchmarkRun",
            "RequestShaderLib",
            "LoadGlobalResources",
            "ResetGameTime",
            "SeedRandom",
            "CreateWorldNamedValues",
            "StartDynamicHair",
            "RegisterComponentManagers",
            "RequestFirstGameState",
            "CreateMacroPermutationManager",
            "StartUnit",
            "ShellFrame",
        };
        for (size_t i = 0; i < s_initTestSteps.size() || i < expected.size(); ++i) {
            const std::string got = i < s_initTestSteps.size() ? s_initTestSteps[i] : "(none)";
            const std::string want = i < expected.size() ? expected[i] : "(none)";
            if (got != want) {
                std::fprintf(stderr, "step %zu: %s, expected %s\n", i, got.c_str(), want.c_str());
                return 1000 + int(i);
            }
        }
        INIT_TEST_CHECK(s_initTestHooksBeforeCreate);
        INIT_TEST_CHECK(s_initTestNoDispatcherBeforeCreate);
        INIT_TEST_CHECK(s_initTestObjectsBeforeGlobals == 12);

        INIT_TEST_CHECK(recorder.Dialogs().empty());
        INIT_TEST_CHECK(EventSystem::Get() != nullptr);
        // Three layers went on top of the mounted chain.
        INIT_TEST_CHECK(GetMultiFileSystem() != mounted);
        INIT_TEST_CHECK(GetThreadedFileSystem() != nullptr && GetDecompressor() != nullptr);
        INIT_TEST_CHECK(std::strcmp(qel::GetDataRootPath(), "data\\") == 0);
        INIT_TEST_CHECK(Gameloop::GetSymbolIds() != nullptr);
        // The hair library's context holds its three glue objects.
        INIT_TEST_CHECK(qel::HairLibrary::GetContext() != nullptr);
        INIT_TEST_CHECK(qel::HairLibrary::GetContext()->allocator != nullptr &&
                        qel::HairLibrary::GetContext()->bufferAlloc != nullptr &&
                        qel::HairLibrary::GetContext()->errorHandler != nullptr);
        // The global named-value table exists and replication reads the game clock.
        INIT_TEST_CHECK(qel::NamedValueMap::GetGlobal() != nullptr);
        INIT_TEST_CHECK(qel::NamedValueComponent::GetReplicationTables().gameClockMs != nullptr);
        INIT_TEST_CHECK(qel::NamedValueComponent::GetReplicationTables().gameClockMs() == 0);
        for (int32_t i = 0; i < Gameloop::GlobalResource_Count; ++i) {
            const Gameloop::GlobalResourceRecord& global =
                Gameloop::GetGlobalResource(Gameloop::GlobalResourceIndex(i));
            INIT_TEST_CHECK(global.object != nullptr);
            INIT_TEST_CHECK(global.object->id == uint32_t(i + 1));
        }
        INIT_TEST_CHECK(qel::ObjectZoneManager::Get()->FindZoneIDByName("zyx_main_menu") == 1);
        INIT_TEST_CHECK(std::strcmp(GetGameFrameState().nextUnitName, "DefaultInvalidStartUnit") == 0);
        INIT_TEST_CHECK(GetGameFrameState().lockedStepMode == 1);
        INIT_TEST_CHECK(GetMarkupManager() != nullptr && GetMarkupSpatialIndex() != nullptr);
        INIT_TEST_CHECK(GetGameFrameState().gameClockMs == 0 && GetGameFrameState().playTimeUs == 0);
        INIT_TEST_CHECK(GetGameFrameState().loopFlags == 0 && GetGameClock(0).lastAdvanceUs == 0);
        // The random generator starts from seed 0.
        const int firstDraw = std::rand();
        std::srand(0);
        INIT_TEST_CHECK(firstDraw == std::rand());
        // The front-end start asks the booting game for the menus.
        INIT_TEST_CHECK(IsFrontEndStart());
        INIT_TEST_CHECK(NetManager::Get() != nullptr);
        INIT_TEST_CHECK(NetManager::GetCurrentGameStateID() == GameStateID_Booting);
        INIT_TEST_CHECK(NetManager::GetNextGameStateID() == GameStateID_Menuing);

        INIT_TEST_CHECK(Gameloop::IsMainThread());
        bool otherIsMain = true;
        std::thread other([&otherIsMain] { otherIsMain = Gameloop::IsMainThread(); });
        other.join();
        INIT_TEST_CHECK(!otherIsMain);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// After the initialisation the first frames of the main loop carry the booting game into the menus.
TEST(GameloopInitTest, FirstFramesAfterInitReachMenuing) {
    ash::testing::PlatformHome home;
    const int result = RunInChild([] {
        INIT_TEST_CHECK(yv::CreateComponents(nullptr));
        ash::testing::FatalErrorRecorder recorder;
        qel::PCGameShell shell;
        qel::PCGameShell::ResetProcessState();
        INIT_TEST_CHECK(GameloopInitTestMount());
        INIT_TEST_CHECK(Gameloop::InitGame(nullptr));
        for (int frame = 0; frame < 10 && NetManager::GetCurrentGameStateID() != GameStateID_Menuing;
             ++frame) {
            Gameloop::RunFrame();
        }
        INIT_TEST_CHECK(NetManager::GetCurrentGameStateID() == GameStateID_Menuing);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// A start unit of two characters or more is kept; a shorter one becomes the default unless the game joins
// a system-link session.
TEST(GameloopInitTest, StartUnitFallsBackToTheDefaultOnlyWithoutNameOrJoin) {
    struct Case {
        const char* name;
        bool join;
        const char* expected;
    };
    const Case cases[] = {
        {"", false, "DefaultInvalidStartUnit"},
        {"x", false, "DefaultInvalidStartUnit"},
        {"x", true, "x"},
        {"zyx_main_menu", false, "zyx_main_menu"},
    };
    ash::testing::PlatformHome home;
    for (const Case& c : cases) {
        const int result = RunInChild([&c] {
            INIT_TEST_CHECK(yv::CreateComponents(nullptr));
            ash::testing::FatalErrorRecorder recorder;
            qel::PCGameShell shell;
            qel::PCGameShell::ResetProcessState();
            shell.SetStartUnitName(c.name);
            shell.systemLinkJoin = c.join;
            INIT_TEST_CHECK(GameloopInitTestMount());
            INIT_TEST_CHECK(Gameloop::InitGame(nullptr));
            INIT_TEST_CHECK(std::strcmp(GetGameFrameState().nextUnitName, c.expected) == 0);
            return 0;
        });
        EXPECT_EQ(result, 0) << "start unit \"" << c.name << "\", join " << c.join;
    }
}

// A data set whose object list names the five global resources and whose archive holds the files of all
// but the missing one (each an object section of the id the list gives it).
bool GameloopInitTestWriteSet(const std::string& folder, const char* missing) {
    const char* const names[] = {"generalbank", "globalsoundinfo", "globalaniminfo", "globallocalization",
                                 "globaluiinfo"};
    std::string list = "5\r\n";
    std::vector<ashdata::DrmResource> resources;
    for (uint32_t i = 0; i < 5; ++i) {
        list += std::to_string(i + 1) + "," + names[i] + "\r\n";
        if (std::strcmp(names[i], missing) == 0) {
            continue;
        }
        ashdata::DrmResource resource;
        resource.path = std::string("data\\") + names[i] + ".drm";
        resource.builder.AddSection(qel::SectionType_Object, i + 1,
                                    ashdata::SectionPayloadBuilder(std::string(256, '\0')));
        resource.builder.SetPrimarySection(0);
        resources.push_back(std::move(resource));
    }
    ashdata::ArchiveBuilder builder;
    std::string error;
    return builder.AddFile("data\\objectlist.txt", list, qel::UnrestrictedSpecMask, &error) &&
           ashdata::WriteResourceArchive(builder, "data", resources, folder + "/bigfile.000", &error);
}

// A required global resource that the object list does not name, or whose file is missing, is reported
// through the fatal path by name; the others still load and the missing one stays null.
TEST(GameloopInitTest, MissingGlobalResourceIsReportedAndTheOthersLoad) {
    struct Case {
        const char* label;
        const char* list; // replaces the data set's object list when set
        const char* message;
    };
    const Case cases[] = {
        {"not in the object list",
         "4\r\n1,generalbank\r\n2,globalsoundinfo\r\n3,globalaniminfo\r\n4,globallocalization\r\n",
         "\"globaluiinfo\" is not in the object list"},
        {"listed without its file", nullptr, "\"globaluiinfo\": its file data\\globaluiinfo.drm is missing"},
    };
    for (const Case& c : cases) {
        ash::testing::TempDir folder;
        ASSERT_TRUE(GameloopInitTestWriteSet(folder.Path(), "globaluiinfo"));
        const int result = RunInChild([&c, &folder] {
            ash::testing::FatalErrorRecorder recorder;
            SetUpFileSystems(folder.Path().c_str());
            INIT_TEST_CHECK(MountMainArchives());
            StackThreadedFileSystem();
            StackSectionLayer();
            qel::InitResolveSystem("data\\");
            qel::InstallObjectResolveHooks();
            if (c.list != nullptr) {
                qel::ObjectList::SetFromText(c.list, std::strlen(c.list));
            } else {
                INIT_TEST_CHECK(qel::ObjectList::Load("data\\objectlist.txt"));
            }

            Gameloop::LoadGlobalResources();

            const std::vector<ash::testing::FatalErrorRecorder::Dialog> dialogs = recorder.Dialogs();
            INIT_TEST_CHECK(dialogs.size() == 1);
            INIT_TEST_CHECK(dialogs[0].message.find(c.message) != std::string::npos);
            INIT_TEST_CHECK(Gameloop::GetGlobalResource(Gameloop::GlobalResource_UiInfo).object == nullptr);
            INIT_TEST_CHECK(Gameloop::GetGlobalResource(Gameloop::GlobalResource_GeneralBank).object !=
                            nullptr);
            INIT_TEST_CHECK(Gameloop::GetGlobalResource(Gameloop::GlobalResource_Localization).object !=
                            nullptr);
            return 0;
        });
        EXPECT_EQ(result, 0) << c.label;
    }
}

// The second group of global data loads once: the seven required objects of the sample, none of the
// optional ones (the sample's list does not name them), and a second call requests nothing again.
TEST(GameloopInitTest, GlobalDataLoadsOnceWithTheOptionalObjectsLeftOut) {
    const int result = RunInChild([] {
        ash::testing::FatalErrorRecorder recorder;
        SetUpFileSystems();
        INIT_TEST_CHECK(MountMainArchives());
        StackThreadedFileSystem();
        StackSectionLayer();
        qel::InitResolveSystem("data\\");
        qel::InstallObjectResolveHooks();
        INIT_TEST_CHECK(qel::ObjectList::Load("data\\objectlist.txt"));

        INIT_TEST_CHECK(!Gameloop::IsGlobalDataLoaded());
        Gameloop::LoadGlobalData();
        INIT_TEST_CHECK(Gameloop::IsGlobalDataLoaded());
        INIT_TEST_CHECK(recorder.Dialogs().empty());
        for (int32_t i = 0; i < Gameloop::GlobalData_Count; ++i) {
            const bool loaded = Gameloop::GetGlobalData(Gameloop::GlobalDataIndex(i)).object != nullptr;
            INIT_TEST_CHECK(loaded == (i < Gameloop::GlobalData_PACInfo));
        }

        const uint32_t weather = qel::ObjectList::FindIDByName("globalweather");
        qel::ObjectList::Release(weather);
        while (Gameloop::PumpResourceLoading()) {
        }
        INIT_TEST_CHECK(qel::ObjectList::GetLoaded(weather) == nullptr);
        Gameloop::LoadGlobalData();
        while (Gameloop::PumpResourceLoading()) {
        }
        INIT_TEST_CHECK(qel::ObjectList::GetLoaded(weather) == nullptr);
        return 0;
    });
    EXPECT_EQ(result, 0);
}

} // namespace
