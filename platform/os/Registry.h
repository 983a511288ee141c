// The user settings store: a tree of keys holding named, typed values (a type tag and raw bytes), shaped
// like the current user's registry hive and answering with its error codes and byte behaviour.
//
// One store lives in one text file (REGEDIT4 style) and is loaded on first use. Every change rewrites the
// whole file through a temporary file and a rename, so a crash in the middle of a write leaves the
// previous file intact. A file that cannot be parsed is reported once through the store's log line
// ("[Registry] ...") and read as an empty store, so every setting keeps its default.
//
// Key paths are backslash-separated ("Software\Korrin Halden\Ashgrove\Graphics"), without a hive and
// without empty components; keys and value names compare case-insensitively (ASCII), as the registry
// does. A store is thread-safe (one lock per store).
#pragma once

#include <cstdint>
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
    // Where a store's diagnostics go; without a sink they are written to standard error as "[tag] text"
    // (which is the log file once the platform log has redirected it).
    using LogSink = void (*)(const char* tag, const char* text);
    static LogSink SetLogSink(LogSink sink);

    // Called halfway through writing the temporary file; tests use it to die in the middle of a write.
    using WriteHook = void (*)(const std::string& tempPath);
    static void SetMidWriteHookForTesting(WriteHook hook);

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
    // As RegSetValueEx on an existing key: stores the bytes as given and rewrites the file.
    long SetValue(std::string_view key, std::string_view name, uint32_t type, const void* data,
                  uint32_t size);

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
    bool ParseLocked(const std::string& text, std::string& error);
    std::string SerializeLocked() const;
    bool SaveLocked();

    std::mutex m_lock;
    std::string m_filePath;
    bool m_loaded = false;
    std::map<std::string, Key> m_keys; // by lower-case path
};

} // namespace yv::os
