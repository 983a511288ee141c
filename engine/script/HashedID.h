// 32-bit ids made from a type name and a value name ("event" + "evGlowstickOn", "dlc" + a feature name ...).
// Letter case does not matter: A-Z fold to a-z before hashing. Pure functions, safe from any thread.
#pragma once

#include <cstdint>

namespace qel {

class HashedID {
public:
    // The shared "none" id: what an empty or missing value name gives through FromNames.
    static constexpr uint32_t kNone = 0;

    // The id of (type name, value name); kNone for a null or empty value name.
    static void FromNames(uint32_t& out, const char* typeName, const char* valueName);
    static uint32_t FromNames(const char* typeName, const char* valueName);

    // A number used as an id as it stands (0 stays the none id); the type name only documents the call.
    static void FromValue(uint32_t& out, uint32_t number, const char* typeName);

    // The id of (type name, prefix followed by the decimal number), e.g. ("item", "slot", 12) hashes
    // "slot12". A value name longer than MaxNumberedNameLength characters is refused: kNone.
    static constexpr int MaxNumberedNameLength = 511;
    static void FromNumberedName(uint32_t& out, const char* typeName, const char* prefix, int32_t number);
    static uint32_t FromNumberedName(const char* typeName, const char* prefix, int32_t number);

    // The same fold as FromNames, but an empty value name still hashes (giving twice the type part).
    static uint32_t HashNames(const char* typeName, const char* valueName);
};

} // namespace qel
