// An archive set: one main ravor archive plus the language and content archives of the same name family
// that match the current content flags, searched as one file system (extras in front of the main
// archive). Every operation forwards to the set's own multi-file system.
//
// The set owns its main archive, its multi-file system and the extra archives it mounts; it does not own
// the native file system it reads through. Sets register themselves in a process-wide registry (creation
// order) and leave it when destroyed. Open, Rescan and destruction run on the main thread; layer edits
// hold the threaded file system's lock (RescanAllArchiveSets drains the chain first).
#pragma once

#include "engine/files/FileSystemLayer.h"
#include "engine/files/MultiFileSystem.h"
#include "engine/files/RavorArchiveFileSystem.h"

#include <string>
#include <vector>

namespace qel {

class SpecializedRavorArchiveFileSystem : public FileSystemLayer {
public:
    static constexpr uint32_t SetNameSize = 160;

    explicit SpecializedRavorArchiveFileSystem(FileSystem* native);
    ~SpecializedRavorArchiveFileSystem() override;
    SpecializedRavorArchiveFileSystem(const SpecializedRavorArchiveFileSystem&) = delete;
    SpecializedRavorArchiveFileSystem& operator=(const SpecializedRavorArchiveFileSystem&) = delete;

    // Opens the main archive of the set ("bigfile.000", "PATCH1.000", ...); with scan, mounts the extras
    // that match the current content flags. False when the main archive did not open.
    virtual bool OpenArchive(const char* setName, bool scan);
    virtual const char* GetRootName();

    // Drops every extra archive and mounts those the spec-mask table names for the current content
    // flags and registered languages (only when the main archive opened).
    void Rescan();

    bool IsOpened() const { return m_opened; }
    const char* GetSetName() const { return m_setName; }
    RavorArchiveFileSystem* GetMainArchive() { return &m_main; }
    MultiFileSystem* GetLayers() { return &m_layers; }
    const std::vector<RavorArchiveFileSystem*>& GetExtras() const { return m_extras; }
    // The name each extra archive was opened with (same order as GetExtras).
    const std::vector<std::string>& GetExtraNames() const { return m_extraNames; }

private:
    // One pass over the spec-mask table for the given languages; answers how many archives it mounted.
    uint32_t RescanPass(const std::string& prefix, int32_t currentText, int32_t currentVoice);

    MultiFileSystem m_layers;
    FileSystem* m_native;
    RavorArchiveFileSystem m_main;
    std::vector<RavorArchiveFileSystem*> m_extras;
    std::vector<std::string> m_extraNames;
    char m_setName[SetNameSize] = {};
    bool m_opened = false;
};

// Creates a set over the native file system and registers it; the caller deletes it.
SpecializedRavorArchiveFileSystem* CreateArchiveSet(FileSystem* native);
// The live sets in creation order.
const std::vector<SpecializedRavorArchiveFileSystem*>& GetArchiveSets();
// For a change of the content flags: drains the top file system, then rescans every set under the
// threaded file system's lock.
void RescanAllArchiveSets();

} // namespace qel
