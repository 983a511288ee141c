// The generated sample data set mounted as the game mounts it, for tests of the engine above the file
// layer: written into a temporary folder (beforeMount may add archives, such as a patch set), the native
// sources, the main archives and the spec masks with language 0's text and voice, the file-system chain
// stacked over them (decompressor, threaded file system, section layer), the resolve system rooted at
// "data\" with the object hooks, and the zone manager reset with the sample's zone list. The destructor
// tears it down in reverse order. Job workers are started when none run, and stopped again. One mount at a
// time; main thread.
#pragma once

#include "engine/core/job/JobWorkers.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/lang/ContentFlags.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/files/resolve/RavorSectionFSLayer.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionTable.h"
#include "engine/object/ObjectList.h"
#include "engine/object/ObjectZoneManager.h"
#include "testing/TempDir.h"
#include "tools/ashdata/SampleDataSet.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace qel::objecttest {

class SampleDataMount {
public:
    explicit SampleDataMount(const std::function<void(const std::string& folder)>& beforeMount = {}) {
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
        ObjectZoneManager::Reset();
        InstallObjectResolveHooks();
        EXPECT_TRUE(ObjectZoneManager::Get()->LoadZoneList("data"));
    }

    ~SampleDataMount() {
        ObjectZoneManager::Reset();
        SetTopFileSystem(m_below);
        delete m_layer;
        ResetSectionTable();
        ClearLocalization(true);
        ShutdownFileSystems();
        FreeSpecMasks();
        if (m_startedWorkers) {
            ShutdownJobWorkers();
        }
    }

    SampleDataMount(const SampleDataMount&) = delete;
    SampleDataMount& operator=(const SampleDataMount&) = delete;

    const ash::testing::TempDir& Dir() const { return m_dir; }

private:
    ash::testing::TempDir m_dir;
    bool m_startedWorkers = false;
    FileSystem* m_below = nullptr;
    RavorSectionFSLayer* m_layer = nullptr;
};

} // namespace qel::objecttest
