// Text and small system utilities shared by every platform service. Stateless and thread-safe.
//
// Wide text is wchar_t, which holds whole code points (UTF-32) on Linux, so one wide character is one
// code point. Conversions never fail: malformed input is replaced by U+FFFD, as the platform's own
// converters do; empty input gives empty output.
#pragma once

#include "platform/app/Module.h"
#include "platform/app/YvAllocator.h"

#include <cstdint>
#include <string_view>

namespace yv {

WString Utf8ToWide(std::string_view text);
inline WString Utf8ToWide(const char* text, size_t length) {
    return Utf8ToWide(std::string_view(text, length));
}
String WideToUtf8(std::wstring_view text);
inline String WideToUtf8(const wchar_t* text, size_t length) {
    return WideToUtf8(std::wstring_view(text, length));
}

// Upper-cases by the user's locale (its character classes), falling back to C.UTF-8.
String ToUpper(String text);

// The system's text for an error code (errno values here), without a trailing line break; empty when the
// code has no text. Modules carry no message tables, so the module argument adds nothing.
String GetSystemErrorText(uint32_t code, ModuleHandle module = nullptr);

// The module record of the porting layer itself (its dialog resources live there).
ModuleHandle GetOwnModule();

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};

// Lower-case 8-4-4-4-12 hexadecimal form.
String GuidToString(const Guid& guid);

// Hue in degrees (any value, wrapped), saturation and value clamped to 0..1. Returns
// red | green << 8 | blue << 16.
uint32_t HsvToColor(float hue, float saturation, float value);

} // namespace yv
