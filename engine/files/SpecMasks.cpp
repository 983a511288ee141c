#include "engine/files/SpecMasks.h"

#include "engine/files/FileSystemChain.h"
#include "engine/files/lang/ContentFlags.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace qel {

namespace {

struct SpecMaskState {
    std::vector<SpecMaskRecord> table;
    std::vector<int32_t> languages;
    uint64_t baseMask = 0;
    bool loaded = false;
};

SpecMaskState& SpecMasks() {
    static SpecMaskState state;
    return state;
}

// The sort key: text field, then voice field, then selector, each unsigned.
bool SpecMaskLess(uint64_t a, uint64_t b) {
    for (const SpecMaskField& field : {SpecMaskText, SpecMaskVoice, SpecMaskSelector}) {
        if (field.Value(a) != field.Value(b)) {
            return field.Value(a) < field.Value(b);
        }
    }
    return false;
}

int32_t SpecMaskLowestLanguage(uint64_t bits) {
    if (bits == 0) {
        return -1;
    }
    int32_t index = __builtin_ctzll(bits);
    return index < SpecMaskLanguageCount ? index : -1;
}

bool SpecMaskIsNewline(char c) {
    return c == '\n' || c == '\r';
}
bool SpecMaskIsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Walks the lines after the header line: calls visit(mask, lowered name) for every line with two tokens
// and a mask that is not 0. A line's tokens never reach into the next line.
template <typename Visit> void SpecMaskForEachLine(const char* text, size_t length, Visit visit) {
    size_t at = 0;
    while (at < length && !SpecMaskIsNewline(text[at])) {
        ++at;
    }
    while (at < length) {
        while (at < length && SpecMaskIsNewline(text[at])) {
            ++at;
        }
        size_t end = at;
        while (end < length && !SpecMaskIsNewline(text[end])) {
            ++end;
        }
        std::string tokens[2];
        size_t p = at;
        for (std::string& token : tokens) {
            while (p < end && SpecMaskIsBlank(text[p])) {
                ++p;
            }
            size_t start = p;
            while (p < end && !SpecMaskIsBlank(text[p])) {
                ++p;
            }
            token.assign(text + start, p - start);
        }
        at = end;
        if (tokens[1].empty()) {
            continue;
        }
        uint64_t mask = strtoull(tokens[0].c_str(), nullptr, 16);
        if (mask == 0) {
            continue;
        }
        for (char& c : tokens[1]) {
            if (c >= 'A' && c <= 'Z') {
                c = char(c - 'A' + 'a');
            }
        }
        visit(mask, tokens[1]);
    }
}

// Whether a file exists with the archives passing their lookups to the disk.
bool SpecMaskLooseFileExists(const char* path) {
    FileSystem* top = GetMultiFileSystem();
    if (top == nullptr) {
        return false;
    }
    top->PushMode(FileSystemMode_LooseFiles, 0);
    bool exists = top->FileExists(path);
    top->PopMode(FileSystemMode_LooseFiles);
    return exists;
}

// Reads a loose file whole; empty when missing.
std::string SpecMaskReadLoose(const char* path) {
    uint64_t size = 0;
    char* text = static_cast<char*>(LoadWholeFile(path, 0, true, &size));
    if (text == nullptr) {
        return {};
    }
    std::string result(text, size_t(size));
    ::operator delete(text);
    return result;
}

} // namespace

const std::vector<SpecMaskRecord>& GetSpecMaskTable() {
    return SpecMasks().table;
}

SpecMaskRecord& FindOrInsertSpecMaskRecord(uint64_t mask) {
    std::vector<SpecMaskRecord>& table = SpecMasks().table;
    auto at =
        std::lower_bound(table.begin(), table.end(), mask, [](const SpecMaskRecord& record, uint64_t key) {
            return SpecMaskLess(record.mask, key);
        });
    if (at != table.end() && at->mask == mask) {
        return *at;
    }
    return *table.insert(at, SpecMaskRecord{mask, {}});
}

uint64_t GetBaseSpecMask() {
    return SpecMasks().baseMask;
}

int32_t TextLanguageOfMask(uint64_t mask) {
    uint64_t t = (mask & ~SpecMasks().baseMask) & SpecMaskText.any;
    return SpecMaskLowestLanguage(t);
}

int32_t VoiceLanguageOfMask(uint64_t mask) {
    uint64_t v = SpecMaskVoice.Value(mask & ~SpecMasks().baseMask);
    return SpecMaskLowestLanguage(v);
}

