// The localization table: every text the game shows, looked up by name (or by the name's 64-bit key) in
// "locals.bin" of the current text language ("<data root>local\locals.bin"). Texts may hold private-use
// glyph tokens for buttons and bound keys; a lookup answers the text with its tokens replaced for the
// active input device, from one of two caches (bound-key names, or glyph markup). The table also keeps the
// localized error text shown when game data is damaged.
//
// Main thread only; nothing is locked. Texts a lookup answers stay valid until the next load or clear
// (ClearLocalization, ClearTextVariants). A missing or unreadable "locals.bin" is fatal ("ERROR: Could Not
// Load Localization Table: %s\n"), and so is one that breaks the layout ("ERROR: Localization table %s is
// damaged: ...", with what is wrong). Either way the file is refused whole before anything is taken from
// it: the table loaded before (or the empty one) stays in use, never part of a damaged one. Missing keys
// answer the empty text with found 0; texts that are not valid UTF-8 answer "Invalid UTF8 encoding".
#pragma once

#include <cstdint>

namespace qel {

// The key of a name: the shift-add-xor hash with A to Z lowered.
uint64_t LocalizationKeyHash(const char* name);
// The key of "invalid", which is never looked up.
uint64_t InvalidLocalizationKey();

constexpr const char* InvalidUtf8Text = "Invalid UTF8 encoding";

const char* LocalizeString(const char* name, uint8_t* found);
const char* LocalizeStringByHash(uint64_t key, uint8_t* found, uint32_t reserved = 0);
// The text as stored in the table (tokens not replaced), or null for a key it does not hold.
const char* GetLocalizationBaseText(uint64_t key);

// The data-root prefix the table's path starts with ("data\\"); until set, the main archive's root name
// and a backslash.
void SetLocalizationDataRoot(const char* prefix);
// The path LoadLocalizationTable reads.
void GetLocalizationTablePath(char* out, uint32_t outSize);

void LoadLocalizationTable();
// Builds the table from a whole file read as LoadWholeFile reads it (size + 1 bytes, the last one 0,
// allocated with operator new), which the table takes over; false after the fatal error when the file
// breaks the layout (the block is freed and the table in use stays). The path is for the message.
bool AdoptLocalizationTable(void* blob, uint64_t size, const char* path);
// Frees every text (and the file, with freeBlob) and empties the caches.
void ClearLocalization(bool freeBlob);
// Empties the caches of texts with replaced glyph tokens (and the UI's device cache).
void ClearTextVariants();

void SetErrorTextKey(uint64_t key);
// The localized error text, or the built-in English text when there is none.
const char* GetErrorText();
// The address the built-in error text points at (a setting of the program).
void SetErrorTextSupportAddress(const char* address);

// The text with its glyph tokens replaced (literal: only tokens with a literal, by that literal; else
// tokens of input actions by the bound key's name). Answers text itself when nothing was replaced, else a
// copy allocated with new[] that the caller frees with delete[].
const char* SubstituteGlyphTokens(const char* text, bool literal);

// Validity of UTF-8 as the table checks it.
bool IsLocalizationUtf8(const char* text);

} // namespace qel
