// Spec masks: the 64-bit content word (text languages in bits 0-27, voice languages in bits 28-55, an
// 8-bit selector in bits 56-63), the base mask, the global spec-mask table filled from spec-mask files
// ("game.specmasks.toc" and one ".specmasks.toc" per additional archive) and the registered languages.
//
// The table is one process-wide instance, edited and read on the main thread only (archive-set rescans
// run there too, under the threaded file system's lock). Records are kept sorted by text field, voice
// field and selector, created on demand and never removed while the game runs. Spec-mask files are read
// through the top file system in loose-files mode; a missing file loads nothing and is no error.
#pragma once

// The content flags (GetCurrentSpecMask) live with the language code.
#include "engine/files/lang/ContentFlags.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qel {

// One field of the spec-mask word: value, any value, set value (replaces only the field's bits).
struct SpecMaskField {
    uint32_t shift;
    uint64_t any;

    constexpr uint64_t Value(uint64_t mask) const { return (mask >> shift) & any; }
    constexpr uint64_t AnyValue() const { return any; }
    constexpr uint64_t Set(uint64_t mask, uint64_t value) const {
        return (mask & ~(any << shift)) | ((value & any) << shift);
    }
    constexpr bool IsAny(uint64_t mask) const { return Value(mask) == any; }
};

constexpr SpecMaskField SpecMaskText{0, 0x0FFFFFFFull};
constexpr SpecMaskField SpecMaskVoice{28, 0x0FFFFFFFull};
constexpr SpecMaskField SpecMaskSelector{56, 0xFFull};
constexpr uint64_t UnrestrictedSpecMask = ~0ull;
// Language ids run from 0 to LanguageCount - 1 (-1 is the default).
constexpr int32_t SpecMaskLanguageCount = 20;

constexpr const char* GameSpecMasksFileName = "game.specmasks.toc";

// A mask passes a required mask r when (mask AND r) equals r.
constexpr bool SpecMaskPasses(uint64_t mask, uint64_t required) {
    return (mask & required) == required;
}
constexpr bool IsUnrestrictedMask(uint64_t mask) {
    return mask == UnrestrictedSpecMask;
}

struct SpecMaskName {
    std::string name; // lower case, as read (with its ".ravor")
    uint8_t flag;
};

struct SpecMaskRecord {
    uint64_t mask;
    std::vector<SpecMaskName> names;
};

// The table in its order.
const std::vector<SpecMaskRecord>& GetSpecMaskTable();
// The record for the mask, created in its place when absent.
SpecMaskRecord& FindOrInsertSpecMaskRecord(uint64_t mask);

uint64_t GetBaseSpecMask();
// The text (voice) language a record's mask names once the base mask's bits are ignored: the lowest set
// bit of its field when below SpecMaskLanguageCount, else -1.
int32_t TextLanguageOfMask(uint64_t mask);
int32_t VoiceLanguageOfMask(uint64_t mask);

void RegisterLanguage(int32_t id);
bool IsLanguageRegistered(int32_t id);
const std::vector<int32_t>& GetRegisteredLanguages();

// Once per run: loads "game.specmasks.toc" (with its base mask) when it exists as a loose file.
void LoadGameSpecMasks();
bool AreSpecMasksLoaded();
// Forgets the table, the base mask, the registered languages and the loaded marker, and puts the
// content flags back to all ones (at shutdown).
void FreeSpecMasks();

// The spec-mask file that belongs to an archive's part 0 (same folder): for "x/bigfile.abcd1234.000.ravor"
// it is "x/abcd.specmasks.toc".
std::string SpecMaskFileNameFor(const char* archivePath);
void MountSpecMasksFor(const char* archivePath, uint8_t flag);
void UnmountSpecMasksFor(const char* archivePath);

// Adds (removes) the names of a spec-mask file to (from) the table. Only names whose files exist as loose
// files are added; a name already listed for its mask (in any letter case) is not added twice.
void LoadSpecMaskFile(const char* path, uint8_t flag, bool gameFile);
void UnloadSpecMaskFile(const char* path);
// The same on text already read (for the loaders above and the data tools).
void ParseSpecMaskText(const char* text, size_t length, uint8_t flag, bool gameFile);
void UnloadSpecMaskText(const char* text, size_t length);

} // namespace qel
