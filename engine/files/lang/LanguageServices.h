// What the language and text code asks of the game around the engine: the sound engine's language and its
// pause/resume events, the input service's device queries for player 0 and the UI framework's glyph
// settings and texts. (The render device's Arabic-text flag is written on the device itself.)
//
// Each service installs its own hooks at start-up (main thread) and clears them at shutdown; the hooks
// point at functions and bytes the installer owns. A hook not installed answers as "no such object": no
// event is posted, no device (-1), no pad mode, no glyph style (-1), flags clear,
// no bound-key text (empty) and no device text (the plain text is used).
#pragma once

#include <cstdint>

namespace qel {

struct LanguageSoundHooks {
    // Sets the sound engine's streaming language from the current voice language.
    void (*setSoundLanguageFromVoice)() = nullptr;
    void (*postSoundPauseEvent)() = nullptr;
    void (*postSoundResumeEvent)() = nullptr;
};

struct LanguageInputHooks {
    bool (*isPadMode)(int32_t player) = nullptr;
    int32_t (*getPlayerDevice)(int32_t player) = nullptr;
    bool (*isDeviceFlagged)(int32_t device) = nullptr;
    int32_t (*getDeviceType)(int32_t player) = nullptr;
    int32_t (*getGlyphStyle)(int32_t deviceType) = nullptr;
};

struct LanguageUIHooks {
    // Bytes of the UI framework: take the bound-key variant of texts; rebuild the glyph variant on every
    // lookup.
    const uint8_t* glyphFlag = nullptr;
    const uint8_t* glyphRefreshFlag = nullptr;
    // The name of the key bound to an input action ("?" for none), valid until the next call.
    const char* (*getActionBindingText)(int32_t actionId) = nullptr;
    // The text of a key built for the active device's glyph style, owned by the UI's device cache (valid
    // until that cache is emptied).
    const char* (*buildDeviceGlyphText)(uint64_t key) = nullptr;
    // Empties the device cache (with the localization table's own caches).
    void (*clearDeviceGlyphCache)() = nullptr;
};

void SetLanguageSoundHooks(const LanguageSoundHooks& hooks);
void SetLanguageInputHooks(const LanguageInputHooks& hooks);
void SetLanguageUIHooks(const LanguageUIHooks& hooks);
const LanguageSoundHooks& GetLanguageSoundHooks();
const LanguageInputHooks& GetLanguageInputHooks();
const LanguageUIHooks& GetLanguageUIHooks();

} // namespace qel
