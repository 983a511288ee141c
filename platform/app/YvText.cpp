#include "platform/app/YvText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

namespace yv {

namespace {

constexpr char32_t Replacement = 0xFFFD;

// Decodes one UTF-8 sequence starting at text[i]; advances i. Malformed input (bad lead byte, missing
// or bad continuation, overlong form, surrogate, above U+10FFFF) gives U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view text, size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra;
    char32_t code;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return Replacement;
    }
    if (i + extra >= text.size()) {
        ++i;
        return Replacement;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return Replacement;
        }
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return Replacement;
    }
    i += extra + 1;
    return code;
}

void AppendUtf8(String& out, char32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = Replacement;
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The user's character classes when they are UTF-8, else C.UTF-8; created once and kept.
locale_t UpperCaseLocale() {
    static const locale_t locale = [] {
        locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
        if (user != static_cast<locale_t>(0)) {
            const char* codeset = nl_langinfo_l(CODESET, user);
            if (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0) {
                return user;
            }
            freelocale(user);
        }
        return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    }();
    return locale;
}

const Module s_platformModule = {"platform", nullptr};

} // namespace

WString Utf8ToWide(std::string_view text) {
    WString wide;
    wide.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        wide += static_cast<wchar_t>(DecodeUtf8(text, i));
    }
    return wide;
}

String WideToUtf8(std::wstring_view text) {
    String utf8;
    utf8.reserve(text.size());
    for (wchar_t c : text) {
        AppendUtf8(utf8, static_cast<char32_t>(c));
    }
    return utf8;
}

String ToUpper(String text) {
    WString wide = Utf8ToWide(text);
    const locale_t locale = UpperCaseLocale();
    for (wchar_t& c : wide) {
        c = locale != static_cast<locale_t>(0) ? towupper_l(c, locale) : towupper(c);
    }
    return WideToUtf8(wide);
}

String GetSystemErrorText(uint32_t code, ModuleHandle) {
    String text(1024, '\0');
    // The GNU form returns the text (possibly a static one); unknown codes read "Unknown error N".
    const char* message = strerror_r(static_cast<int>(code), text.data(), text.size());
    if (message == nullptr || std::strncmp(message, "Unknown error", 13) == 0) {
        return {};
    }
    text.assign(message);
    // System texts may end with a line break: drop it together with the character before it, as the
    // carriage-return/line-feed pair of such texts is dropped.
    const size_t lineEnd = text.find_last_of("\r\n");
    if (lineEnd != String::npos) {
        text.resize(lineEnd > 0 ? lineEnd - 1 : 0);
    }
    return text;
}

ModuleHandle GetOwnModule() {
    return &s_platformModule;
}

String GuidToString(const Guid& guid) {
    char text[37];
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", guid.data1,
                  guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                  guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}

uint32_t HsvToColor(float hue, float saturation, float value) {
    value = value <= 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    saturation = saturation <= 0.0f ? 0.0f : (saturation > 1.0f ? 1.0f : saturation);
    if (saturation == 0.0f) {
        const auto grey = static_cast<uint32_t>(value * 255.0f);
        return grey | grey << 8 | grey << 16;
    }
    // fmod rather than repeated steps of 360, so huge or non-finite hues cannot loop for ever.
    hue = std::isfinite(hue) ? std::fmod(hue, 360.0f) : 0.0f;
    if (hue < 0.0f) {
        hue += 360.0f;
    }
    int sector = static_cast<int>(hue / 60.0f);
    if (sector > 5) {
        sector = 5; // hue just below 360 can round up to 6 in float
    }
    const float fraction = hue / 60.0f - static_cast<float>(sector);
    const float scaled = value * 255.0f;
    const auto v = static_cast<uint32_t>(scaled);
    const auto p = static_cast<uint32_t>((1.0f - saturation) * scaled);
    const auto q = static_cast<uint32_t>((1.0f - fraction * saturation) * scaled);
    const auto t = static_cast<uint32_t>((1.0f - (1.0f - fraction) * saturation) * scaled);
    uint32_t red, green, blue;
    switch (sector) {
    case 0:
        red = v, green = t, blue = p;
        break;
    case 1:
        red = q, green = v, blue = p;
        break;
    case 2:
        red = p, green = v, blue = t;
        break;
    case 3:
        red = p, green = q, blue = v;
        break;
    case 4:
        red = t, green = p, blue = v;
        break;
    default:
        red = v, green = p, blue = q;
        break;
    }
    return red | green << 8 | blue << 16;
}

} // namespace yv
