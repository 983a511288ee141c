// One ravor archive set mounted as a file-system layer over the file system that holds its part files
// (the native file system; archives always sit below the threaded file system, whose lock Open takes).
// Lookups go by the 64-bit path hash and the required spec mask; several entries of one path are variants
// told apart by their masks.
//
// Open runs once, on the main thread, with the file systems drained and the threaded file system's lock
// held; afterwards the table is read-only and lookups and reads may run on any thread without locks. The
// required mask and the loose-files depth change only on the main thread while the file systems are idle
// or under that lock. Broken archives (wrong magic or version, a header or table cut short) are reported
// through the fatal path and never read out of bounds. A read of an entry (or location record) that lies
// outside its part, as in an archive cut short, is refused whole: it is reported once per entry, naming the
// archive and the entry, and its request ends cancelled without data (it is still made and submitted as
// usual, so waits on it end and its receiver hears OnCancelled).
#pragma once

#include "engine/files/FileSystemLayer.h"
#include "engine/files/RavorFormat.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qel {

class RavorArchiveFileSystem;

class RavorArchiveFile : public File {
public:
    RavorArchiveFile(RavorArchiveFileSystem* archive, const RavorEntry* entry)
        : m_archive(archive), m_entry(entry) {}
    FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) override;
    uint32_t GetSize() override { return m_entry->size; }

private:
    RavorArchiveFileSystem* m_archive;
    const RavorEntry* m_entry;
};

class RavorArchiveFileSystem : public FileSystemLayer {
public:
    explicit RavorArchiveFileSystem(FileSystem* next) : FileSystemLayer(next) {}
    ~RavorArchiveFileSystem() override;

    // Reads header and table of the set; false when part 0 does not exist in next (or the archive is
    // broken, after its fatal report).
    bool Open(const char* setName);
    const RavorEntry* FindEntry(const char* path) const;

    FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t offset) override;
    File* OpenFile(const char* path) override;
    bool FileExists(FilePath path) override;
    uint32_t GetFileSize(const char* path) override;
    void SetSpecMask(const uint64_t* mask) override { m_requiredMask = *mask; }
    uint64_t* GetSpecMask(uint64_t* out) override;
    void PushMode(uint32_t mode, uint32_t argument) override;
    void PopMode(uint32_t mode) override;
    bool IsModeActive(uint32_t mode) override;

    // Reads an entry of this archive from the given offset within it (not submitted); when the entry lies
    // outside its part the request is one that ends cancelled (null only when not even part 0 is open).
    FileRequest* RequestEntryRead(FileReceiver* receiver, FilePath path, const RavorEntry* entry,
                                  uint32_t offset);

    uint32_t GetEntryCount() const { return m_entryCount; }
    const RavorEntry* GetEntries() const { return m_entries; }
    uint32_t GetPartCount() const { return uint32_t(m_parts.size()); }
    int32_t GetDlcNumber() const { return m_dlcNumber; }
    uint32_t GetSpecNumber() const { return m_specNumber; }
    const char* GetRootName() const { return m_rootName; }
    bool GetLocationsUnchecked() const { return m_locationsUnchecked; }
    void SetLocationsUnchecked(bool unchecked) { m_locationsUnchecked = unchecked; }

private:
    bool ReadHeader(const std::string& partZero, RavorHeader* header);
    bool PartRangeValid(uint32_t part, uint32_t offset, uint32_t size) const;
    // The entry outside its part that the range overlaps, or null.
    const RavorEntry* FindBrokenEntry(uint64_t location, uint32_t size) const;
    // Reports an entry outside its part (once per entry) and answers a request that ends cancelled.
    FileRequest* RefuseEntryRead(FileReceiver* receiver, FilePath path, const RavorEntry* entry);

    uint64_t m_requiredMask = ~0ull;
    std::vector<File*> m_parts;
    std::vector<uint32_t> m_partSizes;
    uint8_t* m_table = nullptr;
    const RavorEntry* m_entries = nullptr;
    uint32_t m_entryCount = 0;
    uint32_t m_bypassDepth = 0;
    int32_t m_dlcNumber = -1;
    uint32_t m_specNumber = 0;
    char m_rootName[Ravor::RootNameSize] = {};
    bool m_locationsUnchecked = true;
    std::string m_setName;
    // Entries that reach past their part, found by Open.
    std::vector<const RavorEntry*> m_brokenEntries;
    // Entries already reported as lying outside their part; reads run on two threads.
    std::mutex m_reportedMutex;
    std::set<std::pair<uint64_t, uint32_t>> m_reportedEntries;
};

} // namespace qel
