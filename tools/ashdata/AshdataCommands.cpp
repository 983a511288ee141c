#include "tools/ashdata/AshdataCommands.h"

#include "engine/core/GameShell.h"
#include "engine/files/FileSystem.h"
#include "engine/files/MSFileSystem.h"
#include "engine/files/RavorArchiveFileSystem.h"
#include "tools/ashdata/ArchiveBuilder.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace ashdata {

namespace {

constexpr const char* AshdataUsage =
    "usage:\n"
    "  ashdata pack [--parts N] [--root NAME] <source folder> <output folder>/<set name>\n"
    "  ashdata ls <folder>/<set name>\n"
    "  ashdata cat <folder>/<set name> <path>\n";

// The native file system with one default source rooted at the working folder, and the archive on it.
struct AshdataArchive {
    qel::MSFileSystem native;
    std::unique_ptr<qel::RavorArchiveFileSystem> archive;

    AshdataArchive() {
        native.AddSource("local", "");
        native.SelectDefaultSource("local");
        archive = std::make_unique<qel::RavorArchiveFileSystem>(&native);
    }
};

bool AshdataOpen(AshdataArchive& set, const char* setPath, FILE* err) {
    if (!set.archive->Open(setPath)) {
        fprintf(err, "ashdata: cannot open the archive set %s\n", setPath);
        return false;
    }
    return true;
}

int AshdataPack(int argc, const char* const* argv, FILE* err) {
    ArchiveBuilder builder;
    int i = 0;
    for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
        if (strcmp(argv[i], "--parts") == 0 && i + 1 < argc) {
            char* end = nullptr;
            unsigned long parts = strtoul(argv[++i], &end, 10);
            if (*end != '\0' || parts == 0 || parts > 1000) {
                fprintf(err, "ashdata: --parts wants a number from 1 to 1000\n");
                return 2;
            }
            builder.SetPartCount(uint32_t(parts));
        } else if (strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
            builder.SetRootName(argv[++i]);
        } else {
            fprintf(err, "ashdata: unknown option %s\n%s", argv[i], AshdataUsage);
            return 2;
        }
    }
    if (argc - i != 2) {
        fputs(AshdataUsage, err);
        return 2;
    }
    std::string error;
    if (!builder.AddFolder(argv[i], ~0ull, &error) || !builder.Write(argv[i + 1], &error)) {
        fprintf(err, "ashdata: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

std::map<uint64_t, std::string> AshdataReadManifest(const std::string& setPath) {
    std::map<uint64_t, std::string> names;
    std::ifstream stream(ArchiveBuilder::ManifestPath(setPath));
    std::string line;
    while (std::getline(stream, line)) {
        size_t space = line.find(' ');
        if (space == 16) {
            names[strtoull(line.substr(0, 16).c_str(), nullptr, 16)] = line.substr(17);
        }
    }
    return names;
}

int AshdataList(int argc, const char* const* argv, FILE* out, FILE* err) {
    if (argc != 1) {
        fputs(AshdataUsage, err);
        return 2;
    }
    AshdataArchive set;
    if (!AshdataOpen(set, argv[0], err)) {
        return 1;
    }
    std::map<uint64_t, std::string> names = AshdataReadManifest(argv[0]);
    const qel::RavorEntry* entries = set.archive->GetEntries();
    for (uint32_t i = 0; i < set.archive->GetEntryCount(); ++i) {
        const qel::RavorEntry& entry = entries[i];
        auto name = names.find(entry.pathHash);
        fprintf(out, "%016" PRIx64 " %016" PRIx64 " %u %u %u%s%s\n", entry.pathHash, entry.specMask,
                entry.size, qel::RavorLocationPart(entry.location), qel::RavorLocationOffset(entry.location),
                name != names.end() ? " " : "", name != names.end() ? name->second.c_str() : "");
    }
    return 0;
}

// Writes every piece to the output stream as it arrives.
class AshdataStreamReceiver : public qel::FileReceiver {
public:
    explicit AshdataStreamReceiver(FILE* out) : m_out(out) {}
    uint32_t ReceiveData(qel::FileRequest*, const uint8_t* data, uint32_t length, uint32_t,
                         uint8_t*) override {
        if (fwrite(data, 1, length, m_out) != length) {
            m_failed = true;
        }
        return length;
    }
    bool Failed() const { return m_failed; }

private:
    FILE* m_out;
    bool m_failed = false;
};

int AshdataCat(int argc, const char* const* argv, FILE* out, FILE* err) {
    if (argc != 2) {
        fputs(AshdataUsage, err);
        return 2;
    }
    AshdataArchive set;
    if (!AshdataOpen(set, argv[0], err)) {
        return 1;
    }
    const char* path = argv[1];
    if (!set.archive->FileExists(path)) {
        fprintf(err, "ashdata: %s is not in %s\n", path, argv[0]);
        return 1;
    }
    // A read of size 0 means "to the end of the file": an empty entry is answered without reading.
    if (set.archive->GetFileSize(path) == 0) {
        return 0;
    }
    AshdataStreamReceiver receiver(out);
    qel::FileRequest* request = set.archive->RequestRead(&receiver, path, 0);
    if (request == nullptr) {
        return 1;
    }
    request->Submit(qel::FilePriority_Urgent);
    uint32_t state = set.archive->Wait(request);
    request->Release();
    fflush(out);
    if (state != qel::FileRequestState_Complete || receiver.Failed()) {
        fprintf(err, "ashdata: reading %s failed\n", path);
        return 1;
    }
    return 0;
}

class AshdataFatalShell : public qel::GameShell {
public:
    int ShowFailDialog(const char*, int) override {
        fflush(stdout);
        fflush(stderr);
        std::_Exit(1);
    }
};

} // namespace

void InstallFatalExit() {
    static AshdataFatalShell shell;
    qel::SetGameShell(&shell);
}

int RunAshdata(int argc, const char* const* argv, FILE* out, FILE* err) {
    if (argc < 2) {
        fputs(AshdataUsage, err);
        return 2;
    }
    const char* command = argv[1];
    if (strcmp(command, "pack") == 0) {
        return AshdataPack(argc - 2, argv + 2, err);
    }
    if (strcmp(command, "ls") == 0) {
        return AshdataList(argc - 2, argv + 2, out, err);
    }
    if (strcmp(command, "cat") == 0) {
        return AshdataCat(argc - 2, argv + 2, out, err);
    }
    fprintf(err, "ashdata: unknown command %s\n%s", command, AshdataUsage);
    return 2;
}

} // namespace ashdata
