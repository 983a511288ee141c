#include "tools/ashdata/ArchiveBuilder.h"

#include "engine/files/RavorFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

namespace ashdata {

namespace fs = std::filesystem;

namespace {

bool BuilderReadWholeFile(const fs::path& path, std::string* out) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return !stream.bad();
}

} // namespace

bool ArchiveBuilder::AddFile(const std::string& path, std::string bytes, uint64_t specMask,
                             std::string* error) {
    if (path.empty() || path.size() > qel::Ravor::MaxPathLength) {
        *error = "archive path '" + path + "' is empty or longer than 264 bytes";
        return false;
    }
    if (bytes.size() > UINT32_MAX) {
        *error = "file '" + path + "' is larger than 4 GiB";
        return false;
    }
    uint64_t hash = qel::RavorPathHash(path.c_str());
    for (const File& file : m_files) {
        if (qel::RavorPathHash(file.path.c_str()) != hash) {
            continue;
        }
        bool samePath =
            qel::RavorPathHash(file.path.c_str()) == hash && file.path.size() == path.size() &&
            std::equal(file.path.begin(), file.path.end(), path.begin(), [](char a, char b) {
                auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
                return lower(a) == lower(b);
            });
        if (!samePath) {
            *error = "paths '" + file.path + "' and '" + path + "' have the same hash";
            return false;
        }
        if (file.specMask == specMask) {
            *error = "path '" + path + "' added twice with the same spec mask";
            return false;
        }
    }
    m_files.push_back({path, specMask, std::move(bytes)});
    return true;
}

bool ArchiveBuilder::AddFolder(const std::string& folder, uint64_t specMask, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        *error = "'" + folder + "' is not a folder";
        return false;
    }
    std::vector<fs::path> found;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            found.push_back(it->path());
        }
    }
    if (ec) {
        *error = "cannot list '" + folder + "': " + ec.message();
        return false;
    }
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) {
        std::string relative = fs::relative(path, folder, ec).generic_string();
        std::replace(relative.begin(), relative.end(), '/', '\\');
        std::string bytes;
        if (ec || !BuilderReadWholeFile(path, &bytes)) {
            *error = "cannot read '" + path.string() + "'";
            return false;
        }
        if (!AddFile(relative, std::move(bytes), specMask, error)) {
            return false;
        }
    }
    return true;
}

std::string ArchiveBuilder::ManifestPath(const std::string& setPath) {
    return setPath + ".manifest.txt";
}

std::map<uint64_t, std::string> ArchiveBuilder::ReadManifest(const std::string& setPath) {
    std::map<uint64_t, std::string> names;
    std::ifstream stream(ManifestPath(setPath));
    std::string line;
    while (std::getline(stream, line)) {
        if (line.size() > 17 && line[16] == ' ') {
            names[strtoull(line.substr(0, 16).c_str(), nullptr, 16)] = line.substr(17);
        }
    }
    return names;
}

std::string ArchiveBuilder::PartPath(const std::string& setPath, uint32_t part) {
    fs::path full(setPath);
    std::string setName = full.filename().string();
    std::string name =
        part == 0 ? qel::RavorPartZeroName(setName.c_str()) : qel::RavorPartName(setName.c_str(), part);
    return (full.parent_path() / name).string();
}

