// A data folder mounted as the game mounts it: native sources rooted at the folder, the base multi-file
// system with "bigfile.000" and "PATCH1.000.ravor" when present, "game.specmasks.toc", the language
// archives of one language, and the decompressing layer on top (run by the job workers, started here when
// none run). The destructor takes all of it down again, spec masks included.
//
// The engine's file-system chain and spec-mask table are process-wide: one mounted folder at a time, on the
// main thread. A missing main archive leaves the folder unmounted; a broken one is reported through the
// engine's fatal path first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qel {
class RavorArchiveFileSystem;
}

namespace ashdata {

class MountedDataFolder {
public:
    // One archive of the chain: its reader, the set path its parts and manifest are named from
    // ("<folder>/<name>") and the name of its layer or extra archive.
    struct Archive {
        const qel::RavorArchiveFileSystem* archive = nullptr;
        std::string setPath;
        std::string name;
    };

    MountedDataFolder(const char* folder, int32_t language);
    ~MountedDataFolder();
    MountedDataFolder(const MountedDataFolder&) = delete;
    MountedDataFolder& operator=(const MountedDataFolder&) = delete;

    bool IsMounted() const { return m_mounted; }
    const std::string& GetFolder() const { return m_folder; }

    // Every archive of the chain, front layer first, each set's extras before its main archive.
    std::vector<Archive> Archives() const;
    // The archive that serves the path under the current spec mask (the extra archive of a set when one
    // holds it, else the set's main archive); false when no layer has it.
    bool ServingArchive(const char* path, Archive* out) const;

private:
    std::string m_folder;
    bool m_mounted = false;
    bool m_startedWorkers = false;
};

} // namespace ashdata
