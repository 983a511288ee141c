#include "tools/ashdata/DataSetVerifier.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/camera/CameraDataStore.h"
#include "engine/collide/CollisionShape.h"
#include "engine/core/GameShell.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/MSFileSystem.h"
#include "engine/files/RavorArchiveFileSystem.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/lang/IDMap.h"
#include "engine/files/lang/Language.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/files/resolve/RavorSectionFSLayer.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionTable.h"
#include "engine/fx/EffectTables.h"
#include "engine/object/ObjectList.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/render/MemoryRenderDevice.h"
#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/ArchivePartRanges.h"
#include "tools/ashdata/MountedDataFolder.h"
#include "tools/ashdata/SampleDataSet.h"

#include <chrono>
#include <cinttypes>
#include <map>
#include <utility>

namespace ashdata {

// Records the engine's fatal errors during a check instead of ending the process, so that each failure is
// reported against the file that caused it.
class DataSetVerifier::FatalRecorder : public qel::GameShell {
public:
    FatalRecorder() : m_previous(qel::GetGameShell()) { qel::SetGameShell(this); }
    ~FatalRecorder() override { qel::SetGameShell(m_previous); }
    FatalRecorder(const FatalRecorder&) = delete;
    FatalRecorder& operator=(const FatalRecorder&) = delete;
    int ShowFailDialog(const char* message, int) override {
        m_messages.push_back(message);
        return 0;
    }
    // The first message recorded since the last call (its line ends cut, later lines joined), or empty.
    std::string TakeFirst() {
        std::vector<std::string> messages = std::exchange(m_messages, {});
        if (messages.empty()) {
            return {};
        }
        std::string text = messages[0];
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        for (char& c : text) {
            c = c == '\n' ? ' ' : c;
        }
        return text;
    }

private:
    qel::GameShell* m_previous;
    std::vector<std::string> m_messages;
};

// The resolve chain over a mounted folder: threaded file system and section layer on top, the resolve
// system rooted at the archive's root name.
class DataSetVerifier::ResolveChain {
public:
    explicit ResolveChain(const std::string& root) {
        StackThreadedFileSystem();
        m_below = GetMultiFileSystem();
        m_layer = qel::CreateRavorSectionFSLayer(m_below);
        SetTopFileSystem(m_layer);
        qel::InitResolveSystem(root.c_str());
        // The engine subsystems behind the section classes, so that every section type the engine knows
        // becomes its object (animations need the game's animation store and are not created here).
        qel::InstallObjectResolveHooks();
        qel::InstallAnimResolveHooks();
        qel::InstallCollideResolveHooks();
        qel::InstallFxResolveHooks();
        qel::InstallCameraResolveHooks();
    }
    ~ResolveChain() {
        SetTopFileSystem(m_below);
        delete m_layer;
        qel::ResetSectionTable();
    }
    ResolveChain(const ResolveChain&) = delete;
    ResolveChain& operator=(const ResolveChain&) = delete;

    // Updates until the chain is idle or the time is up; false when it never became idle.
    bool Pump() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_layer->IsBusy() == 1) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            m_layer->Update();
        }
        return true;
    }

private:
    qel::MemoryRenderDevice m_device;
    qel::FileSystem* m_below = nullptr;
    qel::RavorSectionFSLayer* m_layer = nullptr;
};