bool ArchiveBuilder::Write(const std::string& setPath, std::string* error) const {
    std::string setName = fs::path(setPath).filename().string();
    if (setName.size() < 4) {
        *error = "set name '" + setName + "' is too short (it ends in a three-character part number)";
        return false;
    }
    if (m_rootName.size() >= qel::Ravor::RootNameSize) {
        *error = "root name '" + m_rootName + "' is longer than 31 characters";
        return false;
    }
    if (m_partCount == 0 || m_partCount > 1000) {
        *error = "part count must be between 1 and 1000";
        return false;
    }

    // Files in path order, spread over the parts by size: each part takes files until it holds its share.
    std::vector<const File*> order;
    uint64_t totalBytes = 0;
    for (const File& file : m_files) {
        order.push_back(&file);
        totalBytes += file.bytes.size();
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const File* a, const File* b) { return a->path < b->path; });
    uint64_t share = (totalBytes + m_partCount - 1) / m_partCount;

    uint64_t tableBytes = qel::Ravor::HeaderSize + uint64_t(m_files.size()) * qel::Ravor::EntrySize;
    std::vector<uint64_t> partSizes(m_partCount, 0);
    partSizes[0] = tableBytes;
    std::vector<qel::RavorEntry> entries;
    std::vector<uint32_t> partOf;
    uint32_t part = 0;
    uint64_t inPart = 0;
    for (const File* file : order) {
        if (part + 1 < m_partCount && inPart != 0 && inPart + file->bytes.size() > share) {
            ++part;
            inPart = 0;
        }
        uint64_t offset = partSizes[part];
        if (offset + file->bytes.size() > UINT32_MAX) {
            *error = "part " + std::to_string(part) + " would grow beyond 4 GiB; use more parts";
            return false;
        }
        qel::RavorEntry entry{};
        entry.pathHash = qel::RavorPathHash(file->path.c_str());
        entry.specMask = file->specMask;
        entry.size = uint32_t(file->bytes.size());
        entry.location = qel::MakeRavorLocation(part, m_dlcNumber, m_specNumber, uint32_t(offset));
        entries.push_back(entry);
        partOf.push_back(part);
        partSizes[part] += file->bytes.size();
        inPart += file->bytes.size();
    }

    std::vector<size_t> sorted(entries.size());
    for (size_t i = 0; i < sorted.size(); ++i) {
        sorted[i] = i;
    }
    std::sort(sorted.begin(), sorted.end(), [&](size_t a, size_t b) {
        if (entries[a].pathHash != entries[b].pathHash) {
            return entries[a].pathHash < entries[b].pathHash;
        }
        return entries[a].specMask < entries[b].specMask;
    });

    qel::RavorHeader header{};
    header.magic = qel::Ravor::Magic;
    header.version = qel::Ravor::Version;
    header.partCount = m_partCount;
    header.entryCount = uint32_t(entries.size());
    header.dlcNumber = m_dlcNumber;
    header.specNumber = m_specNumber;
    std::copy(m_rootName.begin(), m_rootName.end(), header.rootName);

    std::vector<std::string> parts(m_partCount);
    parts[0].resize(tableBytes);
    qel::EncodeRavorHeader(header, reinterpret_cast<uint8_t*>(parts[0].data()));
    for (size_t i = 0; i < sorted.size(); ++i) {
        qel::EncodeRavorEntry(entries[sorted[i]], reinterpret_cast<uint8_t*>(parts[0].data()) +
                                                      qel::Ravor::HeaderSize + i * qel::Ravor::EntrySize);
    }
    for (size_t i = 0; i < order.size(); ++i) {
        parts[partOf[i]] += order[i]->bytes;
    }

    std::error_code ec;
    fs::path parent = fs::path(setPath).parent_path();
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
    }
    for (uint32_t i = 0; i < m_partCount; ++i) {
        std::string name = PartPath(setPath, i);
        std::ofstream stream(name, std::ios::binary | std::ios::trunc);
        stream.write(parts[i].data(), std::streamsize(parts[i].size()));
        if (!stream) {
            *error = "cannot write '" + name + "'";
            return false;
        }
    }
    std::ofstream manifest(ManifestPath(setPath), std::ios::trunc);
    for (size_t index : sorted) {
        char hash[24];
        snprintf(hash, sizeof(hash), "%016" PRIx64, entries[index].pathHash);
        manifest << hash << ' ' << order[index]->path << '\n';
    }
    if (!manifest) {
        *error = "cannot write '" + ManifestPath(setPath) + "'";
        return false;
    }
    return true;
}

} // namespace ashdata
