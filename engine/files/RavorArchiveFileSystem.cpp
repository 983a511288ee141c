#include "engine/files/RavorArchiveFileSystem.h"

#include "engine/core/LogChannel.h"
#include "engine/files/FileUserBufferReceiver.h"
#include "engine/files/ThreadedFileSystem.h"

#include <cinttypes>
#include <cstring>

namespace qel {

namespace {

// Holds the threaded file system's lock (when there is one) for the time of an Open.
class RavorOpenGuard {
public:
    RavorOpenGuard() : m_threaded(ThreadedFileSystem::GetActive()) {
        if (m_threaded != nullptr) {
            m_threaded->WaitIdle();
            m_threaded->Lock();
        }
    }
    ~RavorOpenGuard() {
        if (m_threaded != nullptr) {
            m_threaded->Unlock();
        }
    }
    RavorOpenGuard(const RavorOpenGuard&) = delete;
    RavorOpenGuard& operator=(const RavorOpenGuard&) = delete;

private:
    ThreadedFileSystem* m_threaded;
};

} // namespace

RavorArchiveFileSystem::~RavorArchiveFileSystem() {
    delete[] m_table;
    for (File* part : m_parts) {
        delete part;
    }
}

bool RavorArchiveFileSystem::ReadHeader(const std::string& partZero, RavorHeader* header) {
    uint8_t bytes[Ravor::HeaderSize] = {};
    FileUserBufferReceiver* receiver = new FileUserBufferReceiver(bytes);
    FileRequest* request = m_next->RequestRead(receiver, partZero.c_str(), 0);
    if (request == nullptr) {
        delete receiver;
        return false;
    }
    request->SetSize(Ravor::HeaderSize);
    request->Submit(FilePriority_High);
    uint32_t state = m_next->Wait(request);
    request->Release();
    if (state != FileRequestState_Complete) {
        return false;
    }
    *header = DecodeRavorHeader(bytes);
    return true;
}

bool RavorArchiveFileSystem::Open(const char* setName) {
    RavorOpenGuard guard;
    // An archive is opened once; a second Open starts from nothing rather than leaking the first set.
    delete[] m_table;
    m_table = nullptr;
    m_entries = nullptr;
    m_entryCount = 0;
    for (File* part : m_parts) {
        delete part;
    }
    m_parts.clear();
    m_partSizes.clear();
    m_brokenEntries.clear();
    std::string partZero = RavorPartZeroName(setName);
    if (!m_next->FileExists(partZero.c_str())) {
        return false;
    }
    m_setName = partZero;
    uint32_t partZeroSize = m_next->GetFileSize(partZero.c_str());
    if (partZeroSize < Ravor::HeaderSize) {
        ReportFatalError("RavorArchive header truncated in %s (%u bytes)!", partZero.c_str(), partZeroSize);
        return false;
    }
    RavorHeader header;
    if (!ReadHeader(partZero, &header)) {
        return false;
    }
    if (header.magic != Ravor::Magic || header.version != Ravor::Version) {
        ReportFatalError("RavorArchive header mismatch in %s!", partZero.c_str());
        return false;
    }
    if (header.partCount == 0 || header.partCount > Ravor::MaxParts) {
        ReportFatalError("RavorArchive part count %u out of range in %s!", header.partCount,
                         partZero.c_str());
        return false;
    }
    uint64_t blockSize = uint64_t(header.entryCount) * Ravor::EntrySize + Ravor::HeaderSize;
    if (blockSize > partZeroSize) {
        ReportFatalError("RavorArchive entry table truncated in %s (%u entries, %u bytes)!", partZero.c_str(),
                         header.entryCount, partZeroSize);
        return false;
    }

    m_parts.assign(header.partCount, nullptr);
    m_partSizes.assign(header.partCount, 0);
    m_entryCount = header.entryCount;
    m_dlcNumber = int32_t(header.dlcNumber);
    m_specNumber = header.specNumber;
    memcpy(m_rootName, header.rootName, sizeof(m_rootName));

    m_parts[0] = m_next->OpenFile(partZero.c_str());
    if (m_parts[0] == nullptr) {
        m_entryCount = 0;
        return false;
    }
    m_partSizes[0] = m_parts[0]->GetSize();
    m_table = new uint8_t[blockSize];
    m_entries = reinterpret_cast<const RavorEntry*>(m_table + Ravor::HeaderSize);
    FileUserBufferReceiver* tableReceiver = new FileUserBufferReceiver(m_table);
    FileRequest* tableRequest = m_parts[0]->RequestRead(tableReceiver, partZero.c_str(), 0);
    if (tableRequest == nullptr) {
        delete tableReceiver;
        m_entryCount = 0;
        return false;
    }
    tableRequest->SetSize(uint32_t(blockSize));
    tableRequest->Submit(FilePriority_High);

    bool allParts = true;
    for (uint32_t i = 1; i < header.partCount; ++i) {
        std::string name = RavorPartName(setName, i);
        m_parts[i] = m_next->OpenFile(name.c_str());
        if (m_parts[i] == nullptr) {
            allParts = false; // reported by the file system below
        } else {
            m_partSizes[i] = m_parts[i]->GetSize();
        }
    }

    uint32_t state = m_next->Wait(tableRequest);
    tableRequest->Release();
    if (state != FileRequestState_Complete || !allParts) {
        m_entryCount = 0; // nothing is found in a set that is not whole
        return false;
    }
    // Entries that reach past their part (an archive cut short) are refused whole when read, also through
    // location records that point inside them; they are noted once here, so that reads need not search.
    m_brokenEntries.clear();
    for (uint32_t i = 0; i < m_entryCount; ++i) {
        const RavorEntry& entry = m_entries[i];
        if (!PartRangeValid(RavorLocationPart(entry.location), RavorLocationOffset(entry.location),
                            entry.size)) {
            m_brokenEntries.push_back(&entry);
        }
    }
    return true;
}

const RavorEntry* RavorArchiveFileSystem::FindEntry(const char* path) const {
    uint64_t hash = RavorPathHash(path);
    if (m_entryCount == 0) {
        return nullptr;
    }
    uint32_t low = 0;
    uint32_t high = m_entryCount;
    uint32_t found = m_entryCount;
    while (low != high) {
        uint32_t mid = (low + high) / 2;
        if (m_entries[mid].pathHash == hash) {
            found = mid;
            break;
        }
        if (hash < m_entries[mid].pathHash) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    if (found == m_entryCount) {
        return nullptr;
    }
    auto passes = [this](const RavorEntry& entry) {
        return (entry.specMask & m_requiredMask) == m_requiredMask;
    };
    if (passes(m_entries[found])) {
        return &m_entries[found];
    }
    for (uint32_t i = found; i-- > 0 && m_entries[i].pathHash == hash;) {
        if (passes(m_entries[i])) {
            return &m_entries[i];
        }
    }
    for (uint32_t i = found + 1; i < m_entryCount && m_entries[i].pathHash == hash; ++i) {
        if (passes(m_entries[i])) {
            return &m_entries[i];
        }
    }
    return nullptr;
}

bool RavorArchiveFileSystem::PartRangeValid(uint32_t part, uint32_t offset, uint32_t size) const {
    return part < m_parts.size() && m_parts[part] != nullptr && uint64_t(offset) + size <= m_partSizes[part];
}

const RavorEntry* RavorArchiveFileSystem::FindBrokenEntry(uint64_t location, uint32_t size) const {
    const uint32_t part = RavorLocationPart(location);
    const uint64_t begin = RavorLocationOffset(location);
    const uint64_t end = begin + (size != 0 ? size : 1);
    for (const RavorEntry* entry : m_brokenEntries) {
        const uint64_t start = RavorLocationOffset(entry->location);
        if (RavorLocationPart(entry->location) == part && begin < start + entry->size && start < end) {
            return entry;
        }
    }
    return nullptr;
}

FileRequest* RavorArchiveFileSystem::RefuseEntryRead(FileReceiver* receiver, FilePath path,
                                                     const RavorEntry* entry) {
    const uint32_t part = RavorLocationPart(entry->location);
    const uint32_t location = RavorLocationOffset(entry->location);
    // Name the entry by its path where the caller gave one; a location record names a place inside an
    // entry of the table, which is known by its path hash only.
    char name[Ravor::MaxPathLength + 32];
    const RavorEntry* stored = entry;
    if (path == nullptr) {
        snprintf(name, sizeof(name), "with path hash %016" PRIx64, entry->pathHash); // an opened file
    } else if (IsRavorLocationRecord(path)) {
        stored = FindBrokenEntry(entry->location, entry->size);
        if (stored != nullptr) {
            snprintf(name, sizeof(name), "with path hash %016" PRIx64, stored->pathHash);
        } else {
            snprintf(name, sizeof(name), "at part %u offset %u", part, location);
        }
    } else {
        snprintf(name, sizeof(name), "%s", path);
    }
    const std::pair<uint64_t, uint32_t> reportKey = stored != nullptr
                                                        ? std::make_pair(stored->location, stored->size)
                                                        : std::make_pair(entry->location, entry->size);
    bool first = false;
    {
        std::lock_guard lock(m_reportedMutex);
        first = m_reportedEntries.insert(reportKey).second;
    }
    if (first) {
        // One report per entry: every read that falls into it afterwards fails the same way, silently.
        const RavorEntry* reported = stored != nullptr ? stored : entry;
        const uint32_t reportedPart = RavorLocationPart(reported->location);
        const uint32_t partSize = reportedPart < m_partSizes.size() ? m_partSizes[reportedPart] : 0;
        ReportFatalError(
            "RavorArchive %s: entry %s lies outside its part (part %u of %u, offset %u, size %u, "
            "part size %u); the archive is damaged or cut short",
            m_setName.c_str(), name, reportedPart, uint32_t(m_parts.size()),
            RavorLocationOffset(reported->location), reported->size, partSize);
    }
    // The read still ends through the request machinery, cancelled and without data, so that its receiver
    // and whoever waits for it see the failure like a read error.
    File* carrier = part < m_parts.size() && m_parts[part] != nullptr ? m_parts[part] : nullptr;
    if (carrier == nullptr && !m_parts.empty()) {
        carrier = m_parts[0];
    }
    FileRequest* request = carrier != nullptr ? carrier->RequestRead(receiver, path, 0) : nullptr;
    if (request != nullptr) {
        request->SetSize(0);
        request->Cancel();
    }
    return request;
}

FileRequest* RavorArchiveFileSystem::RequestEntryRead(FileReceiver* receiver, FilePath path,
                                                      const RavorEntry* entry, uint32_t offset) {
    uint32_t part = RavorLocationPart(entry->location);
    uint32_t location = RavorLocationOffset(entry->location);
    if (!PartRangeValid(part, location, entry->size) ||
        (path != nullptr && IsRavorLocationRecord(path) &&
         FindBrokenEntry(entry->location, entry->size) != nullptr)) {
        return RefuseEntryRead(receiver, path, entry);
    }
    FileRequest* request = m_parts[part]->RequestRead(receiver, path, offset + location);
    if (request != nullptr) {
        request->SetSize(entry->size);
    }
    return request;
}

FileRequest* RavorArchiveFileSystem::RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) {
    bool isRecord = IsRavorLocationRecord(path);
    if (m_bypassDepth > 0 && !isRecord && m_next->GetFileSize(path) != 0) {
        return m_next->RequestRead(receiver, path, offset);
    }
    if (isRecord) {
        const RavorLocationRecord* record = reinterpret_cast<const RavorLocationRecord*>(path);
        uint32_t dlc = RavorLocationDlc(record->location);
        uint32_t spec = RavorLocationSpec(record->location);
        if (int32_t(dlc) != m_dlcNumber || spec != m_specNumber) {
            char text[96];
            snprintf(text, sizeof(text), "location %016" PRIx64 " size %u mask %016" PRIx64, record->location,
                     record->size, record->specMask);
            ReportFatalError(
                "Ravor read request doesn't belong to this archive (was dlc=%d spec=%d, expected "
                "dlc=%d  spec=%d) : %s",
                int(dlc), int(spec), int(m_dlcNumber), int(m_specNumber), text);
            return nullptr;
        }
        RavorEntry entry{};
        entry.size = record->size;
        entry.location = record->location;
        return RequestEntryRead(receiver, path, &entry, offset);
    }
    const RavorEntry* entry = FindEntry(path);
    if (entry == nullptr) {
        ReportFatalError("Can't open file %s\n", path);
        return nullptr;
    }
    return RequestEntryRead(receiver, path, entry, offset);
}

File* RavorArchiveFileSystem::OpenFile(const char* path) {
    if (m_bypassDepth > 0) {
        return m_next->OpenFile(path);
    }
    const RavorEntry* entry = FindEntry(path);
    return entry != nullptr ? new RavorArchiveFile(this, entry) : nullptr;
}

bool RavorArchiveFileSystem::FileExists(FilePath path) {
    if (m_bypassDepth > 0) {
        return m_next->FileExists(path);
    }
    if (IsRavorLocationRecord(path)) {
        const RavorLocationRecord* record = reinterpret_cast<const RavorLocationRecord*>(path);
        if (!m_locationsUnchecked &&
            (record->valid == 0 || (record->specMask & m_requiredMask) != m_requiredMask)) {
            return false;
        }
        return int32_t(RavorLocationDlc(record->location)) == m_dlcNumber &&
               RavorLocationSpec(record->location) == m_specNumber;
    }
    return FindEntry(path) != nullptr;
}

uint32_t RavorArchiveFileSystem::GetFileSize(const char* path) {
    if (m_bypassDepth > 0) {
        return m_next->GetFileSize(path);
    }
    const RavorEntry* entry = FindEntry(path);
    return entry != nullptr ? entry->size : 0;
}

uint64_t* RavorArchiveFileSystem::GetSpecMask(uint64_t* out) {
    *out = m_requiredMask;
    return out;
}

void RavorArchiveFileSystem::PushMode(uint32_t mode, uint32_t argument) {
    if (mode == FileSystemMode_LooseFiles) {
        ++m_bypassDepth;
    }
    m_next->PushMode(mode, argument);
}

void RavorArchiveFileSystem::PopMode(uint32_t mode) {
    if (mode == FileSystemMode_LooseFiles && m_bypassDepth > 0) {
        --m_bypassDepth;
    }
    m_next->PopMode(mode);
}

bool RavorArchiveFileSystem::IsModeActive(uint32_t mode) {
    if (mode == FileSystemMode_LooseFiles) {
        return m_bypassDepth > 0;
    }
    return m_next->IsModeActive(mode);
}

FileRequest* RavorArchiveFile::RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) {
    return m_archive->RequestEntryRead(receiver, path, m_entry, offset);
}

} // namespace qel
