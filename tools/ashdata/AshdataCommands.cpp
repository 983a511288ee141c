#include "tools/ashdata/AshdataCommands.h"

#include "engine/core/GameShell.h"
#include "engine/files/FileSystem.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/MSFileSystem.h"
#include "engine/files/QlrmFormat.h"
#include "engine/files/RavorArchiveFileSystem.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/resolve/DrmFormat.h"
#include "engine/object/ObjectList.h"
#include "engine/object/ZoneNameList.h"
#include "tools/ashdata/ArchiveBuilder.h"
#include "tools/ashdata/ArchivePartRanges.h"
#include "tools/ashdata/DataSetVerifier.h"
#include "tools/ashdata/DlcPackageBuilder.h"
#include "tools/ashdata/LocalsWriter.h"
#include "tools/ashdata/MountedDataFolder.h"
#include "tools/ashdata/QlrmWriter.h"
#include "tools/ashdata/SampleDataSet.h"
#include "tools/ashdata/UnitZoneBuilder.h"
#include "tools/ashdata/ScriptAssembler.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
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
    "  ashdata ls [--long] [--lang N] <folder>/<set name> | <data folder>\n"
    "  ashdata cat [--lang N] <folder>/<set name> | <data folder> <path>\n"
    "  ashdata drm <description file> <output folder>/<set name>\n"
    "  ashdata sample <output folder>\n"
    "  ashdata verify <data folder> [<path>...]\n"
    "  ashdata dlc [options] <source folder | -> <output folder>/<base name>\n"
    "  ashdata locals <text file> <output file>\n"
    "  ashdata script <listing file> <output folder>\n"
    "  ashdata levelrecord <output file>\n";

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

