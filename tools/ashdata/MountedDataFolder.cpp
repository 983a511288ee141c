#include "tools/ashdata/MountedDataFolder.h"

#include "engine/core/job/JobWorkers.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/MSFileSystem.h"
#include "engine/files/MultiFileSystem.h"
#include "engine/files/RavorArchiveFileSystem.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"

namespace ashdata {

MountedDataFolder::MountedDataFolder(const char* folder, int32_t language) : m_folder(folder) {
    if (!qel::AreJobWorkersRunning()) {
        qel::CreateJobWorkers(qel::GetLogicalProcessorCount());
        m_startedWorkers = true;
    }
    SetUpFileSystems(folder);
    m_mounted = GetNativeFileSystem()->FileExists("bigfile.000.ravor") && MountMainArchives();
    if (!m_mounted) {
        return;
    }
    qel::LoadGameSpecMasks();
    // The content flags the game sets for one text and voice language.
    uint64_t flags = qel::SpecMaskSelector.Set(0, 0xFF);
    flags = qel::SpecMaskText.Set(flags, 1ull << language);
    flags = qel::SpecMaskVoice.Set(flags, 1ull << language);
    qel::RegisterLanguage(language);
    qel::SetCurrentSpecMask(flags);
    qel::RescanAllArchiveSets();
    GetMultiFileSystem()->SetSpecMask(&flags);
    StackDecompressor();
}

MountedDataFolder::~MountedDataFolder() {
    ShutdownFileSystems();
    qel::FreeSpecMasks();
    if (m_startedWorkers) {
        qel::ShutdownJobWorkers();
    }
}

std::vector<MountedDataFolder::Archive> MountedDataFolder::Archives() const {
    std::vector<Archive> archives;
    MultiFileSystem* base = GetBaseMultiFileSystem();
    for (uint32_t i = 0; m_mounted && i < base->GetLayerCount(); ++i) {
        auto* set = static_cast<qel::SpecializedRavorArchiveFileSystem*>(base->GetLayer(i).fs);
        for (size_t e = 0; e < set->GetExtras().size(); ++e) {
            const std::string& name = set->GetExtraNames()[e];
            archives.push_back({set->GetExtras()[e], m_folder + "/" + name, name});
        }
        const std::string name = base->GetLayer(i).name;
        archives.push_back({set->GetMainArchive(), m_folder + "/" + name, name});
    }
    return archives;
}

bool MountedDataFolder::ServingArchive(const char* path, Archive* out) const {
    MultiFileSystem* base = GetBaseMultiFileSystem();
    for (uint32_t i = 0; m_mounted && i < base->GetLayerCount(); ++i) {
        auto* set = static_cast<qel::SpecializedRavorArchiveFileSystem*>(base->GetLayer(i).fs);
        if (!set->FileExists(path)) {
            continue;
        }
        const std::vector<qel::RavorArchiveFileSystem*>& extras = set->GetExtras();
        for (size_t e = 0; e < extras.size(); ++e) {
            if (extras[e]->FileExists(path)) {
                const std::string& name = set->GetExtraNames()[e];
                *out = {extras[e], m_folder + "/" + name, name};
                return true;
            }
        }
        const std::string name = base->GetLayer(i).name;
        *out = {set->GetMainArchive(), m_folder + "/" + name, name};
        return true;
    }
    return false;
}

} // namespace ashdata
