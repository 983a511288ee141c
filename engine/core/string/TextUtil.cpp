#include "engine/core/string/TextUtil.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace qel {

namespace {

constexpr char s_upperCaseTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char s_lowerCaseTable[] = "abcdefghijklmnopqrstuvwxyz";

const char* TextUtilOrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// Replaces each character found in `from` by the character at the same place in `to`.
void ConvertThroughCaseTables(char* text, const char* from, const char* to) {
    if (text == nullptr) {
        return;
    }
    for (; *text != 0; ++text) {
        const char* found = std::strchr(from, *text);
        if (found != nullptr) {
            *text = to[found - from];
        }
    }
}

} // namespace

bool EndsWith(const char* text, const char* suffix) {
    text = TextUtilOrEmpty(text);
    suffix = TextUtilOrEmpty(suffix);
    const size_t textLength = std::strlen(text);
    const size_t suffixLength = std::strlen(suffix);
    return suffixLength < textLength &&
           std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool Contains(const char* text, const char* part) {
    text = TextUtilOrEmpty(text);
    part = TextUtilOrEmpty(part);
    if (text[0] == 0 || part[0] == 0 || std::strlen(part) > std::strlen(text)) {
        return false;
    }
    return std::strstr(text, part) != nullptr;
}

int32_t IndexOfChar(const char* text, char character) {
    text = TextUtilOrEmpty(text);
    for (const char* p = text; *p != 0; ++p) {
        if (*p == character) {
            return int32_t(p - text);
        }
    }
    return -1;
}

int32_t LastIndexOfChar(const char* text, char character) {
    text = TextUtilOrEmpty(text);
    int32_t found = -1;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == character) {
            found = int32_t(p - text);
        }
    }
    return found;
}

bool EqualsIgnoreCase(const char* a, const char* b) {
    return strcasecmp(TextUtilOrEmpty(a), TextUtilOrEmpty(b)) == 0;
}

char* StripSuffix(char* text, const char* suffix) {
    if (text == nullptr) {
        return text;
    }
    if (suffix != nullptr) {
        if (EndsWith(text, suffix)) {
            text[std::strlen(text) - std::strlen(suffix)] = 0;
        }
        return text;
    }
    char* dot = std::strrchr(text, '.');
    if (dot != nullptr) {
        *dot = 0;
    }
    return text;
}

void SafeCopy(char* destination, const char* source, size_t size) {
    if (size == 0) {
        return;
    }
    std::strncpy(destination, TextUtilOrEmpty(source), size);
    destination[size - 1] = 0;
}

int32_t FormatToBuffer(char* buffer, size_t size, const char* format, ...) {
    if (size == 0) {
        return -1;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, size, format, arguments);
    va_end(arguments);
    buffer[size - 1] = 0;
    return int32_t(size - 1);
}

int ToLowerAscii(char* text) {
    ConvertThroughCaseTables(text, s_upperCaseTable, s_lowerCaseTable);
    return 0;
}

int ToUpperAscii(char* text) {
    ConvertThroughCaseTables(text, s_lowerCaseTable, s_upperCaseTable);
    return 0;
}

std::string ToLowerCopy(const std::string& text) {
    std::string result(text);
    for (char& c : result) {
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

void Tokenize(Array<char*>& tokens, char* text, const char* delimiters) {
    if (text == nullptr) {
        return;
    }
    char* state = nullptr;
    for (char* token = strtok_r(text, TextUtilOrEmpty(delimiters), &state); token != nullptr;
         token = strtok_r(nullptr, TextUtilOrEmpty(delimiters), &state)) {
        tokens.PushBack(token);
    }
}

void Split(const std::string& text, const char* delimiter, Array<std::string>& pieces) {
    const std::string separator(TextUtilOrEmpty(delimiter));
    if (separator.empty()) {
        pieces.PushBack(text);
        return;
    }
    size_t start = 0;
    for (size_t found = text.find(separator); found != std::string::npos;
         found = text.find(separator, start)) {
        pieces.PushBack(text.substr(start, found - start));
        start = found + separator.size();
    }
    pieces.PushBack(text.substr(start));
}

// The same removal as replacing every match of the ECMAScript expression <[^<]*>|(\\wrap|\\nowrap)
// with nothing, scanned by hand: a library regex engine recurses once per character of a tag and
// overflows the stack on long texts. At a '<' the tag runs, greedily, to the last '>' before the next
// '<' (no '>' there: no tag); at a backslash the markers "\wrap" and "\nowrap" are removed.
std::string StripMarkup(const char* text) {
    text = TextUtilOrEmpty(text);
    const size_t length = std::strlen(text);
    std::string result;
    result.reserve(length);
    size_t i = 0;
    while (i < length) {
        const char c = text[i];
        if (c == '<') {
            size_t lastClose = std::string::npos;
            for (size_t j = i + 1; j < length && text[j] != '<'; ++j) {
                if (text[j] == '>') {
                    lastClose = j;
                }
            }
            if (lastClose != std::string::npos) {
                i = lastClose + 1;
                continue;
            }
        } else if (c == '\\') {
            if (std::strncmp(text + i, "\\wrap", 5) == 0) {
                i += 5;
                continue;
            }
            if (std::strncmp(text + i, "\\nowrap", 7) == 0) {
                i += 7;
                continue;
            }
        }
        result += c;
        ++i;
    }
    return result;
}

} // namespace qel
