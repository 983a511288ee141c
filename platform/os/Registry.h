// The user settings store: a tree of keys holding named, typed values (a type tag and raw bytes), shaped
// like the current user's registry hive and answering with its error codes and byte behaviour.
//
// One store lives in one text file (REGEDIT4 style) and is loaded on first use. Every change rewrites the
// whole file through a temporary file, an fsync and a rename, so a crash in the middle of a write leaves
// the previous file intact; a change that stores what the store already holds writes nothing.
//
// Reading never throws settings away: the file is read line by line, every key and value that reads is
// kept, and each line that does not read is skipped and reported through the store's log line
// ("[Registry] ...": the file, the line number and the line, shortened when long). The first rewrite of
// such a damaged file first keeps the original, byte for byte, beside it as
// "registry.reg.bad-<YYYY-MM-DD_hh.mm.ss>" (".1", ".2" ... appended when that name exists); a copy that
// cannot be made stops the rewrite. A damaged file counts as changed: the next write point (a change, or the
// end of a gathering) writes the readable values back without the unreadable lines, so a start-up repairs
// it once. A file that exists but cannot be read at all is never replaced during
// the run: changes then stay in memory and writes fail with RegCannotWrite.
//
// Loading also removes "registry.reg.tmp<pid>" files that a writer whose process is gone left behind; the
// temporary file of a live process (another running copy in the middle of its write) is left alone.
//
// Writes can be gathered: while a DeferredWrites scope is open on a store, changes are made in memory at
// once (queries answer them) and the file is rewritten once, when the outermost scope ends, and only when
// something changed. A write that fails at that point is reported and retried by the next write.
//
// Key paths are backslash-separated ("Software\Korrin Halden\Ashgrove\Graphics"), without a hive and
// without empty components; keys and value names compare case-insensitively (ASCII), as the registry
// does. A store is thread-safe (one lock per store); its diagnostics are given to the sink under that lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace yv::os {

// Result codes, as the registry functions return them.
constexpr long RegSuccess = 0;
constexpr long RegFileNotFound = 2;      // missing key or value
constexpr long RegInvalidParameter = 87; // malformed key path
constexpr long RegMoreData = 234;        // the value does not fit the caller's buffer
constexpr long RegCannotWrite = 1013;    // the file could not be replaced

// Value types.
constexpr uint32_t RegSz = 1;
constexpr uint32_t RegBinary = 3;
constexpr uint32_t RegDword = 4;

class Registry {
public:
    // At most this many unreadable lines of one file are reported one by one; the rest are counted.
    static constexpr int ReportedBadLines = 20;
    // Longer lines are shown cut to this many bytes in a report.
    static constexpr size_t ShownLineLength = 80;

    // Where a store's diagnostics go; without a sink they are written to standard error as "[tag] text"
    // (which is the log file once the platform log has redirected it).
    using LogSink = void (*)(const char* tag, const char* text);
    static LogSink SetLogSink(LogSink sink);

    // Called halfway through writing the temporary file; tests use it to die in the middle of a write.
    using WriteHook = void (*)(const std::string& tempPath);
    static void SetMidWriteHookForTesting(WriteHook hook);
    // The clock that dates kept copies of damaged files; null restores the system clock.
    using Clock = std::time_t (*)();
    static void SetClockForTesting(Clock clock);

    // Holds back the file rewrites of one store for its lifetime (see the header comment). Scopes nest.
    class DeferredWrites {
    public:
        explicit DeferredWrites(Registry& store) : m_store(store) { m_store.BeginDeferredWrites(); }
        ~DeferredWrites() { m_store.EndDeferredWrites(); }
        DeferredWrites(const DeferredWrites&) = delete;
        DeferredWrites& operator=(const DeferredWrites&) = delete;

    private:
        Registry& m_store;
    };

    explicit Registry(std::string filePath);

    // The store of an application key: the file is the user's config folder, the key path without a
    // leading "Software\" (backslashes become folders), then "registry.reg". One store per file for the
    // whole process. A key that has no usable file (empty, "." or ".." components, no config folder) gets
    // a store that fails every operation.
    static Registry& ForApplication(std::string_view applicationKey);
    static std::string FilePathFor(std::string_view applicationKey);

    const std::string& FilePath() const { return m_filePath; }

    // RegSuccess when the key exists, RegFileNotFound otherwise.
    long OpenKey(std::string_view path);
    // Creates the key and every missing parent.
    long CreateKey(std::string_view path);
    // As RegQueryValueEx: with data null, only the type and the size are returned. With a buffer of
    // *size bytes, a larger value fails with RegMoreData and *size set to the value's size; otherwise
    // the bytes are copied and *size is the value's size. type and size may be null when not wanted
    // (a null size with data is a parameter error).
    long QueryValue(std::string_view key, std::string_view name, uint32_t* type, void* data, uint32_t* size);
    // As RegSetValueEx on an existing key: stores the bytes as given and rewrites the file (later, when
    // writes are deferred; then the result cannot tell whether the file will be written).
    long SetValue(std::string_view key, std::string_view name, uint32_t type, const void* data,
                  uint32_t size);

    // Opens and ends a deferral by hand (DeferredWrites does both). The end of the outermost one writes
    // what changed: RegSuccess, or RegCannotWrite when that write failed. An end without a begin does
    // nothing.
    void BeginDeferredWrites();
    long EndDeferredWrites();

    // How many times this store has replaced its file.
    uint64_t FileWriteCount();

private:
    struct Value {
        std::string name;
        uint32_t type = 0;
        std::vector<uint8_t> data;
    };
    struct Key {
        std::string path;
        std::map<std::string, Value> values; // by lower-case name
    };

    void LoadLocked();
    void RemoveStaleTempFilesLocked();
    void ParseLocked(const std::string& text);
    void ReportBadLineLocked(int lineNumber, std::string_view line, const char* reason);
    std::string SerializeLocked() const;
    bool KeepDamagedOriginalLocked();
    bool SaveLocked();
    // Saves now, or marks the change for the end of the deferral.
    bool ChangedLocked();

    std::mutex m_lock;
    std::string m_filePath;
    bool m_loaded = false;
    std::map<std::string, Key> m_keys; // by lower-case path
    int m_deferDepth = 0;
    bool m_dirty = false;          // changes not yet in the file
    bool m_unreadable = false;     // the file exists but could not be read: never replaced
    bool m_damaged = false;        // the file held unreadable lines; its original is kept before a rewrite
    std::string m_damagedOriginal; // the bytes of that file, until they are kept
    int m_badLines = 0;            // unreadable lines found by the load
    bool m_writeFailureReported = false;
    uint64_t m_fileWrites = 0;
};

} // namespace yv::os
