#include "tools/ashdata/AshdataCommands.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/camera/CameraDataStore.h"
#include "engine/collide/CollisionShape.h"
#include "engine/core/GameShell.h"
#include "engine/core/job/JobWorkers.h"
#include "engine/files/FileSystem.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/MSFileSystem.h"
#include "engine/files/MultiFileSystem.h"
#include "engine/files/QlrmFormat.h"
#include "engine/files/RavorArchiveFileSystem.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/resolve/RavorSectionFSLayer.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionTable.h"
#include "engine/fx/EffectTables.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/render/MemoryRenderDevice.h"
#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/DlcPackageBuilder.h"
#include "tools/ashdata/LocalsWriter.h"
#include "tools/ashdata/QlrmWriter.h"
#include "tools/ashdata/SampleDataSet.h"

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ashdata {

namespace {

constexpr const char* AshdataUsage =
    "usage:\n"
    "  ashdata pack [--parts N] [--root NAME] [--mask HEX] [--spec N] [--compress stored|zlib|zstd]\n"
    "               [--block-size N] <source folder> <output folder>/<set name>\n"
    "  ashdata qlrm [--compress stored|zlib|zstd] [--block-size N] <input file> <output file>\n"
    "  ashdata specmasks <output file> <header line> [<hex mask> <archive name>]...\n"
    "  ashdata ls [--lang N] <folder>/<set name> | <data folder>\n"
    "  ashdata cat [--lang N] <folder>/<set name> | <data folder> <path>\n"
    "  ashdata drm <description file> <output folder>/<set name>\n"
    "  ashdata sample <output folder>\n"
    "  ashdata verify <data folder> [<path>...]\n"
    "  ashdata dlc [options] <source folder | -> <output folder>/<base name>\n"
    "  ashdata locals <text file> <output file>\n";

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

bool AshdataParseNumber(const char* text, int base, uint64_t limit, uint64_t* out) {
    char* end = nullptr;
    errno = 0;
    unsigned long long value = strtoull(text, &end, base);
    if (*text == '\0' || *end != '\0' || errno != 0 || value > limit) {
        return false;
    }
    *out = value;
    return true;
}

struct AshdataPacking {
    bool compress = false;
    QlrmCompression kind = QlrmCompression::Zstd;
    uint32_t blockSize = QlrmWriter::DefaultBlockSize;
};

// Reads --compress or --block-size at argv[i]: answers the arguments used, 0 when argv[i] is neither,
// -1 after a message when its value is wrong.
int AshdataQlrmOption(int argc, const char* const* argv, int i, AshdataPacking* packing, FILE* err) {
    if (strcmp(argv[i], "--compress") == 0 && i + 1 < argc) {
        if (!QlrmWriter::ParseCompression(argv[i + 1], &packing->kind)) {
            fprintf(err, "ashdata: --compress wants stored, zlib or zstd\n");
            return -1;
        }
        packing->compress = true;
        return 2;
    }
    if (strcmp(argv[i], "--block-size") == 0 && i + 1 < argc) {
        uint64_t size = 0;
        if (!AshdataParseNumber(argv[i + 1], 10, qel::Qlrm::BlockWindow, &size) || size == 0 ||
            size % 16 != 0) {
            fprintf(err, "ashdata: --block-size wants a multiple of 16 up to %u\n", qel::Qlrm::BlockWindow);
            return -1;
        }
        packing->blockSize = uint32_t(size);
        return 2;
    }
    return 0;
}

// One container of blocks of the packing's kind (the chained form when one container cannot hold them).
bool AshdataMakeContainer(const std::string& bytes, const AshdataPacking& packing, std::string* out,
                          std::string* error) {
    const size_t perContainer = size_t(qel::Qlrm::MaxBlocks) * packing.blockSize;
    std::vector<std::string> containers;
    size_t at = 0;
    do {
        QlrmWriter writer;
        if (!writer.AddData(bytes.substr(at, perContainer), packing.kind, packing.blockSize, error)) {
            return false;
        }
        containers.push_back(writer.Build());
        at += perContainer;
    } while (at < bytes.size());
    *out = QlrmWriter::Chain(containers);
    return true;
}

int AshdataPack(int argc, const char* const* argv, FILE* err) {
    ArchiveBuilder builder;
    uint64_t mask = ~0ull;
    AshdataPacking packing;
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
        } else if (strcmp(argv[i], "--mask") == 0 && i + 1 < argc) {
            if (!AshdataParseNumber(argv[++i], 16, ~0ull, &mask)) {
                fprintf(err, "ashdata: --mask wants a hexadecimal number\n");
                return 2;
            }
        } else if (strcmp(argv[i], "--spec") == 0 && i + 1 < argc) {
            uint64_t spec = 0;
            if (!AshdataParseNumber(argv[++i], 10, 255, &spec)) {
                fprintf(err, "ashdata: --spec wants a number from 0 to 255\n");
                return 2;
            }
            builder.SetNumbers(0, uint32_t(spec));
        } else if (int used = AshdataQlrmOption(argc, argv, i, &packing, err); used != 0) {
            if (used < 0) {
                return 2;
            }
            i += used - 1;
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
    if (!builder.AddFolder(argv[i], mask, &error)) {
        fprintf(err, "ashdata: %s\n", error.c_str());
        return 1;
    }
    if (packing.compress) {
        // Every file becomes a QLRM container of the chosen kind.
        ArchiveBuilder packed = builder;
        packed.ClearFiles();
        for (const ArchiveBuilder::File& file : builder.GetFiles()) {
            std::string container;
            if (!AshdataMakeContainer(file.bytes, packing, &container, &error) ||
                !packed.AddFile(file.path, std::move(container), file.specMask, &error)) {
                fprintf(err, "ashdata: %s: %s\n", file.path.c_str(), error.c_str());
                return 1;
            }
        }
        builder = std::move(packed);
    }
    if (!builder.Write(argv[i + 1], &error)) {
        fprintf(err, "ashdata: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int AshdataQlrm(int argc, const char* const* argv, FILE* err) {
    AshdataPacking packing;
    packing.compress = true;
    int i = 0;
    while (i < argc && strncmp(argv[i], "--", 2) == 0) {
        int used = AshdataQlrmOption(argc, argv, i, &packing, err);
        if (used <= 0) {
            if (used == 0) {
                fprintf(err, "ashdata: unknown option %s\n%s", argv[i], AshdataUsage);
            }
            return 2;
        }
        i += used;
    }
    if (argc - i != 2) {
        fputs(AshdataUsage, err);
        return 2;
    }
    std::ifstream input(argv[i], std::ios::binary);
    if (!input) {
        fprintf(err, "ashdata: cannot read %s\n", argv[i]);
        return 1;
    }
    std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::string container;
    std::string error;
    if (!AshdataMakeContainer(bytes, packing, &container, &error)) {
        fprintf(err, "ashdata: %s\n", error.c_str());
        return 1;
    }
    std::ofstream output(argv[i + 1], std::ios::binary | std::ios::trunc);
    output.write(container.data(), std::streamsize(container.size()));
    if (!output) {
        fprintf(err, "ashdata: cannot write %s\n", argv[i + 1]);
        return 1;
    }
    return 0;
}

int AshdataSpecMasks(int argc, const char* const* argv, FILE* err) {
    if (argc < 2 || argc % 2 != 0) {
        fputs(AshdataUsage, err);
        return 2;
    }
    std::vector<std::pair<uint64_t, std::string>> records;
    for (int i = 2; i < argc; i += 2) {
        uint64_t mask = 0;
        if (!AshdataParseNumber(argv[i], 16, ~0ull, &mask)) {
            fprintf(err, "ashdata: %s is not a hexadecimal mask\n", argv[i]);
            return 2;
        }
        records.push_back({mask, argv[i + 1]});
    }
    std::string text = SpecMaskFileText(argv[1], records);
    std::ofstream output(argv[0], std::ios::binary | std::ios::trunc);
    output.write(text.data(), std::streamsize(text.size()));
    if (!output) {
        fprintf(err, "ashdata: cannot write %s\n", argv[0]);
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

int AshdataListSet(int argc, const char* const* argv, FILE* out, FILE* err) {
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

int AshdataCatSet(int argc, const char* const* argv, FILE* out, FILE* err) {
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

// A data folder mounted as the game mounts it: native sources rooted at the folder, the base multi-file
// system with "bigfile.000" and "PATCH1.000.ravor" when present, "game.specmasks.toc", the language
// archives of one language, and the decompressing layer on top (run by the job workers).
class AshdataMountedFolder {
public:
    AshdataMountedFolder(const char* folder, int32_t language) : m_folder(folder) {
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
    ~AshdataMountedFolder() {
        ShutdownFileSystems();
        qel::FreeSpecMasks();
        if (m_startedWorkers) {
            qel::ShutdownJobWorkers();
        }
    }
    AshdataMountedFolder(const AshdataMountedFolder&) = delete;
    AshdataMountedFolder& operator=(const AshdataMountedFolder&) = delete;

    bool IsMounted() const { return m_mounted; }

    // Which layer serves the path: the base layer's name, or the extra archive of a set that holds it.
    std::string ServingLayer(const char* path) const {
        MultiFileSystem* base = GetBaseMultiFileSystem();
        for (uint32_t i = 0; i < base->GetLayerCount(); ++i) {
            auto* set = static_cast<qel::SpecializedRavorArchiveFileSystem*>(base->GetLayer(i).fs);
            if (!set->FileExists(path)) {
                continue;
            }
            const std::vector<qel::RavorArchiveFileSystem*>& extras = set->GetExtras();
            for (size_t e = 0; e < extras.size(); ++e) {
                if (extras[e]->FileExists(path)) {
                    return set->GetExtraNames()[e];
                }
            }
            return base->GetLayer(i).name;
        }
        return {};
    }

    // Every archive of the chain with the set path its manifest belongs to.
    std::vector<std::pair<const qel::RavorArchiveFileSystem*, std::string>> Archives() const {
        std::vector<std::pair<const qel::RavorArchiveFileSystem*, std::string>> archives;
        MultiFileSystem* base = GetBaseMultiFileSystem();
        for (uint32_t i = 0; i < base->GetLayerCount(); ++i) {
            auto* set = static_cast<qel::SpecializedRavorArchiveFileSystem*>(base->GetLayer(i).fs);
            for (size_t e = 0; e < set->GetExtras().size(); ++e) {
                archives.push_back({set->GetExtras()[e], m_folder + "/" + set->GetExtraNames()[e]});
            }
            archives.push_back({set->GetMainArchive(), m_folder + "/" + base->GetLayer(i).name});
        }
        return archives;
    }

private:
    std::string m_folder;
    bool m_mounted = false;
    bool m_startedWorkers = false;
};

bool AshdataIsFolder(const char* path) {
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Reads "--lang N" at the front of the arguments.
bool AshdataLanguageOption(int* argc, const char* const** argv, int32_t* language, FILE* err) {
    *language = 0;
    if (*argc >= 2 && strcmp((*argv)[0], "--lang") == 0) {
        uint64_t value = 0;
        if (!AshdataParseNumber((*argv)[1], 10, uint64_t(qel::SpecMaskLanguageCount - 1), &value)) {
            fprintf(err, "ashdata: --lang wants a language id from 0 to %d\n",
                    qel::SpecMaskLanguageCount - 1);
            return false;
        }
        *language = int32_t(value);
        *argc -= 2;
        *argv += 2;
    }
    return true;
}

int AshdataListFolder(const char* folder, int32_t language, FILE* out, FILE* err) {
    AshdataMountedFolder mounted(folder, language);
    if (!mounted.IsMounted()) {
        fprintf(err, "ashdata: no bigfile.000.ravor in %s\n", folder);
        return 1;
    }
    // Paths by hash from every manifest; each entry listed once, with the layer that serves it.
    std::map<uint64_t, std::string> names;
    std::map<uint64_t, std::string> holders;
    for (const auto& [archive, setPath] : mounted.Archives()) {
        for (const auto& [hash, name] : AshdataReadManifest(setPath)) {
            names.emplace(hash, name);
        }
        for (uint32_t i = 0; i < archive->GetEntryCount(); ++i) {
            holders.emplace(archive->GetEntries()[i].pathHash, setPath.substr(setPath.rfind('/') + 1));
        }
    }
    qel::FileSystem* top = GetMultiFileSystem();
    for (const auto& [hash, holder] : holders) {
        auto name = names.find(hash);
        if (name == names.end()) {
            fprintf(out, "%016" PRIx64 " - %s (no name)\n", hash, holder.c_str());
            continue;
        }
        const char* path = name->second.c_str();
        std::string layer = mounted.ServingLayer(path);
        if (layer.empty()) {
            fprintf(out, "%s - %s (not served under the current spec mask)\n", path, holder.c_str());
        } else {
            fprintf(out, "%s %u %s\n", path, top->GetFileSize(path), layer.c_str());
        }
    }
    return 0;
}

int AshdataCatFolder(const char* folder, const char* path, int32_t language, FILE* out, FILE* err) {
    AshdataMountedFolder mounted(folder, language);
    if (!mounted.IsMounted()) {
        fprintf(err, "ashdata: no bigfile.000.ravor in %s\n", folder);
        return 1;
    }
    qel::FileSystem* top = GetMultiFileSystem();
    if (!top->FileExists(path)) {
        fprintf(err, "ashdata: %s is not served in %s\n", path, folder);
        return 1;
    }
    if (top->GetFileSize(path) == 0) {
        return 0;
    }
    AshdataStreamReceiver receiver(out);
    qel::FileRequest* request = top->RequestRead(&receiver, path, 0);
    if (request == nullptr) {
        return 1;
    }
    request->Submit(qel::FilePriority_Urgent);
    uint32_t state = top->Wait(request);
    request->Release();
    fflush(out);
    if (state != qel::FileRequestState_Complete || receiver.Failed()) {
        fprintf(err, "ashdata: reading %s failed\n", path);
        return 1;
    }
    return 0;
}

int AshdataList(int argc, const char* const* argv, FILE* out, FILE* err) {
    int32_t language = 0;
    if (!AshdataLanguageOption(&argc, &argv, &language, err)) {
        return 2;
    }
    if (argc == 1 && AshdataIsFolder(argv[0])) {
        return AshdataListFolder(argv[0], language, out, err);
    }
    return AshdataListSet(argc, argv, out, err);
}

int AshdataCat(int argc, const char* const* argv, FILE* out, FILE* err) {
    int32_t language = 0;
    if (!AshdataLanguageOption(&argc, &argv, &language, err)) {
        return 2;
    }
    if (argc == 2 && AshdataIsFolder(argv[0])) {
        return AshdataCatFolder(argv[0], argv[1], language, out, err);
    }
    return AshdataCatSet(argc, argv, out, err);
}

class AshdataFatalShell : public qel::GameShell {
public:
    int ShowFailDialog(const char*, int) override {
        fflush(stdout);
        fflush(stderr);
        std::_Exit(1);
    }
};

int AshdataDrm(int argc, const char* const* argv, FILE* err) {
    if (argc != 2) {
        fputs(AshdataUsage, err);
        return 2;
    }
    std::ifstream input(argv[0], std::ios::binary);
    if (!input) {
        fprintf(err, "ashdata: cannot read %s\n", argv[0]);
        return 1;
    }
    std::stringstream text;
    text << input.rdbuf();
    std::vector<DrmResource> resources;
    std::string error;
    if (!ParseDrmDescription(text.str(), &resources, &error)) {
        fprintf(err, "ashdata: %s: %s\n", argv[0], error.c_str());
        return 1;
    }
    // The root is the folder of the first resource path ("data" for "data\\level.drm").
    std::string root = resources.empty() ? std::string(SampleDataSet::RootName) : resources[0].path;
    root = root.substr(0, root.find('\\') == std::string::npos ? 0 : root.find('\\'));
    ArchiveBuilder builder;
    if (!WriteResourceArchive(builder, root.empty() ? SampleDataSet::RootName : root, resources, argv[1],
                              &error)) {
        fprintf(err, "ashdata: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int AshdataSample(int argc, const char* const* argv, FILE* err) {
    if (argc != 1) {
        fputs(AshdataUsage, err);
        return 2;
    }
    mkdir(argv[0], 0755);
    std::string error;
    if (!SampleDataSet::Write(argv[0], &error)) {
        fprintf(err, "ashdata: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Records the engine's fatal errors during a verification instead of ending the process, so that each
// failure is reported against the resource that caused it.
class AshdataVerifyShell : public qel::GameShell {
public:
    AshdataVerifyShell() : m_previous(qel::GetGameShell()) { qel::SetGameShell(this); }
    ~AshdataVerifyShell() override { qel::SetGameShell(m_previous); }
    AshdataVerifyShell(const AshdataVerifyShell&) = delete;
    AshdataVerifyShell& operator=(const AshdataVerifyShell&) = delete;
    int ShowFailDialog(const char* message, int) override {
        m_messages.push_back(message);
        return 0;
    }
    std::vector<std::string> Take() { return std::exchange(m_messages, {}); }

private:
    qel::GameShell* m_previous;
    std::vector<std::string> m_messages;
};

// The resolve chain over a mounted folder: threaded file system and section layer on top, the resolve
// system rooted at the archive's root name.
class AshdataResolveChain {
public:
    AshdataResolveChain() {
        StackThreadedFileSystem();
        m_below = GetMultiFileSystem();
        m_layer = qel::CreateRavorSectionFSLayer(m_below);
        SetTopFileSystem(m_layer);
        const std::string root = std::string(GetMainArchiveSet()->GetMainArchive()->GetRootName()) + "\\";
        qel::InitResolveSystem(root.c_str());
        // The engine subsystems behind the section classes, so that every section type the engine knows
        // becomes its object (animations need the game's animation store and are not created here).
        qel::InstallObjectResolveHooks();
        qel::InstallAnimResolveHooks();
        qel::InstallCollideResolveHooks();
        qel::InstallFxResolveHooks();
        qel::InstallCameraResolveHooks();
    }
    ~AshdataResolveChain() {
        SetTopFileSystem(m_below);
        delete m_layer;
        qel::ResetSectionTable();
    }
    AshdataResolveChain(const AshdataResolveChain&) = delete;
    AshdataResolveChain& operator=(const AshdataResolveChain&) = delete;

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

// Loads one resource with its prerequisites and follow-ups, then releases it and checks that nothing stays
// loaded. Answers the failure, or an empty text.
std::string AshdataVerifyOne(AshdataResolveChain& chain, AshdataVerifyShell& shell, const std::string& path,
                             uint32_t* sections) {
    qel::ResolveEntry* entry = qel::ResolveEntry::Request(path.c_str(), nullptr, nullptr, nullptr, nullptr,
                                                          nullptr, nullptr, 0, 1, false);
    const bool idle = chain.Pump();
    std::string failure;
    std::vector<std::string> fatal = shell.Take();
    if (!fatal.empty()) {
        failure = fatal[0];
        while (!failure.empty() && failure.back() == '\n') {
            failure.pop_back();
        }
    } else if (!idle) {
        failure = "still loading after 30 seconds";
    } else if (!qel::ResolveEntry::IsResolvedDeep(entry)) {
        failure = "did not resolve";
    } else if (entry->m_primarySection >= 0 && qel::ResolveEntry::GetPrimaryObject(entry) == nullptr) {
        failure = "its primary section has no object";
    }
    *sections = qel::GetSectionEntryCount();
    qel::ResolveEntry::Release(&entry);
    chain.Pump();
    if (failure.empty() && (qel::GetSectionEntryCount() != 0 || qel::GetResolveEntryCount() != 0)) {
        failure = "sections or resources stayed loaded after the release (" +
                  std::to_string(qel::GetSectionEntryCount()) + " sections, " +
                  std::to_string(qel::GetResolveEntryCount()) + " resources)";
    }
    const std::vector<std::string> later = shell.Take();
    if (failure.empty() && !later.empty()) {
        failure = later[0];
    }
    return failure;
}

int AshdataVerify(int argc, const char* const* argv, FILE* out, FILE* err) {
    if (argc < 1) {
        fputs(AshdataUsage, err);
        return 2;
    }
    std::vector<std::string> paths(argv + 1, argv + argc);
    if (paths.empty()) {
        paths = SampleDataSet::ResourcePaths();
    }
    AshdataVerifyShell shell;
    AshdataMountedFolder mounted(argv[0], 0);
    if (!mounted.IsMounted()) {
        fprintf(err, "ashdata: no bigfile.000.ravor in %s\n", argv[0]);
        return 1;
    }
    int failures = 0;
    {
        AshdataResolveChain chain;
        for (const std::string& path : paths) {
            uint32_t sections = 0;
            const std::string failure = AshdataVerifyOne(chain, shell, path, &sections);
            if (failure.empty()) {
                fprintf(out, "ok %s (%u sections with its dependencies)\n", path.c_str(), sections);
            } else {
                fprintf(err, "FAILED %s: %s\n", path.c_str(), failure.c_str());
                ++failures;
            }
        }
    }
    fprintf(out, "%zu resources verified, %d failed\n", paths.size(), failures);
    return failures == 0 ? 0 : 1;
}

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
    if (strcmp(command, "qlrm") == 0) {
        return AshdataQlrm(argc - 2, argv + 2, err);
    }
    if (strcmp(command, "specmasks") == 0) {
        return AshdataSpecMasks(argc - 2, argv + 2, err);
    }
    if (strcmp(command, "ls") == 0) {
        return AshdataList(argc - 2, argv + 2, out, err);
    }
    if (strcmp(command, "cat") == 0) {
        return AshdataCat(argc - 2, argv + 2, out, err);
    }
    if (strcmp(command, "drm") == 0) {
        return AshdataDrm(argc - 2, argv + 2, err);
    }
    if (strcmp(command, "sample") == 0) {
        return AshdataSample(argc - 2, argv + 2, err);
    }
    if (strcmp(command, "verify") == 0) {
        return AshdataVerify(argc - 2, argv + 2, out, err);
    }
    if (strcmp(command, "dlc") == 0) {
        return RunDlcCommand(argc - 2, argv + 2, err);
    }
    if (strcmp(command, "locals") == 0) {
        return RunLocalsCommand(argc - 2, argv + 2, err);
    }
    fprintf(err, "ashdata: unknown command %s\n%s", command, AshdataUsage);
    return 2;
}

} // namespace ashdata