namespace {

std::string VerifyHashName(uint64_t hash) {
    char text[24];
    snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

} // namespace

void DataSetVerifier::Report(const std::string& file, const std::string& failure) {
    ++m_files;
    if (failure.empty()) {
        fprintf(m_out, "ok %s\n", file.c_str());
    } else {
        ++m_failed;
        fprintf(m_err, "FAILED %s: %s\n", file.c_str(), failure.c_str());
    }
}

void DataSetVerifier::CheckArchives(const MountedDataFolder& mounted,
                                    const std::vector<std::string>& knownPaths) {
    for (const MountedDataFolder::Archive& archive : mounted.Archives()) {
        // Entries are named by their path where the manifest or the checks know it, else by hash.
        std::map<uint64_t, std::string> names = ArchiveBuilder::ReadManifest(archive.setPath);
        for (const std::string& path : knownPaths) {
            names.emplace(qel::RavorPathHash(path.c_str()), path);
        }
        auto nameOf = [&names](uint64_t hash) {
            auto it = names.find(hash);
            return it != names.end() ? it->second : VerifyHashName(hash);
        };
        const ArchivePartRanges ranges(archive.setPath, archive.archive->GetPartCount());
        const qel::RavorEntry* entries = archive.archive->GetEntries();
        const uint32_t count = archive.archive->GetEntryCount();
        int outside = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const std::string problem = ranges.Problem(entries[i]);
            if (!problem.empty()) {
                Report(nameOf(entries[i].pathHash) + " in " + archive.name, problem);
                ++outside;
            }
        }
        // Lookups search the table by halves: an entry out of order hides entries around it.
        std::string order;
        for (uint32_t i = 1; i < count && order.empty(); ++i) {
            if (entries[i].pathHash < entries[i - 1].pathHash) {
                order = "entry " + std::to_string(i) + " (" + nameOf(entries[i].pathHash) +
                        ") is out of hash order, so lookups of the entries around it can miss";
            }
        }
        if (!order.empty() || outside == 0) {
            Report(archive.name, order);
        }
    }
}

void DataSetVerifier::CheckLanguages(const MountedDataFolder& mounted) {
    // The game makes a language installed from the spec masks (an unrestricted base mask installs the
    // first) and its language archives; with none, choosing the languages is fatal.
    qel::DiscoverLanguageArchives();
    qel::FindInstalledLanguage(qel::LanguageEnglish, false);
    std::string failure = m_fatal->TakeFirst();
    if (failure.empty()) {
        qel::FindInstalledLanguage(qel::LanguageEnglish, true);
        failure = m_fatal->TakeFirst();
    }
    if (!failure.empty() && !GetNativeFileSystem()->FileExists(qel::GameSpecMasksFileName)) {
        failure = "missing, so no language is installed: " + failure;
    }
    Report(mounted.GetFolder() + "/" + qel::GameSpecMasksFileName, failure);
    qel::ResetLanguages();
}

void DataSetVerifier::CheckLocalizationTable() {
    char path[512];
    qel::GetLocalizationTablePath(path, sizeof(path));
    qel::LoadLocalizationTable();
    Report(path, m_fatal->TakeFirst());
    qel::ClearLocalization(true);
}

void DataSetVerifier::CheckSymbolIds(const std::string& root) {
    const std::string path = root + "symbol.ids";
    if (!GetMultiFileSystem()->FileExists(path.c_str())) {
        Report(path, "missing (scripts would find no symbol names)");
        return;
    }
    const IDMap symbols(path.c_str());
    std::string failure = m_fatal->TakeFirst();
    if (failure.empty() && symbols.GetLoadedEntries() != symbols.GetEntryCount()) {
        failure = "declares " + std::to_string(symbols.GetEntryCount()) + " ids, but " +
                  std::to_string(symbols.GetLoadedEntries()) + " id lines were read";
    }
    Report(path, failure);
}

void DataSetVerifier::CheckIdList(const std::string& path, bool objects) {
    const bool found =
        objects ? qel::ObjectList::Load(path.c_str()) : qel::ObjectZoneManager::Get()->LoadZoneListFile(path.c_str());
    std::string failure = m_fatal->TakeFirst();
    if (failure.empty() && !found) {
        failure = "missing";
    }
    // The global data objects the game's initialisation and first level load ask for by name.
    if (failure.empty() && objects) {
        for (const char* name : SampleDataSet::GlobalObjectNames()) {
            if (qel::ObjectList::FindIDByName(name) == 0) {
                failure = std::string("the global data object \"") + name + "\" is not listed";
                break;
            }
        }
    }
    // Ids run from 1 up to the last line's: the list's reader skips a damaged line, which leaves its id
    // without a name. Every listed object or zone is loaded from its own resource file.
    const uint32_t count = objects ? qel::ObjectList::GetCount() : qel::ObjectZoneManager::Get()->GetZoneCount();
    for (uint32_t id = 1; failure.empty() && id <= count; ++id) {
        const char* name = objects ? qel::ObjectList::GetName(id) : qel::ObjectZoneManager::Get()->GetZoneName(id);
        name = name != nullptr && name[0] != '\0' ? name : nullptr;
        const std::string file = name != nullptr ? qel::ObjectList::DataPath(name) : std::string();
        if (name == nullptr) {
            failure = "id " + std::to_string(id) + " has no name (its line is damaged or missing)";
        } else if (!GetMultiFileSystem()->FileExists(file.c_str())) {
            failure = std::string(objects ? "object" : "zone") + " \"" + name + "\" (id " +
                      std::to_string(id) + "): its file " + file + " is missing";
        }
    }
    Report(path, failure);
}

