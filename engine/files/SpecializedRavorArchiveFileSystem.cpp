#include "engine/files/SpecializedRavorArchiveFileSystem.h"

#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/ThreadedFileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace qel {

namespace {

std::vector<SpecializedRavorArchiveFileSystem*>& ArchiveSetRegistry() {
    static std::vector<SpecializedRavorArchiveFileSystem*> sets;
    return sets;
}

// Index of the lowest set bit of a 28-bit language field, 32 when it is 0.
int32_t ArchiveSetLowestBit(uint64_t field) {
    return field == 0 ? 32 : __builtin_ctzll(field);
}

} // namespace

SpecializedRavorArchiveFileSystem::SpecializedRavorArchiveFileSystem(FileSystem* native)
    : FileSystemLayer(&m_layers), m_native(native), m_main(native) {
    m_layers.InsertLayerUnlocked(&m_main, false, false);
    ArchiveSetRegistry().push_back(this);
}

SpecializedRavorArchiveFileSystem::~SpecializedRavorArchiveFileSystem() {
    std::vector<SpecializedRavorArchiveFileSystem*>& sets = ArchiveSetRegistry();
    sets.erase(std::remove(sets.begin(), sets.end(), this), sets.end());
    for (RavorArchiveFileSystem* extra : m_extras) {
        m_layers.RemoveLayerUnlocked(extra);
        delete extra;
    }
}

bool SpecializedRavorArchiveFileSystem::OpenArchive(const char* setName, bool scan) {
    snprintf(m_setName, sizeof(m_setName), "%s", setName);
    // The set's name family ends where its last ".000" starts.
    const char* found = nullptr;
    for (const char* at = strstr(m_setName, ".000"); at != nullptr; at = strstr(at + 1, ".000")) {
        found = at;
    }
    if (found != nullptr) {
        m_setName[found - m_setName] = '\0';
    }
    m_opened = m_main.Open(setName);
    if (m_opened && scan) {
        Rescan();
    }
    return m_opened;
}

const char* SpecializedRavorArchiveFileSystem::GetRootName() {
    return m_main.GetRootName();
}

uint32_t SpecializedRavorArchiveFileSystem::RescanPass(const std::string& prefix, int32_t currentText,
                                                       int32_t currentVoice) {
    uint64_t flags = GetCurrentSpecMask();
    uint32_t mounted = 0;
    for (const SpecMaskRecord& record : GetSpecMaskTable()) {
        if (IsUnrestrictedMask(record.mask)) {
            continue;
        }
        int32_t text = SpecMaskText.IsAny(record.mask) ? -1 : TextLanguageOfMask(record.mask);
        int32_t voice = SpecMaskVoice.IsAny(record.mask) ? -1 : VoiceLanguageOfMask(record.mask);
        if (!((text == -1 || text == currentText) && (voice == -1 || voice == currentVoice) &&
              SpecMaskPasses(record.mask, flags))) {
            continue;
        }
        if (!((text == -1 || IsLanguageRegistered(text)) && (voice == -1 || IsLanguageRegistered(voice)))) {
            continue;
        }
        for (const SpecMaskName& item : record.names) {
            std::string name = item.name;
            size_t suffix = name.find(".ravor");
            if (suffix != std::string::npos) {
                name.resize(suffix);
            }
            if (name.find(prefix) == std::string::npos || name.find(".000") == std::string::npos) {
                continue;
            }
            RavorArchiveFileSystem* archive = new RavorArchiveFileSystem(m_native);
            if (!archive->Open(name.c_str())) {
                delete archive;
                continue;
            }
            uint64_t mask = record.mask;
            archive->SetSpecMask(&mask);
            m_extras.push_back(archive);
            m_extraNames.push_back(name);
            InsertLayer(&m_layers, archive, false, true);
            if (SpecMaskSelector.Value(record.mask) == 0xFF) {
                archive->SetLocationsUnchecked(false);
            }
            ++mounted;
        }
    }
    return mounted;
}

void SpecializedRavorArchiveFileSystem::Rescan() {
    if (!m_opened) {
        return;
    }
    for (RavorArchiveFileSystem* extra : m_extras) {
        RemoveLayer(&m_layers, extra);
        delete extra;
    }
    m_extras.clear();
    m_extraNames.clear();
    std::string prefix = m_setName;
    size_t slash = prefix.find_last_of("\\/");
    if (slash != std::string::npos) {
        prefix = prefix.substr(slash + 1);
    }
    prefix += "_";
    uint64_t flags = GetCurrentSpecMask();
    int32_t currentText = ArchiveSetLowestBit(SpecMaskText.Value(flags));
    int32_t currentVoice = ArchiveSetLowestBit(SpecMaskVoice.Value(flags));
    if (RescanPass(prefix, currentText, currentVoice) != 0) {
        return;
    }
    const std::vector<int32_t>& languages = GetRegisteredLanguages();
    if (!languages.empty()) {
        RescanPass(prefix, languages.front(), languages.front());
    }
}

SpecializedRavorArchiveFileSystem* CreateArchiveSet(FileSystem* native) {
    return new SpecializedRavorArchiveFileSystem(native);
}

const std::vector<SpecializedRavorArchiveFileSystem*>& GetArchiveSets() {
    return ArchiveSetRegistry();
}

void RescanAllArchiveSets() {
    if (FileSystem* top = GetMultiFileSystem()) {
        top->WaitIdle();
    }
    ThreadedFileSystem* threaded = ThreadedFileSystem::GetActive();
    if (threaded != nullptr) {
        threaded->Lock();
    }
    for (SpecializedRavorArchiveFileSystem* set : ArchiveSetRegistry()) {
        set->Rescan();
    }
    if (threaded != nullptr) {
        threaded->Unlock();
    }
}

} // namespace qel
