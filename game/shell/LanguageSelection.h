// The start-up choice of the text and voice languages from the store's game language, the player's stored
// choices ("TextLanguage", "VOLanguage" and "SteamLanguage", integers in the root settings group) and the
// installed language archives, and the table of the store client's language names.
//
// Main thread, at start-up, after qel::DiscoverLanguageArchives. The store's language comes from the
// Steam client's applications interface (absent: no store language, -1). No installed language at all
// is the localization system's fatal error. Without a settings component nothing is read or stored and
// the store's language stands for every stored value.
#pragma once

#include <cstdint>
#include <string>

// A store client language name and the language id it stands for.
struct SteamLanguageId {
    const char* name;
    int32_t id;
};

// The store client's language names, in the order the highlights locale and the per-language achievement
// names search them. "brazilian" is 4 here, unlike in GetSteamGameLanguageId.
inline constexpr SteamLanguageId SteamLanguageIds[] = {
    {"english", 0},  {"german", 2},  {"french", 1}, {"italian", 3},   {"koreana", 11},  {"spanish", 5},
    {"japanese", 6}, {"russian", 9}, {"polish", 8}, {"tchinese", 12}, {"schinese", 13}, {"brazilian", 4},
};

// The language id of the store's current game language (case-insensitive names), -1 when the store's
// applications interface is not available or the name is unknown. Logs the name under "Main".
int32_t GetSteamGameLanguageId();

// The highlights service's locale: the store client's user-interface language looked up in
// SteamLanguageIds (exact name, first match; "english" when absent or when the client's utilities are not
// available), as a locale code with its country part in upper case ("en-US").
std::string GetHighlightsLocale();

// Chooses the text and voice languages, stores them (and the store's language) back into the settings,
// sets them and loads the localization table; the data-error text becomes
// "Error_FileIntegrityFailure_Steam".
void SelectLanguages();
