#include "platform/os/Registry.h"

#include "platform/os/Folders.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace yv::os {

namespace {

constexpr const char* RegistryHeader = "REGEDIT4";
constexpr const char* RegistryHive = "HKEY_CURRENT_USER\\";
constexpr const char* RegistryTag = "Registry";

Registry::LogSink s_registrySink = nullptr;
Registry::WriteHook s_registryMidWriteHook = nullptr;
Registry::Clock s_registryClock = nullptr;

void RegistryLog(const std::string& text) {
    if (s_registrySink != nullptr) {
        s_registrySink(RegistryTag, text.c_str());
    } else {
        std::fprintf(stderr, "[%s] %s\n", RegistryTag, text.c_str());
        std::fflush(stderr);
    }
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

std::string RegistryLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

// Line breaks and other control characters would break the file's line structure.
bool HasControlCharacter(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// A key path has no empty component and no leading or trailing separator.
bool IsValidKeyPath(std::string_view path) {
    if (path.empty() || path.front() == '\\' || path.back() == '\\') {
        return false;
    }
    return path.find("\\\\") == std::string_view::npos && !HasControlCharacter(path);
}

// A string value that round-trips through the quoted form: printable bytes and exactly one final zero.
bool IsPlainString(const std::vector<uint8_t>& data) {
    if (data.empty() || data.back() != 0) {
        return false;
    }
    for (size_t i = 0; i + 1 < data.size(); ++i) {
        if (data[i] < 0x20 || data[i] == 0x7F) {
            return false;
        }
    }
    return true;
}

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(std::string_view text, size_t& pos, std::string& out) {
    if (pos >= text.size() || text[pos] != '"') {
        return false;
    }
    out.clear();
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c == '\\') {
            if (++pos >= text.size()) {
                return false;
            }
            c = text[pos];
            if (c != '"' && c != '\\') {
                return false;
            }
        }
        out += c;
    }
    return false;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool ParseHexNumber(std::string_view text, uint64_t limit, uint32_t& out) {
    if (text.empty() || text.size() > 8) {
        return false;
    }
    uint64_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return false;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    if (value > limit) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

// "aa,bb,cc" (possibly empty) into bytes.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& out) {
    out.clear();
    if (text.empty()) {
        return true;
    }
    size_t pos = 0;
    while (true) {
        if (pos + 2 > text.size()) {
            return false;
        }
        const int high = HexDigit(text[pos]);
        const int low = HexDigit(text[pos + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out.push_back(static_cast<uint8_t>(high * 16 + low));
        pos += 2;
        if (pos == text.size()) {
            return true;
        }
        if (text[pos] != ',') {
            return false;
        }
        ++pos;
    }
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

std::string ParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A line as a report shows it: bytes outside printable ASCII as \xNN, cut after a bounded length.
std::string ShownLine(std::string_view line) {
    std::string shown;
    const size_t length = std::min(line.size(), Registry::ShownLineLength);
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02x", c);
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    if (length < line.size()) {
        shown += "...";
    }
    return shown;
}

// "registry.reg.tmp<pid>" of the file's own name: the pid, or 0 when the name is not one.
long TempFilePid(std::string_view name, std::string_view prefix) {
    if (name.substr(0, prefix.size()) != prefix) {
        return 0;
    }
    const std::string_view digits = name.substr(prefix.size());
    if (digits.empty() || digits.size() > 9) {
        return 0;
    }
    long pid = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

bool IsProcessGone(long pid) {
    // EPERM: the process exists but belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

} // namespace

Registry::LogSink Registry::SetLogSink(LogSink sink) {
    const LogSink previous = s_registrySink;
    s_registrySink = sink;
    return previous;
}

void Registry::SetMidWriteHookForTesting(WriteHook hook) {
    s_registryMidWriteHook = hook;
}

void Registry::SetClockForTesting(Clock clock) {
    s_registryClock = clock;
}

Registry::Registry(std::string filePath) : m_filePath(std::move(filePath)) {}

std::string Registry::FilePathFor(std::string_view applicationKey) {
    const std::string root = GetUserConfigFolder();
    if (root.empty() || !IsValidKeyPath(applicationKey)) {
        return {};
    }
    std::string_view relative = applicationKey;
    if (RegistryLower(relative.substr(0, 9)) == "software\\") {
        relative.remove_prefix(9);
    }
    std::string path = root;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('\\', start);
        if (end == std::string_view::npos) {
            end = relative.size();
        }
        const std::string_view part = relative.substr(start, end - start);
        // A component must not climb out of the config folder.
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string_view::npos) {
            return {};
        }
        path += '/';
        path += part;
        start = end + 1;
    }
    return path + "/registry.reg";
}

Registry& Registry::ForApplication(std::string_view applicationKey) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<Registry>> stores;
    const std::string path = FilePathFor(applicationKey);
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<Registry>& store = stores[path];
    if (!store) {
        store = std::make_unique<Registry>(path);
    }
    return *store;
}

void Registry::LoadLocked() {
    if (m_loaded) {
        return;
    }
    m_loaded = true;
    m_keys.clear();
    if (m_filePath.empty()) {
        return;
    }
    RemoveStaleTempFilesLocked();
    FILE* file = std::fopen(m_filePath.c_str(), "rb");
    if (file == nullptr) {
        if (errno != ENOENT) {
            m_unreadable = true;
            RegistryLog("Settings file " + Quoted(m_filePath) + " cannot be read (" + std::strerror(errno) +
                        "); changed settings are not saved during this run.");
        }
        return; // no settings yet
    }
    std::string text;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, count);
    }
    const bool readFailed = std::ferror(file) != 0;
    const int readError = errno;
    std::fclose(file);
    if (readFailed) {
        // What could not be read may still hold settings: the file is left as it is.
        m_unreadable = true;
        RegistryLog("Settings file " + Quoted(m_filePath) + " cannot be read (" + std::strerror(readError) +
                    "); changed settings are not saved during this run.");
        return;
    }
    ParseLocked(text);
    if (m_damaged) {
        // The file is repaired at the next write (a change, or the end of a gathering): the readable
        // values are written back without the unreadable lines, after the original has been kept.
        m_damagedOriginal = std::move(text);
        m_dirty = true;
    }
}

void Registry::RemoveStaleTempFilesLocked() {
    const std::string folder = ParentFolder(m_filePath);
    const std::string prefix = m_filePath.substr(folder.empty() ? 0 : folder.size() + 1) + ".tmp";
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const long self = static_cast<long>(::getpid());
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = TempFilePid(entry->d_name, prefix);
        // Our own pid's file is overwritten by our next write; only a writer that is gone left junk.
        if (pid <= 0 || pid == self || !IsProcessGone(pid)) {
            continue;
        }
        const std::string path = folder.empty() ? std::string(entry->d_name) : folder + "/" + entry->d_name;
        if (::unlink(path.c_str()) == 0) {
            RegistryLog("Removed " + Quoted(path) + ", left by a settings write that did not finish.");
        }
    }
    ::closedir(dir);
}

