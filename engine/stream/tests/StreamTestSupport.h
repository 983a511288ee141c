// The sample data set mounted as the game mounts it, for the stream tests: written into a temporary folder,
// the file-system chain stacked over it (decompressor, threaded file system, section layer), the resolve
// system rooted at "data\", the zone list and the localization table read. Everything is torn down in
// reverse order, the stream units and the level state first. One world at a time.
#pragma once

#include "engine/core/job/JobWorkers.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/lang/ContentFlags.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/files/resolve/RavorSectionFSLayer.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionTable.h"
#include "engine/object/ObjectList.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/stream/LevelRunnable.h"
#include "engine/stream/NotificationDisplayManagerBase.h"
#include "engine/stream/PauseManager.h"
#include "engine/stream/StreamGameHooks.h"
#include "engine/stream/StreamLevelLoad.h"
#include "engine/stream/StreamUnit.h"
#include "testing/FatalErrorRecorder.h"
#include "testing/TempDir.h"
#include "tools/ashdata/SampleDataSet.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace qel::streamtest {

class SampleStreamWorld {
public:
    // beforeMount may add archives to the folder (such as a patch set) before it is mounted.
    explicit SampleStreamWorld(const std::function<void(const std::string& folder)>& beforeMount = {}) {
        std::string error;
        EXPECT_TRUE(ashdata::SampleDataSet::Write(m_dir.Path(), &error)) << error;
        if (beforeMount) {
            beforeMount(m_dir.Path());
        }
        if (!AreJobWorkersRunning()) {
            CreateJobWorkers(GetLogicalProcessorCount());
            m_startedWorkers = true;
        }
        SetUpFileSystems(m_dir.Path().c_str());
        EXPECT_TRUE(MountMainArchives());
        LoadGameSpecMasks();
        uint64_t flags = SpecMaskSelector.Set(0, 0xFF);
        flags = SpecMaskText.Set(flags, 1);
        flags = SpecMaskVoice.Set(flags, 1);
        RegisterLanguage(0);
        SetCurrentSpecMask(flags);
        RescanAllArchiveSets();
        GetMultiFileSystem()->SetSpecMask(&flags);
        StackDecompressor();
        StackThreadedFileSystem();
        m_below = GetMultiFileSystem();
        m_layer = CreateRavorSectionFSLayer(m_below);
        SetTopFileSystem(m_layer);
        InitResolveSystem("data\\");
        InstallObjectResolveHooks();
        EXPECT_TRUE(ObjectZoneManager::Get()->LoadZoneList("data"));
        LoadLocalizationTable();
        StreamUnit::ResetAll();
        ClearLevelDataMissing();
        GetPauseManager()->Reset();
    }

    ~SampleStreamWorld() {
        StreamUnit::ResetAll();
        GetLevelRunnable().Clear();
        ClearLevelDataMissing();
        GetNotificationDisplayManager()->DismissAll(true);
        GetPauseManager()->Reset();
        SetStreamGameHooks({});
        Settle();
        SetTopFileSystem(m_below);
        delete m_layer;
        ResetSectionTable();
        ObjectZoneManager::Get()->ClearZoneNames();
        ClearLocalization(true);
        ShutdownFileSystems();
        FreeSpecMasks();
        if (m_startedWorkers) {
            ShutdownJobWorkers();
        }
        EXPECT_EQ(m_recorder.Dialogs().size(), m_expectedDialogs);
    }

    SampleStreamWorld(const SampleStreamWorld&) = delete;
    SampleStreamWorld& operator=(const SampleStreamWorld&) = delete;

    // Updates the file system and pumps the unit loader until the file system is idle (bounded by a
    // deadline; false when it never became idle).
    bool Settle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            GetMultiFileSystem()->Update();
            StreamUnit::Pump(false, false);
        } while (GetMultiFileSystem()->IsBusy() != 0);
        StreamUnit::Pump(false, false);
        return true;
    }

    const ash::testing::TempDir& Dir() const { return m_dir; }
    ash::testing::FatalErrorRecorder& Recorder() { return m_recorder; }
    // The fail dialogs the test expects by its end (none unless set).
    void ExpectDialogs(size_t count) { m_expectedDialogs = count; }

private:
    ash::testing::FatalErrorRecorder m_recorder;
    ash::testing::TempDir m_dir;
    bool m_startedWorkers = false;
    size_t m_expectedDialogs = 0;
    FileSystem* m_below = nullptr;
    RavorSectionFSLayer* m_layer = nullptr;
};

} // namespace qel::streamtest
