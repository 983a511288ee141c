// Checks a data folder with the engine's own readers, file by file, as the game reads it:
//   - every archive of the mounted chain: its entry table in hash order (lookups search it) and every
//     entry's bytes inside its part file;
//   - at start-up: "game.specmasks.toc" (the languages it makes installed: none is the game's fatal
//     error), the localization table "<root>\local\locals.bin" through the table's own loader,
//     "<root>\symbol.ids" (every declared id line read), "<root>\objectlist.txt" (the global data objects
//     listed; ids 1 up to the highest all named; every listed object's data file present) and
//     "<root>\zonelist.ids" (ids all named, every zone's file present);
//   - every resource file named (the sample set's resources when none is), loaded with its prerequisites
//     and follow-ups through the resolve system, then released, nothing staying loaded.
// The start-up files are checked only when no resource file is named (a folder of a few resource files
// has none of them). Each file is reported on its own line: "ok <file>" on out, "FAILED <file>: <why>"
// on err; the engine's fatal errors during a check are recorded (through a game shell installed for the
// run) and reported as that file's failure instead of ending the process.
//
// Uses the engine's process-wide file-system chain, spec masks, localization table and lists, and puts
// them back empty afterwards: one run at a time, main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ashdata {

class MountedDataFolder;

class DataSetVerifier {
public:
    DataSetVerifier(FILE* out, FILE* err) : m_out(out), m_err(err) {}

    // Answers the exit code: 0 when every check passed, 1 when one failed or the folder has no archive.
    int Run(const char* folder, const std::vector<std::string>& resourcePaths);

private:
    class FatalRecorder;
    class ResolveChain;

    void Report(const std::string& file, const std::string& failure);
    void CheckArchives(const MountedDataFolder& mounted, const std::vector<std::string>& knownPaths);
    void CheckLanguages(const MountedDataFolder& mounted);
    void CheckLocalizationTable();
    void CheckSymbolIds(const std::string& root);
    void CheckIdList(const std::string& path, bool objects);
    // Loads one resource with its prerequisites and follow-ups, releases it and checks that nothing stays
    // loaded; answers the failure, or an empty text.
    std::string VerifyResource(ResolveChain& chain, const std::string& path, uint32_t* sections);

    FatalRecorder* m_fatal = nullptr;
    FILE* m_out;
    FILE* m_err;
    int m_files = 0;
    int m_failed = 0;
};

} // namespace ashdata