void RegisterLanguage(int32_t id) {
    if (!IsLanguageRegistered(id)) {
        SpecMasks().languages.push_back(id);
    }
}

bool IsLanguageRegistered(int32_t id) {
    const std::vector<int32_t>& languages = SpecMasks().languages;
    return std::find(languages.begin(), languages.end(), id) != languages.end();
}

const std::vector<int32_t>& GetRegisteredLanguages() {
    return SpecMasks().languages;
}

void LoadGameSpecMasks() {
    if (SpecMasks().loaded) {
        return;
    }
    SpecMasks().loaded = true;
    if (SpecMaskLooseFileExists(GameSpecMasksFileName)) {
        LoadSpecMaskFile(GameSpecMasksFileName, 1, true);
    }
}

bool AreSpecMasksLoaded() {
    return SpecMasks().loaded;
}

void FreeSpecMasks() {
    SpecMaskState& state = SpecMasks();
    state.table.clear();
    state.languages.clear();
    state.baseMask = 0;
    ResetContentFlags();
    state.loaded = false;
}

std::string SpecMaskFileNameFor(const char* archivePath) {
    std::string path = archivePath;
    size_t nameStart = 0;
    size_t backslash = path.rfind('\\');
    if (backslash != std::string::npos) {
        nameStart = backslash + 1;
    }
    size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash >= nameStart) {
        nameStart = slash + 1;
    }
    std::string directory = path.substr(0, nameStart);
    std::string name = path.substr(nameStart);
    size_t family = name.find("bigfile.");
    if (family != std::string::npos) {
        name = name.substr(family + strlen("bigfile."));
    }
    const std::string suffix = ".ravor";
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        name.resize(name.size() - suffix.size());
    }
    if (name.size() > 8) {
        name.resize(name.size() - 8);
    }
    return directory + name + ".specmasks.toc";
}

void MountSpecMasksFor(const char* archivePath, uint8_t flag) {
    std::string name = SpecMaskFileNameFor(archivePath);
    if (SpecMaskLooseFileExists(name.c_str())) {
        LoadSpecMaskFile(name.c_str(), flag, false);
    }
}

void UnmountSpecMasksFor(const char* archivePath) {
    std::string name = SpecMaskFileNameFor(archivePath);
    if (SpecMaskLooseFileExists(name.c_str())) {
        UnloadSpecMaskFile(name.c_str());
    }
}

void ParseSpecMaskText(const char* text, size_t length, uint8_t flag, bool gameFile) {
    if (gameFile) {
        size_t at = 0;
        while (at < length && (SpecMaskIsBlank(text[at]) || SpecMaskIsNewline(text[at]))) {
            ++at;
        }
        size_t end = at;
        while (end < length && !SpecMaskIsBlank(text[end]) && !SpecMaskIsNewline(text[end])) {
            ++end;
        }
        SpecMasks().baseMask = strtoull(std::string(text + at, end - at).c_str(), nullptr, 16);
    }
    SpecMaskForEachLine(text, length, [flag](uint64_t mask, const std::string& name) {
        SpecMaskRecord& record = FindOrInsertSpecMaskRecord(mask);
        for (const SpecMaskName& listed : record.names) {
            if (strcasecmp(listed.name.c_str(), name.c_str()) == 0) {
                return;
            }
        }
        if (SpecMaskLooseFileExists(name.c_str())) {
            record.names.push_back(SpecMaskName{name, flag});
        }
    });
}

void UnloadSpecMaskText(const char* text, size_t length) {
    SpecMaskForEachLine(text, length, [](uint64_t mask, const std::string& name) {
        SpecMaskRecord& record = FindOrInsertSpecMaskRecord(mask);
        for (auto it = record.names.begin(); it != record.names.end(); ++it) {
            if (strcasecmp(it->name.c_str(), name.c_str()) == 0) {
                record.names.erase(it);
                return;
            }
        }
    });
}

void LoadSpecMaskFile(const char* path, uint8_t flag, bool gameFile) {
    std::string text = SpecMaskReadLoose(path);
    ParseSpecMaskText(text.data(), text.size(), flag, gameFile);
}

void UnloadSpecMaskFile(const char* path) {
    std::string text = SpecMaskReadLoose(path);
    UnloadSpecMaskText(text.data(), text.size());
}

} // namespace qel