void Registry::ReportBadLineLocked(int lineNumber, std::string_view line, const char* reason) {
    m_damaged = true;
    if (++m_badLines <= ReportedBadLines) {
        RegistryLog("Settings file " + Quoted(m_filePath) + ", line " + std::to_string(lineNumber) +
                    " is skipped (" + reason + "): " + ShownLine(line));
    }
}

void Registry::ParseLocked(const std::string& text) {
    Key* current = nullptr;
    size_t lineStart = 0;
    int lineNumber = 0;
    m_badLines = 0;
    if (text.empty()) {
        m_damaged = true;
        RegistryLog("Settings file " + Quoted(m_filePath) + " is empty.");
        return;
    }
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = text.size();
        }
        std::string_view line(text.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (lineNumber == 1) {
            if (line == RegistryHeader) {
                continue;
            }
            // The lines after a lost header may still be good: they are read as they are.
            m_damaged = true;
            RegistryLog("Settings file " + Quoted(m_filePath) + " does not start with \"" + RegistryHeader +
                        "\".");
        }
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (HasControlCharacter(line)) {
            ReportBadLineLocked(lineNumber, line, "not text");
            continue;
        }
        if (line.front() == '[') {
            const size_t hiveLength = std::strlen(RegistryHive);
            const bool framed = line.back() == ']' && line.size() >= hiveLength + 2 &&
                                line.substr(1, hiveLength) == RegistryHive;
            const std::string_view path =
                framed ? line.substr(1 + hiveLength, line.size() - hiveLength - 2) : std::string_view();
            if (!framed || !IsValidKeyPath(path)) {
                // The values that follow belong to a key nobody can name: they must not land in the last one.
                current = nullptr;
                ReportBadLineLocked(lineNumber, line, "bad key");
                continue;
            }
            Key& key = m_keys[RegistryLower(path)];
            key.path = std::string(path);
            current = &key;
            continue;
        }
        if (current == nullptr) {
            ReportBadLineLocked(lineNumber, line, "value outside a key");
            continue;
        }
        Value value;
        size_t pos = 0;
        if (line.front() == '@') {
            pos = 1;
        } else if (!ReadQuoted(line, pos, value.name)) {
            ReportBadLineLocked(lineNumber, line, "bad value name");
            continue;
        }
        if (pos >= line.size() || line[pos] != '=') {
            ReportBadLineLocked(lineNumber, line, "missing '='");
            continue;
        }
        const std::string_view data = line.substr(pos + 1);
        if (!data.empty() && data.front() == '"') {
            std::string content;
            size_t dataPos = pos + 1;
            if (!ReadQuoted(line, dataPos, content) || dataPos != line.size()) {
                ReportBadLineLocked(lineNumber, line, "bad string");
                continue;
            }
            value.type = RegSz;
            value.data.assign(content.begin(), content.end());
            value.data.push_back(0);
        } else if (data.substr(0, 6) == "dword:") {
            uint32_t number = 0;
            if (data.size() != 14 || !ParseHexNumber(data.substr(6), 0xFFFFFFFFull, number)) {
                ReportBadLineLocked(lineNumber, line, "bad dword");
                continue;
            }
            value.type = RegDword;
            value.data.resize(4);
            std::memcpy(value.data.data(), &number, 4);
        } else if (data.substr(0, 4) == "hex(") {
            const size_t close = data.find("):");
            if (close == std::string_view::npos ||
                !ParseHexNumber(data.substr(4, close - 4), 0xFFFFFFFFull, value.type) ||
                !ParseHexBytes(data.substr(close + 2), value.data)) {
                ReportBadLineLocked(lineNumber, line, "bad hex value");
                continue;
            }
        } else {
            ReportBadLineLocked(lineNumber, line, "unknown value form");
            continue;
        }
        current->values[RegistryLower(value.name)] = std::move(value);
    }
    if (m_badLines > ReportedBadLines) {
        RegistryLog("Settings file " + Quoted(m_filePath) + ": " +
                    std::to_string(m_badLines - ReportedBadLines) + " more unreadable lines are skipped.");
    }
}

