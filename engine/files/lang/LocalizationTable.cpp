#include "engine/files/lang/LocalizationTable.h"

#include "engine/core/LogChannel.h"
#include "engine/core/container/HashMap.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/lang/LanguageServices.h"
#include "engine/files/lang/LocalsFormat.h"
#include "engine/files/resolve/DrmFormat.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qel {

namespace {

// Glyph tokens, searched in this order: code point, input action (-1 none), a further value, literal.
struct GlyphToken {
    uint32_t codePoint;
    int32_t actionId;
    uint32_t extra;
    const char* literal;
};

#define QEL_GLYPH_FONT "<font color=\"#FFFFFF\" face=\"$buttoniconfont\">"

constexpr GlyphToken GlyphTokens[] = {
    {0xE001, 3, 0, nullptr},
    {0xE002, 1, 0, nullptr},
    {0xE003, 0, 0, nullptr},
    {0xE004, 2, 0, nullptr},
    {0xE005, 6, 0, nullptr},
    {0xE006, 4, 0, nullptr},
    {0xE007, 8, 0, nullptr},
    {0xE008, 7, 0, nullptr},
    {0xE009, 5, 0, nullptr},
    {0xE00A, 9, 0, nullptr},
    {0xE00D, 11, 0, nullptr},
    {0xE00E, 10, 0, nullptr},
    {0xE010, 41, 0, nullptr},
    {0xE011, 42, 0, nullptr},
    {0xE012, 43, 0, nullptr},
    {0xE013, 44, 0, nullptr},
    {0xE014, 23, 0, "<font color=\"#3C96E1\">\xEE\x80\x82</font>"},
    {0xE015, 8, 0, "<font color=\"#BE1E14\">\xEE\x80\x84</font>"},
    {0xE016, 27, 0, "<font color=\"#FFFFFF\">\xEE\x80\x8A</font>"},
    {0xE017, 20, 0, nullptr},
    {0xE018, 97, 0, nullptr},
    {0xE019, 98, 0, nullptr},
    {0xE01A, 33, 0, nullptr},
    {0xE01B, 35, 0, nullptr},
    {0xE01C, 19, 0, nullptr},
    {0xE01D, 18, 0, nullptr},
    {0xE01E, 17, 0, nullptr},
    {0xE01F, 16, 0, nullptr},
    {0xE030, -1, 0, QEL_GLYPH_FONT "\xEE\x81\xA6</font>"},
    {0xE031, -1, 0, QEL_GLYPH_FONT "\xEE\x81\xA7</font>"},
    {0xE032, -1, 0, QEL_GLYPH_FONT "\xEE\x81\xA8</font>"},
    {0xE033, -1, 0, QEL_GLYPH_FONT "\xEE\x81\xA9</font>"},
    {0xE034, -1, 0, QEL_GLYPH_FONT "\xEE\x81\xAA</font>"},
    {0xE035, 107, 0, nullptr},
    {0xE036, 108, 0, nullptr},
    {0xE037, 109, 0, nullptr},
    {0xE038, 110, 0, nullptr},
    {0xE039, 111, 0, nullptr},
    {0xE03A, 112, 0, nullptr},
    {0xE03B, -1, 0, QEL_GLYPH_FONT "\xEE\x82\x86</font>"},
    {0xE03C, -1, 0, QEL_GLYPH_FONT "\xEE\x82\x87</font>"},
    {0xE03D, -1, 0, QEL_GLYPH_FONT "\xEE\x82\x8F</font>"},
    {0xE03E, -1, 0, QEL_GLYPH_FONT "\xEE\x82\x8E</font>"},
    {0xE00B, -1, 0, nullptr},
    {0xE00C, -1, 1, nullptr},
    {0, -1, 0, nullptr},
};
static_assert(sizeof(GlyphTokens) / sizeof(GlyphTokens[0]) == 46, "45 tokens and the end entry");

#undef QEL_GLYPH_FONT

constexpr size_t GlyphBufferSize = 8192;
// Bound on substitution passes: a bound-key name may itself hold a token.
constexpr int GlyphMaxPasses = 256;
constexpr size_t ErrorTextSize = 512;
constexpr const char* MissingLocalizationText = "";
constexpr const char* DefaultSupportAddress = "https://help.steampowered.com/";

// A cached variant of a text: a heap copy the cache owns, or a text owned elsewhere (the table itself,
// the UI's device cache).
struct CachedText {
    const char* text;
    bool owned;
};

struct LocalizationState {
    HashMap64<const char*> main{12};
    char* blob = nullptr;
    HashMap64<CachedText> pickCache{12};
    HashMap64<CachedText> glyphCache{12};
    // Copies replaced in a cache while callers may still hold them; freed with the caches.
    std::vector<const char*> retired;
    uint64_t errorKey = 0;
    char errorText[ErrorTextSize] = {};
    std::string dataRoot;
    bool dataRootSet = false;
    std::string supportAddress = DefaultSupportAddress;
    std::string builtInErrorText;
};

LocalizationState& Localization() {
    static LocalizationState* const state = [] {
        auto* s = new LocalizationState();
        s->errorKey = InvalidLocalizationKey();
        return s;
    }();
    return *state;
}

bool LocalizationUtf8Bad(uint8_t b) {
    return b == 0xC0 || b == 0xC1 || b >= 0xF5;
}

char* LocalizationCopy(const char* text) {
    const size_t length = strlen(text);
    char* copy = new char[length + 1];
    memcpy(copy, text, length + 1);
    return copy;
}

void LocalizationFreeCache(HashMap64<CachedText>& cache) {
    for (auto it = cache.Begin(); !it.IsEnd(); ++it) {
        if (it->value.owned) {
            delete[] it->value.text;
        }
    }
    cache.Clear();
}

// Stores a variant under the key. A replaced copy of the same text is kept; a replaced copy that differs
// is retired (a caller may still hold it) until the caches are emptied.
const char* LocalizationStore(HashMap64<CachedText>& cache, uint64_t key, const char* text, bool owned) {
    CachedText* slot = cache.FindOrAdd(key);
    if (slot == nullptr) {
        if (owned) {
            Localization().retired.push_back(text);
        }
        return text;
    }
    if (slot->text != nullptr && slot->owned) {
        if (owned && strcmp(slot->text, text) == 0) {
            delete[] text;
            return slot->text;
        }
        Localization().retired.push_back(slot->text);
    }
    *slot = {text, owned};
    return text;
}

const char* LocalizationSubstituted(const char* text, bool literal, bool* owned) {
    const char* result = SubstituteGlyphTokens(text, literal);
    *owned = result != text;
    return result;
}

const char* GetVariantText(uint64_t key, const char* mainText) {
    LocalizationState& state = Localization();
    const LanguageUIHooks& ui = GetLanguageUIHooks();
    const LanguageInputHooks& input = GetLanguageInputHooks();
    const bool glyphFlag = ui.glyphFlag != nullptr && *ui.glyphFlag != 0;
    const bool padMode = input.isPadMode != nullptr && input.isPadMode(0);
    if (glyphFlag && !padMode) {
        auto it = state.pickCache.Find(key);
        if (!it.IsEnd()) {
            return it->value.text;
        }
        bool owned = false;
        const char* text = LocalizationSubstituted(mainText, false, &owned);
        return LocalizationStore(state.pickCache, key, text, owned);
    }
    const int32_t device = input.getPlayerDevice != nullptr ? input.getPlayerDevice(0) : -1;
    const int32_t deviceType = input.getDeviceType != nullptr ? input.getDeviceType(0) : -1;
    const int32_t style = input.getGlyphStyle != nullptr ? input.getGlyphStyle(deviceType) : -1;
    const bool flagged = input.isDeviceFlagged != nullptr && input.isDeviceFlagged(device);
    if (flagged && style != 0 && ui.buildDeviceGlyphText != nullptr) {
        if (const char* built = ui.buildDeviceGlyphText(key)) {
            return LocalizationStore(state.glyphCache, key, built, false);
        }
    }
    auto it = state.glyphCache.Find(key);
    const bool refresh = ui.glyphRefreshFlag != nullptr && *ui.glyphRefreshFlag != 0;
    if (!it.IsEnd() && !refresh) {
        return it->value.text;
    }
    bool owned = false;
    const char* text = LocalizationSubstituted(mainText, true, &owned);
    return LocalizationStore(state.glyphCache, key, text, owned);
}

// Builds the table (which must be empty) from a whole file that passed CheckLocalsFile, and takes it over.
void BuildLocalizationTable(void* blob, uint64_t size);

void RefreshErrorText() {
    LocalizationState& state = Localization();
    state.errorText[0] = '\0';
    if (state.errorKey == InvalidLocalizationKey()) {
        return;
    }
    auto it = state.main.Find(state.errorKey);
    const char* text = it.IsEnd() ? MissingLocalizationText : GetVariantText(state.errorKey, it->value);
    snprintf(state.errorText, sizeof(state.errorText), "%s", text);
}

// Encodes a code point below 0x10000 as UTF-8 (tokens are all private-use, three bytes).
size_t GlyphEncode(uint32_t codePoint, char* out) {
    if (codePoint < 0x80) {
        out[0] = char(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = char(0xC0 | (codePoint >> 6));
        out[1] = char(0x80 | (codePoint & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | (codePoint >> 12));
    out[1] = char(0x80 | ((codePoint >> 6) & 0x3F));
    out[2] = char(0x80 | (codePoint & 0x3F));
    return 3;
}

} // namespace

uint64_t LocalizationKeyHash(const char* name) {
    return ResolvePathHash(name);
}

uint64_t InvalidLocalizationKey() {
    static const uint64_t key = LocalizationKeyHash("invalid");
    return key;
}

bool IsLocalizationUtf8(const char* text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (*p != 0) {
        const uint8_t lead = *p;
        uint32_t length = 0;
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
        } else {
            return false;
        }
        for (uint32_t i = 1; i < length; ++i) {
            if (p[i] < 0x80 || LocalizationUtf8Bad(p[i])) {
                return false; // also a sequence cut short by the terminator
            }
        }
        p += length;
    }
    return true;
}

const char* LocalizeString(const char* name, uint8_t* found) {
    return LocalizeStringByHash(LocalizationKeyHash(name), found);
}

const char* LocalizeStringByHash(uint64_t key, uint8_t* found, uint32_t reserved) {
    (void)reserved;
    if (found != nullptr) {
        *found = 1;
    }
    if (key != InvalidLocalizationKey()) {
        auto it = Localization().main.Find(key);
        if (!it.IsEnd()) {
            return GetVariantText(key, it->value);
        }
    }
    if (found != nullptr) {
        *found = 0;
    }
    return MissingLocalizationText;
}

const char* GetLocalizationBaseText(uint64_t key) {
    auto it = Localization().main.Find(key);
    return it.IsEnd() ? nullptr : it->value;
}

void SetLocalizationDataRoot(const char* prefix) {
    Localization().dataRoot = prefix != nullptr ? prefix : "";
    Localization().dataRootSet = prefix != nullptr;
}

void GetLocalizationTablePath(char* out, uint32_t outSize) {
    const LocalizationState& state = Localization();
    std::string root = state.dataRoot;
    if (!state.dataRootSet) {
        SpecializedRavorArchiveFileSystem* main = GetMainArchiveSet();
        root = main != nullptr ? std::string(main->GetRootName()) + "\\" : std::string();
    }
    snprintf(out, outSize, "%slocal\\locals.bin", root.c_str());
}

void LoadLocalizationTable() {
    char path[512];
    GetLocalizationTablePath(path, sizeof(path));
    uint64_t size = 0;
    void* blob = LoadWholeFile(path, 0, false, &size);
    if (blob == nullptr) {
        // Missing, or its read failed: the table loaded before (or the empty one) stays.
        ReportFatalError("ERROR: Could Not Load Localization Table: %s\n", path);
        return;
    }
    AdoptLocalizationTable(blob, size, path);
}

bool AdoptLocalizationTable(void* blob, uint64_t size, const char* path) {
    // The whole file is checked before the table in use is let go: a damaged one is refused whole.
    std::string problem;
    if (!CheckLocalsFile(static_cast<const uint8_t*>(blob), size, &problem)) {
        ReportFatalError("ERROR: Localization table %s is damaged: %s\n", path, problem.c_str());
        ::operator delete(blob);
        return false;
    }
    ClearLocalization(true);
    BuildLocalizationTable(blob, size);
    return true;
}

namespace {

void BuildLocalizationTable(void* blob, uint64_t size) {
    (void)size;
    LocalizationState& state = Localization();
    auto* bytes = static_cast<uint8_t*>(blob);
    state.blob = static_cast<char*>(blob);
    const LocalsFileHeader header = DecodeLocalsHeader(bytes);
    state.main.Reserve(header.count);
    for (uint32_t slot = 0; slot < header.count; ++slot) {
        const uint64_t offset = DecodeLocalsSlot(bytes, slot);
        if (offset == 0) {
            continue;
        }
        // Split at the first space, or at the end: the text then starts after the string's terminator
        // (at worst the terminator after the file's last byte).
        char* name = state.blob + offset;
        char* split = name + strcspn(name, " ");
        *split = '\0';
        const char* text = split + 1;
        const char* stored = IsLocalizationUtf8(text) ? LocalizationCopy(text) : InvalidUtf8Text;
        const char** value = state.main.FindOrAdd(LocalizationKeyHash(name));
        if (value == nullptr) {
            if (stored != InvalidUtf8Text) {
                delete[] stored;
            }
            continue;
        }
        if (*value != nullptr && *value != InvalidUtf8Text) {
            delete[] * value;
        }
        *value = stored;
    }
    RefreshErrorText();
}

} // namespace

void ClearLocalization(bool freeBlob) {
    LocalizationState& state = Localization();
    if (freeBlob && state.blob != nullptr) {
        ::operator delete(state.blob);
        state.blob = nullptr;
    }
    for (auto it = state.main.Begin(); !it.IsEnd(); ++it) {
        if (it->value != InvalidUtf8Text) {
            delete[] it->value;
        }
    }
    state.main.Clear();
    ClearTextVariants();
}

void ClearTextVariants() {
    LocalizationState& state = Localization();
    LocalizationFreeCache(state.pickCache);
    LocalizationFreeCache(state.glyphCache);
    for (const char* text : state.retired) {
        delete[] text;
    }
    state.retired.clear();
    if (GetLanguageUIHooks().clearDeviceGlyphCache != nullptr) {
        GetLanguageUIHooks().clearDeviceGlyphCache();
    }
}

void SetErrorTextKey(uint64_t key) {
    Localization().errorKey = key;
    RefreshErrorText();
}

const char* GetErrorText() {
    LocalizationState& state = Localization();
    if (state.errorText[0] != '\0') {
        return state.errorText;
    }
    state.builtInErrorText =
        "Error while reading game data.\n\nPlease verify the integrity of the game files using "
        "the Steam UI. For step-by-step instructions, see " +
        state.supportAddress;
    return state.builtInErrorText.c_str();
}

void SetErrorTextSupportAddress(const char* address) {
    Localization().supportAddress = address != nullptr ? address : "";
}

const char* SubstituteGlyphTokens(const char* text, bool literal) {
    static char buffers[2][GlyphBufferSize];
    const char* current = text;
    int next = 0;
    bool replacedAny = false;
    for (int pass = 0; pass < GlyphMaxPasses; ++pass) {
        bool replaced = false;
        bool stop = false;
        for (const GlyphToken* token = GlyphTokens; token->codePoint != 0; ++token) {
            if (literal && token->literal == nullptr) {
                continue;
            }
            char encoded[4] = {};
            GlyphEncode(token->codePoint, encoded);
            const char* at = strstr(current, encoded);
            if (at == nullptr) {
                continue;
            }
            const char* rest = at + strlen(encoded);
            const char* replacement = "";
            if (token->actionId >= 0) {
                if (literal) {
                    replacement = token->literal;
                } else {
                    const LanguageUIHooks& ui = GetLanguageUIHooks();
                    const char* bound = ui.getActionBindingText != nullptr
                                            ? ui.getActionBindingText(token->actionId)
                                            : nullptr;
                    replacement = bound != nullptr ? bound : "";
                }
            } else if (token->literal != nullptr) {
                replacement = token->literal;
                stop = true;
            } else if (*rest == ' ') {
                ++rest;
            }
            const size_t before = size_t(at - current);
            const size_t replacementLength = strlen(replacement);
            const size_t restLength = strlen(rest);
            if (before + replacementLength + restLength >= GlyphBufferSize) {
                // Longer than the buffers hold: the text stays as it was before this token.
                stop = true;
                break;
            }
            char* out = buffers[next];
            memmove(out, current, before);
            memcpy(out + before, replacement, replacementLength);
            memmove(out + before + replacementLength, rest, restLength + 1);
            current = out;
            next ^= 1;
            replaced = true;
            replacedAny = true;
            break;
        }
        if (!replaced || stop) {
            break;
        }
    }
    return replacedAny ? LocalizationCopy(current) : text;
}

} // namespace qel
