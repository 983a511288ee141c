#include "engine/files/lang/Language.h"

#include "engine/core/LogChannel.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/lang/ContentFlags.h"
#include "engine/files/lang/LanguageServices.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/render/CommonRenderDevice.h"

#include <cstring>
#include <strings.h>

namespace qel {

namespace {

struct LanguageInfo {
    const char* name;
    const char* locale;
    const char* code;
};

constexpr LanguageInfo LanguageTable[LanguageSlotCount] = {
    {"english", "en-us", "en"},         {"french", "fr-fr", "fr"},
    {"german", "de-de", "de"},          {"italian", "it-it", "it"},
    {"latamspanish", "es-mx", "es-mx"}, {"iberspanish", "es-es", "es-es"},
    {"japanese", "ja-jp", "ja"},        {"portuguese", "pt-br", "pt"},
    {"polish", "pl-pl", "pl"},          {"russian", "ru-ru", "ru"},
    {"dutch", "nl-nl", "nl"},           {"korean", "ko-ko", "ko"},
    {"chinese", "zh-tw", "zh-tw"},      {"simplechinese", "zh-cn", "zh-cn"},
    {"ksa_english", "en-sa", "en"},     {"arabic", "ar-eg", "ar"},
    {"czech", "cs-cz", "cs"},           {"hungarian", "hu-hu", "hu"},
    {"ukenglish", "en-uk", "en"},       {nullptr, nullptr, "en"},
};

constexpr const char* NoLanguageMessage = "ERROR: No language bigfiles found!";

struct LanguageState {
    int32_t textLanguage = LanguageDefault;
    int32_t voiceLanguage = LanguageDefault;
    int32_t systemLanguage = 0;
    uint8_t textAvailable[LanguageSlotCount] = {};
    uint8_t voiceAvailable[LanguageSlotCount] = {};
};

LanguageState& Languages() {
    static LanguageState state;
    return state;
}

bool LanguageTakesEnglishVoice(int32_t id) {
    return id == 10 || id == 11 || id == 12 || id == 16 || id == 17;
}

bool LanguageCanBeVoiced(int32_t id) {
    return (id >= 0 && id <= 9) || (id >= 13 && id <= 15);
}

// The render device's Arabic-text flag, when there is a device.
void LanguageSetArabicText(int32_t text) {
    if (CommonRenderDevice* device = CommonRenderDevice::Get()) {
        device->m_arabicText = text == LanguageArabic ? 1 : 0;
    }
}

bool LanguageBaseIsUnrestricted() {
    return IsUnrestrictedMask(GetBaseSpecMask());
}

// The choice rule of SetLanguages: below 16 and (English under an unrestricted base mask, or found).
bool LanguageUsable(int32_t id, bool voice) {
    if (id < 0 || id >= 16) {
        return false;
    }
    if (id == 0 && LanguageBaseIsUnrestricted()) {
        return true;
    }
    return (voice ? Languages().voiceAvailable[id] : Languages().textAvailable[id]) != 0;
}

// A name of a language archive: "bigfile_..." or "bigfile.update..." (any letter case).
bool LanguageArchiveName(const std::string& name) {
    return strncasecmp(name.c_str(), "bigfile_", 8) == 0 ||
           strncasecmp(name.c_str(), "bigfile.update", 14) == 0;
}

bool LanguageArchiveExists(const SpecMaskRecord& record) {
    FileSystem* top = GetMultiFileSystem();
    if (top == nullptr) {
        return false;
    }
    for (const SpecMaskName& entry : record.names) {
        if (!LanguageArchiveName(entry.name)) {
            continue;
        }
        top->PushMode(FileSystemMode_LooseFiles, 0);
        const bool exists = top->FileExists(entry.name.c_str());
        top->PopMode(FileSystemMode_LooseFiles);
        if (exists) {
            return true;
        }
    }
    return false;
}

} // namespace

int32_t GetTextLanguage() {
    return Languages().textLanguage;
}

int32_t GetVoiceLanguage() {
    return Languages().voiceLanguage;
}

int32_t GetSystemLanguage() {
    return Languages().systemLanguage;
}

void SetSystemLanguage(int32_t id) {
    Languages().systemLanguage = id;
}

const char* GetLanguageName(int32_t id) {
    return id >= 0 && id < LanguageSlotCount ? LanguageTable[id].name : (id == -1 ? "default" : nullptr);
}

const char* GetLocaleCode(int32_t id) {
    return id >= 0 && id < LanguageSlotCount ? LanguageTable[id].locale : nullptr;
}

const char* GetLanguageCode(int32_t id) {
    return id >= 0 && id < LanguageSlotCount ? LanguageTable[id].code : "en";
}

void DiscoverLanguageArchives() {
    LanguageState& state = Languages();
    memset(state.textAvailable, 0, sizeof(state.textAvailable));
    memset(state.voiceAvailable, 0, sizeof(state.voiceAvailable));
    const uint64_t selector = SpecMaskSelector.Value(GetCurrentSpecMask());
    for (int32_t i = 0; i < LanguageSlotCount; ++i) {
        for (const SpecMaskRecord& record : GetSpecMaskTable()) {
            const uint64_t recordSelector = SpecMaskSelector.Value(record.mask);
            if (recordSelector != 0xFF && recordSelector != selector) {
                continue;
            }
            const int32_t voice = SpecMaskVoice.IsAny(record.mask) ? -1 : VoiceLanguageOfMask(record.mask);
            const int32_t text = SpecMaskText.IsAny(record.mask) ? -1 : TextLanguageOfMask(record.mask);
            if ((i == voice || i == text) && LanguageArchiveExists(record)) {
                if (i == voice) {
                    state.voiceAvailable[i] = 1;
                } else {
                    state.textAvailable[i] = 1;
                }
            }
        }
    }
}

bool IsLanguageInstalled(int32_t id, bool voice) {
    if (id < 0 || id > 15) {
        return false;
    }
    if (id == 0 && LanguageBaseIsUnrestricted()) {
        return true;
    }
    return (voice ? Languages().voiceAvailable[id] : Languages().textAvailable[id]) != 0;
}

bool IsVoiceLanguageAvailable(int32_t id) {
    if (!LanguageCanBeVoiced(id)) {
        return false;
    }
    if (id == 0 && LanguageBaseIsUnrestricted()) {
        return true;
    }
    return Languages().voiceAvailable[id] != 0;
}

int32_t FindInstalledLanguage(int32_t id, bool voice) {
    if (voice && (id == 11 || id == 12)) {
        id = 0;
    }
    if (IsLanguageInstalled(id, voice)) {
        return id;
    }
    for (int32_t i = 0; i < LanguageSlotCount; ++i) {
        if (i == id || (voice && LanguageTakesEnglishVoice(i))) {
            continue;
        }
        if (IsLanguageInstalled(i, voice)) {
            return i;
        }
    }
    ReportFatalError("%s", NoLanguageMessage);
    return -1;
}

int32_t GetDefaultVoiceLanguage(int32_t id) {
    return LanguageTakesEnglishVoice(id) ? 0 : id;
}

void SetLanguages(int32_t text, int32_t voice) {
    LanguageState& state = Languages();
    if (text == state.textLanguage && voice == state.voiceLanguage) {
        return;
    }
    if (!LanguageUsable(text, false)) {
        int32_t chosen = -1;
        for (int32_t i = 0; i < LanguageSlotCount && chosen < 0; ++i) {
            if (i != text && LanguageUsable(i, false)) {
                chosen = i;
            }
        }
        if (chosen < 0) {
            ReportFatalError("%s", NoLanguageMessage);
            return;
        }
        text = chosen;
    }
    if (voice == 11 || voice == 12) {
        voice = 0;
    }
    if (!LanguageUsable(voice, true)) {
        int32_t chosen = -1;
        for (int32_t i = 0; i < LanguageSlotCount && chosen < 0; ++i) {
            if (i != voice && LanguageCanBeVoiced(i) && LanguageUsable(i, true)) {
                chosen = i;
            }
        }
        if (chosen < 0) {
            ReportFatalError("%s", NoLanguageMessage);
            return;
        }
        voice = chosen;
    }

    state.textLanguage = text;
    LanguageSetArabicText(text);
    state.voiceLanguage = voice;

    uint64_t flags = GetCurrentSpecMask();
    flags = SpecMaskText.Set(flags, 1ull << text);
    flags = SpecMaskVoice.Set(flags, 1ull << voice);
    SetContentFlags(flags);

    if (GetLanguageSoundHooks().setSoundLanguageFromVoice != nullptr) {
        GetLanguageSoundHooks().setSoundLanguageFromVoice();
    }
}

void SetLanguagesWithDefaults(int32_t text, int32_t voice) {
    if (text == LanguageDefault) {
        text = Languages().systemLanguage;
    }
    if (voice == LanguageDefault) {
        voice = GetDefaultVoiceLanguage(text);
    }
    SetLanguages(text, voice);
}

void ForceLanguage(int32_t id) {
    Languages().textLanguage = id;
    Languages().voiceLanguage = id;
    LanguageSetArabicText(id);
}

void StartUpLanguages(int32_t* textSetting, int32_t* voiceSetting) {
    *textSetting = FindInstalledLanguage(*textSetting, false);
    *voiceSetting = FindInstalledLanguage(*voiceSetting, true);
    SetSystemLanguage(*textSetting);
    SetLanguagesWithDefaults(*textSetting, *voiceSetting);
    LoadLocalizationTable();
    SetErrorTextKey(LocalizationKeyHash("Error_FileIntegrityFailure_Steam"));
}

void ResetLanguages() {
    Languages() = LanguageState();
}

} // namespace qel