std::string Registry::SerializeLocked() const {
    std::string out = RegistryHeader;
    out += "\n";
    for (const auto& [lower, key] : m_keys) {
        out += "\n[";
        out += RegistryHive;
        out += key.path;
        out += "]\n";
        for (const auto& [lowerName, value] : key.values) {
            if (value.name.empty()) {
                out += '@';
            } else {
                AppendQuoted(out, value.name);
            }
            out += '=';
            char number[32];
            if (value.type == RegDword && value.data.size() == 4) {
                uint32_t dword;
                std::memcpy(&dword, value.data.data(), 4);
                std::snprintf(number, sizeof(number), "dword:%08x", dword);
                out += number;
            } else if (value.type == RegSz && IsPlainString(value.data)) {
                AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                                   value.data.size() - 1));
            } else {
                std::snprintf(number, sizeof(number), "hex(%x):", value.type);
                out += number;
                for (size_t i = 0; i < value.data.size(); ++i) {
                    std::snprintf(number, sizeof(number), i == 0 ? "%02x" : ",%02x", value.data[i]);
                    out += number;
                }
            }
            out += '\n';
        }
    }
    return out;
}

bool Registry::KeepDamagedOriginalLocked() {
    const std::time_t now = s_registryClock != nullptr ? s_registryClock() : std::time(nullptr);
    std::tm local{};
    char stamp[32] = "unknown-time";
    if (::localtime_r(&now, &local) != nullptr) {
        std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H.%M.%S", &local);
    }
    const std::string base = m_filePath + ".bad-" + stamp;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string path = attempt == 0 ? base : base + "." + std::to_string(attempt);
        // O_EXCL: an earlier kept copy is never overwritten.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            break;
        }
        bool ok = WriteAll(fd, m_damagedOriginal.data(), m_damagedOriginal.size()) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (!ok) {
            ::unlink(path.c_str());
            break;
        }
        RegistryLog("Settings file " + Quoted(m_filePath) +
                    " held unreadable lines; the original is kept as " + Quoted(path) + ".");
        m_damaged = false;
        m_damagedOriginal = std::string();
        return true;
    }
    if (!m_writeFailureReported) {
        m_writeFailureReported = true;
        RegistryLog("Settings file " + Quoted(m_filePath) +
                    " held unreadable lines and no copy of it could be kept; it is not rewritten.");
    }
    return false;
}

