// The sample data set mounted as the game mounts it (SampleDataMount), for the stream tests, with the
// localization table read and the stream units and level state cleared; they are cleared again first when
// the world ends, then the mount is torn down. One world at a time.
#pragma once

#include "engine/files/FileSystemChain.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/instance/Instance.h"
#include "engine/object/ObjectZone.h"
#include "engine/stream/StreamLayerComponent.h"
#include "engine/object/tests/SampleDataMount.h"
#include "engine/stream/Runnables.h"
#include "engine/stream/NotificationDisplayManagerBase.h"
#include "engine/stream/PauseManager.h"
#include "engine/stream/StreamGameHooks.h"
#include "engine/stream/StreamLevelLoad.h"
#include "engine/stream/StreamUnit.h"
#include "testing/FatalErrorRecorder.h"
#include "testing/TempDir.h"
#include "tools/ashdata/ArchiveBuilder.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace qel::streamtest {

class SampleStreamWorld {
public:
    // beforeMount may add archives to the folder (such as a patch set) before it is mounted.
    explicit SampleStreamWorld(const std::function<void(const std::string& folder)>& beforeMount = {})
        : m_mount(beforeMount) {
        // A destroyed instance gives its components and its object zone request back, as in the game.
        Instance::InstallObjectLibraryHooks();
        InstallStreamLayerComponents();
        LoadLocalizationTable();
        StreamUnit::ResetAll();
        ClearLevelDataMissing();
        GetPauseManager()->Reset();
    }

    ~SampleStreamWorld() {
        StreamUnit::ResetAll();
        GetRunnables().Clear();
        ClearLevelDataMissing();
        GetNotificationDisplayManager()->DismissAll(true);
        GetPauseManager()->Reset();
        SetStreamGameHooks({});
        Settle();
        Instance::SetZoneRelease(nullptr);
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

    const ash::testing::TempDir& Dir() const { return m_mount.Dir(); }
    ash::testing::FatalErrorRecorder& Recorder() { return m_recorder; }
    // The fail dialogs the test expects by its end (none unless set).
    void ExpectDialogs(size_t count) { m_expectedDialogs = count; }

private:
    ash::testing::FatalErrorRecorder m_recorder;
    size_t m_expectedDialogs = 0;
    objecttest::SampleDataMount m_mount;
};

} // namespace qel::streamtest
