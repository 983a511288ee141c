#include "engine/script/HashedID.h"

#include <cstdio>

namespace qel {
namespace {

uint32_t HashedIdFold(uint32_t h, const char* text) {
    if (text == nullptr) {
        return h;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        char ch = *p;
        if (ch >= 'A' && ch <= 'Z') {
            ch = char(ch - 'A' + 'a');
        }
        // The byte is taken as a signed value, so bytes above 0x7F subtract.
        const uint32_t c = uint32_t(int32_t(static_cast<signed char>(ch)));
        h ^= h * 32u + h / 4u + c;
    }
    return h;
}

} // namespace

uint32_t HashedID::HashNames(const char* typeName, const char* valueName) {
    const uint32_t a = HashedIdFold(0, typeName);
    const uint32_t b = HashedIdFold(a, ":");
    const uint32_t c = a + b;
    const uint32_t d = HashedIdFold(c, valueName);
    return c + d;
}

uint32_t HashedID::FromNames(const char* typeName, const char* valueName) {
    if (valueName == nullptr || *valueName == '\0') {
        return kNone;
    }
    return HashNames(typeName, valueName);
}

void HashedID::FromNames(uint32_t& out, const char* typeName, const char* valueName) {
    out = FromNames(typeName, valueName);
}

void HashedID::FromValue(uint32_t& out, uint32_t number, const char* /*typeName*/) {
    out = number == 0 ? kNone : number;
}

uint32_t HashedID::FromNumberedName(const char* typeName, const char* prefix, int32_t number) {
    char valueName[MaxNumberedNameLength + 1];
    const int length = std::snprintf(valueName, sizeof(valueName), "%s%d", prefix != nullptr ? prefix : "", number);
    if (length < 0 || length > MaxNumberedNameLength) {
        return kNone;
    }
    return FromNames(typeName, valueName);
}

void HashedID::FromNumberedName(uint32_t& out, const char* typeName, const char* prefix, int32_t number) {
    out = FromNumberedName(typeName, prefix, number);
}

} // namespace qel
