// Language ids and the text and voice languages of the running game.
//
// Ids: -1 is the default, 0 to 19 are language slots (0 to 18 named; see the table in Language.cpp). Which
// ids can be chosen depends on the language archives found at start-up (DiscoverLanguageArchives, after
// the spec masks and the downloadable content are known); id 0 is always present while the base spec mask
// is unrestricted. Choosing languages stores them, sets the render device's Arabic-text flag, hands the
// new language fields to the content flags (which remount the language archives, reload the localization
// table and re-resolve what depends on them) and sets the sound engine's language.
//
// Main thread only. No installed language for a slot is fatal ("ERROR: No language bigfiles found!"): the
// languages then stay as they were.
#pragma once

#include <cstdint>

namespace qel {

constexpr int32_t LanguageDefault = -1;
constexpr int32_t LanguageEnglish = 0;
constexpr int32_t LanguageArabic = 15;
constexpr int32_t LanguageSlotCount = 20;

int32_t GetTextLanguage();
int32_t GetVoiceLanguage();
int32_t GetSystemLanguage();
void SetSystemLanguage(int32_t id);

// Name ("english"), locale code ("en-us") and short code ("en") of an id; name and locale code are null
// for ids without them, the short code is "en" for every id outside the table.
const char* GetLanguageName(int32_t id);
const char* GetLocaleCode(int32_t id);
const char* GetLanguageCode(int32_t id);

// Records, per id, whether a text or a voice language archive of it exists.
void DiscoverLanguageArchives();
bool IsLanguageInstalled(int32_t id, bool voice);
bool IsVoiceLanguageAvailable(int32_t id);
// The id when installed, else the first installed one (voice: never one that takes English voice); -1
// after the fatal error when there is none.
int32_t FindInstalledLanguage(int32_t id, bool voice);
// 0 for the languages that take English voice (10, 11, 12, 16, 17), else the id.
int32_t GetDefaultVoiceLanguage(int32_t id);

void SetLanguages(int32_t text, int32_t voice);
// text -1: the system language; voice -1: the text language's default voice.
void SetLanguagesWithDefaults(int32_t text, int32_t voice);
// Sets both languages and the Arabic-text flag, nothing else.
void ForceLanguage(int32_t id);

// The start-up choice of the game shell: the stored settings are each replaced by an installed language
// (voice with the voice rule), the text language becomes the system language, the languages are set
// with their defaults, the localization table is loaded and its error-text key is set to
// "Error_FileIntegrityFailure_Steam". After DiscoverLanguageArchives.
void StartUpLanguages(int32_t* textSetting, int32_t* voiceSetting);

// Forgets the languages and the availability tables (shutdown and tests).
void ResetLanguages();

} // namespace qel
