// The text shown when game data cannot be read or decoded: a copy of the localized text the game takes
// once its localization table is loaded, or, while that copy is empty, a built-in English text that asks
// the player to verify the game files through the store, followed by the store's support address when one
// is set (a setting, empty by default).
//
// Set on the main thread at start-up; read from any thread that reports a data error afterwards. Texts
// longer than DataErrorMessageSize - 1 bytes are cut.
#pragma once

#include <cstdint>

namespace qel {

constexpr uint32_t DataErrorMessageSize = 1024;

// Copies the text (null or empty clears the copy).
void SetDataErrorMessage(const char* text);
void SetDataErrorSupportAddress(const char* address);
const char* GetDataErrorMessage();

} // namespace qel
