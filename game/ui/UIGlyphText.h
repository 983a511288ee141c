// What the localization table asks of the UI framework: the glyph settings, the display name of the key
// bound to an input action, and texts built for the active device's glyph style (with their device cache).
//
// Main thread only. GetActionBindingText writes into one shared buffer that the next call overwrites.
// BuildDeviceGlyphText keeps, per text key, the text built for the last glyph style; a text it answered
// stays valid until ClearDeviceGlyphCache (the localization table empties it with its own caches).
// InstallUILanguageHooks hands all of this to the localization table at start-up.
#pragma once

#include <cstdint>

struct UIGlyphSettings {
    // Localized texts take the bound-key variant unless the player uses a pad.
    static inline uint8_t glyphFlag = 1;
    // While set, the glyph-markup variant of a text is rebuilt on every lookup.
    static inline uint8_t glyphRefreshFlag = 0;
};

// The input-action table's bound keys (display names); an empty name removes the binding.
void SetActionBinding(int32_t actionId, const char* keyName);
void ClearActionBindings();
// The name of the key bound to the action, or "?" when it has none.
const char* GetActionBindingText(int32_t actionId);

// The localized text of the key with its button glyphs wrapped in font markup for the active device's
// glyph style (asked of the input service through the language code's input hooks).
const char* BuildDeviceGlyphText(uint64_t key);
void ClearDeviceGlyphCache();

void InstallUILanguageHooks();
void RemoveUILanguageHooks();
