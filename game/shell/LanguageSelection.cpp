#include "game/shell/LanguageSelection.h"

#include "engine/files/lang/Language.h"
#include "platform/app/YvComponents.h"
#include "platform/log/IYvLog.h"
#include "platform/os/StoreSteamApi.h"
#include "platform/settings/IYvSettings.h"

#include <cstring>
#include <strings.h>

namespace {

// The store's game language names in the order they are compared; "brazilian" is Brazilian Portuguese.
constexpr SteamLanguageId LanguageSelectionStoreNames[] = {
    {"english", 0},  {"french", 1},    {"italian", 3},   {"german", 2},   {"spanish", 5},
    {"russian", 9},  {"polish", 8},    {"czech", 16},    {"dutch", 10},   {"brazilian", 7},
    {"koreana", 11}, {"tchinese", 12}, {"schinese", 13}, {"japanese", 6}, {"arabic", 15},
};

// The locale code of an id for the log; ids without one show as "none".
const char* LanguageSelectionCode(int32_t id) {
    const char* code = qel::GetLocaleCode(id);
    return code != nullptr ? code : "none";
}

// A stored language outside the slots (compared unsigned, so -1 too) gives way to the store's.
int32_t LanguageSelectionValidOr(int32_t stored, int32_t steam) {
    return static_cast<uint32_t>(stored) < static_cast<uint32_t>(qel::LanguageSlotCount) ? stored : steam;
}

} // namespace

int32_t GetSteamGameLanguageId() {
    yv::os::ISteamApps* apps = yv::os::GetStoreSteamApi().SteamApps();
    if (apps == nullptr) {
        return qel::LanguageDefault;
    }
    const char* language = apps->GetCurrentGameLanguage();
    if (language == nullptr) {
        language = "";
    }
    if (yv::IYvLog* log = yv::GetLog()) {
        log->Log("Main", "Steam Language: '%s'", language);
    }
    for (const SteamLanguageId& entry : LanguageSelectionStoreNames) {
        if (strcasecmp(entry.name, language) == 0) {
            return entry.id;
        }
    }
    return qel::LanguageDefault;
}

std::string GetHighlightsLocale() {
    const char* language = "english";
    if (yv::os::ISteamUtils* utils = yv::os::GetStoreSteamApi().SteamUtils()) {
        if (const char* uiLanguage = utils->GetSteamUILanguage()) {
            language = uiLanguage;
        }
    }
    int32_t id = SteamLanguageIds[0].id;
    for (const SteamLanguageId& entry : SteamLanguageIds) {
        if (std::strcmp(entry.name, language) == 0) {
            id = entry.id;
            break;
        }
    }
    const char* code = qel::GetLocaleCode(id);
    std::string locale = code != nullptr ? code : "en-us";
    // "en-us" becomes "en-US": the fourth and fifth characters are upper-cased.
    for (size_t i = 3; i < 5 && i < locale.size(); ++i) {
        if (locale[i] >= 'a' && locale[i] <= 'z') {
            locale[i] = static_cast<char>(locale[i] - 32);
        }
    }
    return locale;
}

void SelectLanguages() {
    const int32_t steam = GetSteamGameLanguageId();
    int32_t storedText = steam;
    int32_t storedVoice = steam;
    int32_t storedSteam = steam;
    yv::IYvSettings* settings = yv::GetSettings();
    if (settings != nullptr) {
        // A missing value is written as the store's language.
        settings->GetIntOrDefault("TextLanguage", yv::SettingsGroupGeneral, storedText, &steam);
        settings->GetIntOrDefault("VOLanguage", yv::SettingsGroupGeneral, storedVoice, &steam);
        settings->GetIntOrDefault("SteamLanguage", yv::SettingsGroupGeneral, storedSteam, &steam);
    }
    yv::IYvLog* log = yv::GetLog();
    if (log != nullptr) {
        log->Log("Main", "Settings: Text Language: '%s' | VO Language: '%s' | Steam Game Language '%s'",
                 LanguageSelectionCode(storedText), LanguageSelectionCode(storedVoice),
                 LanguageSelectionCode(storedSteam));
    }
    int32_t text = steam;
    int32_t voice = steam;
    // A changed store language overrides the player's earlier choices.
    if (storedSteam == steam) {
        text = LanguageSelectionValidOr(storedText, steam);
        voice = LanguageSelectionValidOr(storedVoice, steam);
    }
    text = qel::FindInstalledLanguage(text, false);
    voice = qel::FindInstalledLanguage(voice, true);
    if (text == qel::LanguageDefault || voice == qel::LanguageDefault) {
        // No language archive installed: the fatal error has been reported, nothing is stored or set.
        return;
    }
    if (settings != nullptr) {
        settings->SetInt("TextLanguage", yv::SettingsGroupGeneral, text);
        settings->SetInt("VOLanguage", yv::SettingsGroupGeneral, voice);
        settings->SetInt("SteamLanguage", yv::SettingsGroupGeneral, steam);
    }
    if (log != nullptr) {
        log->Log("Main", "Using: Text Language: '%s' | VO Language: '%s'", LanguageSelectionCode(text),
                 LanguageSelectionCode(voice));
    }
    // Sets the system language and both languages with their defaults, loads the table and selects the
    // data-error text; the ids are installed ones already, so resolving them again keeps them.
    qel::StartUpLanguages(&text, &voice);
}