// The path of a hash from the names known, else the hash in hexadecimal.
std::string AshdataEntryName(const std::map<uint64_t, std::string>& names, uint64_t hash) {
    auto it = names.find(hash);
    if (it != names.end()) {
        return it->second;
    }
    char text[24];
    snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

// Reads a whole file of a file system; false when it is missing or cannot be read.
bool AshdataReadWhole(qel::FileSystem* files, const char* path, std::string* bytes) {
    bytes->clear();
    if (!files->FileExists(path)) {
        return false;
    }
    if (files->GetFileSize(path) == 0) {
        return true;
    }
    class Collector : public qel::FileReceiver {
    public:
        explicit Collector(std::string* bytes) : m_bytes(bytes) {}
        uint32_t ReceiveData(qel::FileRequest*, const uint8_t* data, uint32_t length, uint32_t,
                             uint8_t*) override {
            m_bytes->append(reinterpret_cast<const char*>(data), length);
            return length;
        }

    private:
        std::string* m_bytes;
    } collector(bytes);
    qel::FileRequest* request = files->RequestRead(&collector, path, 0);
    if (request == nullptr) {
        return false;
    }
    request->Submit(qel::FilePriority_Urgent);
    const uint32_t state = files->Wait(request);
    request->Release();
    return state == qel::FileRequestState_Complete;
}

// Takes the engine's fatal reports while a list is parsed, so that a damaged list is named on err and the
// listing goes on without its names.
class AshdataFatalCatcher : public qel::GameShell {
public:
    AshdataFatalCatcher() : m_previous(qel::GetGameShell()) { qel::SetGameShell(this); }
    ~AshdataFatalCatcher() override { qel::SetGameShell(m_previous); }
    AshdataFatalCatcher(const AshdataFatalCatcher&) = delete;
    AshdataFatalCatcher& operator=(const AshdataFatalCatcher&) = delete;
    int ShowFailDialog(const char* message, int) override {
        m_message = message;
        return 1;
    }
    const std::string& Message() const { return m_message; }

private:
    qel::GameShell* m_previous;
    std::string m_message;
};

// The last column of ls by path hash: "zone <id>" and "object <id>" for the resource files
// "data\<name>.drm" that the zone list ("data\zonelist.ids") and the object list ("data\objectlist.txt")
// name, read with the engine's readers. A list that is absent adds nothing; a list whose entry `usable`
// refuses, or that the reader refuses, is named on err and *damaged is set.
std::map<uint64_t, std::string> AshdataListLabels(qel::FileSystem* files,
                                                  const std::function<std::string(const char*)>& problem,
                                                  FILE* err, bool* damaged) {
    const std::string root = SampleDataSet::RootName;
    std::map<uint64_t, std::string> labels;
    auto add = [&](const std::string& name, const std::string& label) {
        std::string& text = labels[qel::RavorPathHash((root + "\\" + name + ".drm").c_str())];
        text += " " + label;
    };
    auto read = [&](const std::string& path, std::string* bytes) {
        if (!files->FileExists(path.c_str())) {
            return false;
        }
        const std::string why = problem(path.c_str());
        if (!why.empty() || !AshdataReadWhole(files, path.c_str(), bytes)) {
            fprintf(err, "ashdata: %s: %s\n", path.c_str(), why.empty() ? "cannot be read" : why.c_str());
            *damaged = true;
            return false;
        }
        return true;
    };
    std::string bytes;
    std::string error;
    const std::string zonePath = root + "\\zonelist.ids";
    qel::ZoneNameList zones;
    if (read(zonePath, &bytes)) {
        if (!zones.Parse(bytes.data(), bytes.size(), &error)) {
            fprintf(err, "ashdata: %s: %s\n", zonePath.c_str(), error.c_str());
            *damaged = true;
        }
    }
    const std::string objectPath = root + "\\objectlist.txt";
    std::vector<qel::ObjectListEntry> objects;
    if (read(objectPath, &bytes)) {
        AshdataFatalCatcher catcher;
        if (!qel::ParseObjectList(bytes.data(), bytes.size(), objectPath.c_str(), &objects)) {
            std::string message = catcher.Message();
            while (!message.empty() && message.back() == '\n') {
                message.pop_back();
            }
            fprintf(err, "ashdata: %s\n", message.c_str());
            *damaged = true;
        }
    }
    for (uint32_t id = 1; id <= zones.GetZoneCount(); ++id) {
        const char* name = zones.GetName(id);
        // The same name twice is the zone of its lowest id.
        if (name != nullptr && *name != '\0' && zones.FindID(name) == id) {
            add(name, "zone " + std::to_string(id));
        }
    }
    for (const qel::ObjectListEntry& object : objects) {
        add(object.name, "object " + std::to_string(object.id));
    }
    return labels;
}

// Adds " script <id> <class name>" to the label of every resource file of the set, for each script section
// it lists whose bytes lie in its root's section payload file.
void AshdataScriptLabels(qel::RavorArchiveFileSystem* archive, const std::map<uint64_t, std::string>& names,
                         std::map<uint64_t, std::string>* labels) {
    std::map<std::string, std::pair<const qel::RavorEntry*, std::string>> payloads;
    for (const auto& [hash, path] : names) {
        if (path.size() < 4 || path.compare(path.size() - 4, 4, ".drm") != 0) {
            continue;
        }
        std::string drm;
        if (!AshdataReadWhole(archive, path.c_str(), &drm) || drm.size() < qel::Drm::HeaderSize) {
            continue;
        }
        const qel::DrmHeader header = qel::DecodeDrmHeader(reinterpret_cast<const uint8_t*>(drm.data()));
        const uint64_t locators = qel::DrmLocatorTableOffset(header);
        if (locators + uint64_t(header.sectionCount) * qel::SectionLocatorSize > drm.size()) {
            continue;
        }
        const std::string root = path.substr(0, path.find('\\') == std::string::npos ? 0 : path.find('\\'));
        auto payload = payloads.find(root);
        if (payload == payloads.end()) {
            const std::string payloadPath = ResourcePayloadPath(root);
            std::string bytes;
            const qel::RavorEntry* entry = archive->FindEntry(payloadPath.c_str());
            if (entry == nullptr || !AshdataReadWhole(archive, payloadPath.c_str(), &bytes)) {
                entry = nullptr;
            }
            payload = payloads.emplace(root, std::make_pair(entry, std::move(bytes))).first;
        }
        const qel::RavorEntry* entry = payload->second.first;
        const std::string& bytes = payload->second.second;
        for (uint32_t i = 0; i < header.sectionCount && entry != nullptr; ++i) {
            const qel::SectionDescriptor descriptor = qel::DecodeSectionDescriptor(
                reinterpret_cast<const uint8_t*>(drm.data()) + qel::DrmSectionTableOffset() +
                uint64_t(i) * qel::SectionDescriptorSize);
            const qel::SectionLocator locator = qel::DecodeSectionLocator(
                reinterpret_cast<const uint8_t*>(drm.data()) + locators + uint64_t(i) * qel::SectionLocatorSize);
            const uint64_t base = qel::RavorLocationOffset(entry->location);
            const uint64_t at = qel::RavorLocationOffset(locator.location);
            if (descriptor.sectionType != qel::SectionType_Script ||
                qel::RavorLocationPart(locator.location) != qel::RavorLocationPart(entry->location) || at < base ||
                at - base + locator.storedSize > bytes.size()) {
                continue;
            }
            const std::string name = ReadScriptSectionName(bytes.substr(size_t(at - base), locator.storedSize));
            (*labels)[hash] += " script " + std::to_string(descriptor.id) + " " + (name.empty() ? "?" : name);
        }
    }
}

const char* AshdataLabel(const std::map<uint64_t, std::string>& labels, uint64_t hash) {
    auto it = labels.find(hash);
    return it != labels.end() ? it->second.c_str() : "";
}

int AshdataListSet(const char* setPath, bool longForm, FILE* out, FILE* err) {
    AshdataArchive set;
    if (!AshdataOpen(set, setPath, err)) {
        return 1;
    }
    const std::map<uint64_t, std::string> names = ArchiveBuilder::ReadManifest(setPath);
    const ArchivePartRanges ranges(setPath, set.archive->GetPartCount());
    const qel::RavorEntry* entries = set.archive->GetEntries();
    bool damaged = false;
    std::map<uint64_t, std::string> labels = AshdataListLabels(
        set.archive.get(),
        [&](const char* path) {
            const qel::RavorEntry* entry = set.archive->FindEntry(path);
            return entry != nullptr ? ranges.Problem(*entry) : std::string();
        },
        err, &damaged);
    AshdataScriptLabels(set.archive.get(), names, &labels);
    int outside = 0;
    for (uint32_t i = 0; i < set.archive->GetEntryCount(); ++i) {
        const qel::RavorEntry& entry = entries[i];
        const std::string problem = ranges.Problem(entry);
        if (!problem.empty()) {
            fprintf(err, "ashdata: %s: %s\n", AshdataEntryName(names, entry.pathHash).c_str(),
                    problem.c_str());
            ++outside;
            continue;
        }
        auto name = names.find(entry.pathHash);
        fprintf(out, "%016" PRIx64 " %016" PRIx64 " %u %u %u%s%s%s%s%s\n", entry.pathHash, entry.specMask,
                entry.size, qel::RavorLocationPart(entry.location), qel::RavorLocationOffset(entry.location),
                longForm ? " " : "", longForm ? ranges.Locate(entry).partFile.c_str() : "",
                name != names.end() ? " " : "", name != names.end() ? name->second.c_str() : "",
                AshdataLabel(labels, entry.pathHash));
    }
    return outside == 0 && !damaged ? 0 : 1;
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
    const std::string problem =
        ArchivePartRanges(argv[0], set.archive->GetPartCount()).Problem(*set.archive->FindEntry(path));
    if (!problem.empty()) {
        fprintf(err, "ashdata: %s: %s\n", path, problem.c_str());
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

// Why the entry of a path that the mounted folder serves lies outside its part, or an empty text.
std::string AshdataServedEntryProblem(const MountedDataFolder& mounted, const char* path) {
    MountedDataFolder::Archive archive;
    const qel::RavorEntry* entry =
        mounted.ServingArchive(path, &archive) ? archive.archive->FindEntry(path) : nullptr;
    if (entry == nullptr) {
        return {};
    }
    return ArchivePartRanges(archive.setPath, archive.archive->GetPartCount()).Problem(*entry);
}

int AshdataListFolder(const char* folder, int32_t language, bool longForm, FILE* out, FILE* err) {
    MountedDataFolder mounted(folder, language);
    if (!mounted.IsMounted()) {
        fprintf(err, "ashdata: no bigfile.000.ravor in %s\n", folder);
        return 1;
    }
    // Paths by hash from every manifest; the entries outside their parts are reported first, every
    // other entry is listed once, with the layer that serves it.
    const std::vector<MountedDataFolder::Archive> archives = mounted.Archives();
    std::vector<ArchivePartRanges> ranges;
    std::map<uint64_t, std::string> names;
    for (const MountedDataFolder::Archive& archive : archives) {
        ranges.emplace_back(archive.setPath, archive.archive->GetPartCount());
        for (const auto& [hash, name] : ArchiveBuilder::ReadManifest(archive.setPath)) {
            names.emplace(hash, name);
        }
    }
    struct Shown {
        size_t archive;
        const qel::RavorEntry* entry;
    };
    std::map<uint64_t, Shown> holders;
    std::map<const qel::RavorEntry*, bool> outside;
    for (size_t a = 0; a < archives.size(); ++a) {
        for (uint32_t i = 0; i < archives[a].archive->GetEntryCount(); ++i) {
            const qel::RavorEntry* entry = &archives[a].archive->GetEntries()[i];
            holders.emplace(entry->pathHash, Shown{a, entry});
            const std::string problem = ranges[a].Problem(*entry);
            if (!problem.empty()) {
                fprintf(err, "ashdata: %s in %s: %s\n", AshdataEntryName(names, entry->pathHash).c_str(),
                        archives[a].name.c_str(), problem.c_str());
                outside[entry] = true;
            }
        }
    }
    qel::FileSystem* top = GetMultiFileSystem();
    bool damaged = false;
    const std::map<uint64_t, std::string> labels = AshdataListLabels(
        top, [&](const char* path) { return AshdataServedEntryProblem(mounted, path); }, err, &damaged);
    for (const auto& [hash, holder] : holders) {
        auto name = names.find(hash);
        Shown shown = holder;
        MountedDataFolder::Archive serving;
        const bool served = name != names.end() && mounted.ServingArchive(name->second.c_str(), &serving);
        if (served) {
            for (size_t a = 0; a < archives.size(); ++a) {
                if (archives[a].archive == serving.archive) {
                    shown = {a, serving.archive->FindEntry(name->second.c_str())};
                }
            }
        }
        if (shown.entry == nullptr || outside.count(shown.entry) != 0) {
            continue;
        }
        std::string place;
        if (longForm) {
            place = " " + ranges[shown.archive].Locate(*shown.entry).partFile + " " +
                    std::to_string(qel::RavorLocationOffset(shown.entry->location));
        }
        const std::string& holderName = archives[holder.archive].name;
        const char* label = AshdataLabel(labels, hash);
        if (name == names.end()) {
            fprintf(out, "%016" PRIx64 " - %s%s (no name)%s\n", hash, holderName.c_str(), place.c_str(),
                    label);
        } else if (!served) {
            fprintf(out, "%s - %s%s (not served under the current spec mask)%s\n", name->second.c_str(),
                    holderName.c_str(), place.c_str(), label);
        } else {
            fprintf(out, "%s %u %s%s%s\n", name->second.c_str(), top->GetFileSize(name->second.c_str()),
                    archives[shown.archive].name.c_str(), place.c_str(), label);
        }
    }
    return outside.empty() && !damaged ? 0 : 1;
}

int AshdataCatFolder(const char* folder, const char* path, int32_t language, FILE* out, FILE* err) {
    MountedDataFolder mounted(folder, language);
    if (!mounted.IsMounted()) {
        fprintf(err, "ashdata: no bigfile.000.ravor in %s\n", folder);
        return 1;
    }
    qel::FileSystem* top = GetMultiFileSystem();
    if (!top->FileExists(path)) {
        fprintf(err, "ashdata: %s is not served in %s\n", path, folder);
        return 1;
    }
    const std::string problem = AshdataServedEntryProblem(mounted, path);
    if (!problem.empty()) {
        fprintf(err, "ashdata: %s: %s\n", path, problem.c_str());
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
    bool longForm = false;
    if (argc >= 1 && strcmp(argv[0], "--long") == 0) {
        longForm = true;
        --argc;
        ++argv;
    }
    if (!AshdataLanguageOption(&argc, &argv, &language, err)) {
        return 2;
    }
    if (argc != 1) {
        fputs(AshdataUsage, err);
        return 2;
    }
    if (AshdataIsFolder(argv[0])) {
        return AshdataListFolder(argv[0], language, longForm, out, err);
    }
    return AshdataListSet(argv[0], longForm, out, err);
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
    std::string folder = argv[0];
    folder = folder.find('/') == std::string::npos ? std::string() : folder.substr(0, folder.rfind('/'));
    if (!ParseDrmDescription(text.str(), &resources, &error, folder)) {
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

int AshdataVerify(int argc, const char* const* argv, FILE* out, FILE* err) {
    if (argc < 1) {
        fputs(AshdataUsage, err);
        return 2;
    }
    return DataSetVerifier(out, err).Run(argv[0], std::vector<std::string>(argv + 1, argv + argc));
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
    if (strcmp(command, "script") == 0) {
        return RunScriptCommand(argc - 2, argv + 2, out, err);
    }
    if (strcmp(command, "levelrecord") == 0) {
        return RunLevelRecordCommand(argc - 2, argv + 2, err);
    }
    fprintf(err, "ashdata: unknown command %s\n%s", command, AshdataUsage);
    return 2;
}

} // namespace ashdata