bool Registry::SaveLocked() {
    if (m_filePath.empty() || m_unreadable) {
        return false;
    }
    const std::string folder = ParentFolder(m_filePath);
    if (!folder.empty() && !CreateDirectories(folder)) {
        return false;
    }
    if (m_damaged && !KeepDamagedOriginalLocked()) {
        return false;
    }
    const std::string text = SerializeLocked();
    const std::string tempPath = m_filePath + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (ok) {
        const size_t half = text.size() / 2;
        ok = WriteAll(fd, text.data(), half);
        if (ok && s_registryMidWriteHook != nullptr) {
            s_registryMidWriteHook(tempPath);
        }
        ok = ok && WriteAll(fd, text.data() + half, text.size() - half) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        ok = ok && std::rename(tempPath.c_str(), m_filePath.c_str()) == 0;
    }
    const int error = errno;
    if (fd >= 0 && !ok) {
        ::unlink(tempPath.c_str());
    }
    if (!ok) {
        if (!m_writeFailureReported) {
            m_writeFailureReported = true;
            RegistryLog("Settings file " + Quoted(m_filePath) + " could not be written (" +
                        std::strerror(error) + "); the settings are kept until the next write.");
        }
        return false;
    }
    ++m_fileWrites;
    m_dirty = false;
    m_writeFailureReported = false;
    return true;
}

bool Registry::ChangedLocked() {
    m_dirty = true;
    if (m_filePath.empty() || m_unreadable) {
        return false;
    }
    return m_deferDepth > 0 || SaveLocked();
}

void Registry::BeginDeferredWrites() {
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_deferDepth;
}

long Registry::EndDeferredWrites() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_deferDepth == 0 || --m_deferDepth > 0 || !m_dirty) {
        return RegSuccess;
    }
    return SaveLocked() ? RegSuccess : RegCannotWrite;
}

uint64_t Registry::FileWriteCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_fileWrites;
}

long Registry::OpenKey(std::string_view path) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_filePath.empty() || !IsValidKeyPath(path)) {
        return m_filePath.empty() ? RegFileNotFound : RegInvalidParameter;
    }
    LoadLocked();
    return m_keys.count(RegistryLower(path)) != 0 ? RegSuccess : RegFileNotFound;
}

long Registry::CreateKey(std::string_view path) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_filePath.empty()) {
        return RegCannotWrite;
    }
    if (!IsValidKeyPath(path)) {
        return RegInvalidParameter;
    }
    LoadLocked();
    bool created = false;
    for (size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
        const std::string_view prefix = path.substr(0, end);
        Key& key = m_keys[RegistryLower(prefix)];
        if (key.path.empty()) {
            key.path = std::string(prefix);
            created = true;
        }
        if (end == std::string_view::npos) {
            break;
        }
    }
    if (created && !ChangedLocked()) {
        return RegCannotWrite;
    }
    return RegSuccess;
}

long Registry::QueryValue(std::string_view keyPath, std::string_view name, uint32_t* type, void* data,
                          uint32_t* size) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (data != nullptr && size == nullptr) {
        return RegInvalidParameter;
    }
    LoadLocked();
    const auto key = m_keys.find(RegistryLower(keyPath));
    if (key == m_keys.end()) {
        return RegFileNotFound;
    }
    const auto value = key->second.values.find(RegistryLower(name));
    if (value == key->second.values.end()) {
        return RegFileNotFound;
    }
    const std::vector<uint8_t>& bytes = value->second.data;
    if (type != nullptr) {
        *type = value->second.type;
    }
    if (data != nullptr && bytes.size() > *size) {
        *size = static_cast<uint32_t>(bytes.size());
        return RegMoreData;
    }
    if (data != nullptr && !bytes.empty()) {
        std::memcpy(data, bytes.data(), bytes.size());
    }
    if (size != nullptr) {
        *size = static_cast<uint32_t>(bytes.size());
    }
    return RegSuccess;
}

long Registry::SetValue(std::string_view keyPath, std::string_view name, uint32_t type, const void* data,
                        uint32_t size) {
    std::lock_guard<std::mutex> guard(m_lock);
    if ((data == nullptr && size != 0) || HasControlCharacter(name)) {
        return RegInvalidParameter;
    }
    LoadLocked();
    const auto key = m_keys.find(RegistryLower(keyPath));
    if (key == m_keys.end()) {
        return RegFileNotFound;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const std::string lowerName = RegistryLower(name);
    // The same name, type and bytes again change nothing: the file is not rewritten.
    if (const auto found = key->second.values.find(lowerName); found != key->second.values.end()) {
        const Value& old = found->second;
        if (old.name == name && old.type == type && old.data.size() == size &&
            (size == 0 || std::memcmp(old.data.data(), bytes, size) == 0)) {
            return RegSuccess;
        }
    }
    Value& value = key->second.values[lowerName];
    value.name = std::string(name);
    value.type = type;
    value.data.assign(bytes, bytes + size);
    return ChangedLocked() ? RegSuccess : RegCannotWrite;
}

} // namespace yv::os