std::string DataSetVerifier::VerifyResource(ResolveChain& chain, const std::string& path,
                                            uint32_t* sections) {
    qel::ResolveEntry* entry = qel::ResolveEntry::Request(path.c_str(), nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr, 0, 1, false);
    const bool idle = chain.Pump();
    std::string failure = m_fatal->TakeFirst();
    if (failure.empty()) {
        if (!idle) {
            failure = "still loading after 30 seconds";
        } else if (!qel::ResolveEntry::IsResolvedDeep(entry)) {
            failure = "did not resolve";
        } else if (entry->m_primarySection >= 0 && qel::ResolveEntry::GetPrimaryObject(entry) == nullptr) {
            failure = "its primary section has no object";
        }
    }
    *sections = qel::GetSectionEntryCount();
    qel::ResolveEntry::Release(&entry);
    chain.Pump();
    if (failure.empty() && (qel::GetSectionEntryCount() != 0 || qel::GetResolveEntryCount() != 0)) {
        failure = "sections or resources stayed loaded after the release (" +
                  std::to_string(qel::GetSectionEntryCount()) + " sections, " +
                  std::to_string(qel::GetResolveEntryCount()) + " resources)";
    }
    const std::string later = m_fatal->TakeFirst();
    return failure.empty() ? later : failure;
}

int DataSetVerifier::Run(const char* folder, const std::vector<std::string>& resourcePaths) {
    const bool wholeSet = resourcePaths.empty();
    const std::vector<std::string> paths = wholeSet ? SampleDataSet::ResourcePaths() : resourcePaths;
    FatalRecorder fatal;
    m_fatal = &fatal;
    m_files = 0;
    m_failed = 0;
    int resourceFailures = 0;
    {
        MountedDataFolder mounted(folder, qel::LanguageEnglish);
        if (!mounted.IsMounted()) {
            const std::string failure = fatal.TakeFirst();
            if (failure.empty()) {
                fprintf(m_err, "ashdata: no bigfile.000.ravor in %s\n", folder);
            } else {
                fprintf(m_err, "FAILED %s/bigfile.000.ravor: %s\n", folder, failure.c_str());
            }
            m_fatal = nullptr;
            return 1;
        }
        const std::string root = std::string(GetMainArchiveSet()->GetMainArchive()->GetRootName()) + "\\";
        std::vector<std::string> known = paths;
        for (const char* name : {"local\\locals.bin", "symbol.ids", "objectlist.txt", "zonelist.ids"}) {
            known.push_back(root + name);
        }
        known.push_back(ResourcePayloadPath(GetMainArchiveSet()->GetMainArchive()->GetRootName()));
        CheckArchives(mounted, known);
        if (wholeSet) {
            CheckLanguages(mounted);
            CheckLocalizationTable();
        }
        ResolveChain chain(root);
        if (wholeSet) {
            CheckSymbolIds(root);
            CheckIdList(root + "objectlist.txt", true);
            CheckIdList(root + "zonelist.ids", false);
            qel::ObjectList::Reset();
            qel::ObjectZoneManager::Get()->ClearZoneNames();
        }
        for (const std::string& path : paths) {
            uint32_t sections = 0;
            const std::string failure = VerifyResource(chain, path, &sections);
            if (failure.empty()) {
                fprintf(m_out, "ok %s (%u sections with its dependencies)\n", path.c_str(), sections);
            } else {
                fprintf(m_err, "FAILED %s: %s\n", path.c_str(), failure.c_str());
                ++resourceFailures;
            }
        }
    }
    m_fatal = nullptr;
    fprintf(m_out, "%d data files checked, %d failed\n", m_files, m_failed);
    fprintf(m_out, "%zu resources verified, %d failed\n", paths.size(), resourceFailures);
    return m_failed == 0 && resourceFailures == 0 ? 0 : 1;
}

} // namespace ashdata
