// NamedEnum: an enumeration known by name, the program's one type for value-to-name tables (the named-value
// catalogue, and the game's enumerations that design data and tools name: damage types, difficulties, input
// actions and others). It is a pair: the enumeration's name and a map from a 64-bit value to the value's
// name text.
//
// The texts are not owned: they must outlive the enumeration (as a rule they are string literals). Reads
// take no lock; building runs before any other thread reads.
#pragma once

#include "engine/core/container/HashMap.h"

#include <cstdint>

namespace qel {

struct NamedEnum {
    using ValueMap = HashMap64<const char*>;

    const char* name = nullptr;
    ValueMap* values = nullptr;

    // The value's name advanced by `skip` characters (callers that strip a common prefix pass its
    // length); null when there is no map, the map is empty or the value is not in it. A skip beyond the
    // name's end gives the empty text at its end.
    static const char* GetName(const NamedEnum& enumeration, uint64_t value, uint32_t skip = 0);
    // Whether some value's name equals the text exactly (case-sensitive); on success *out is the value.
    // Every entry is compared, in bucket order; null texts match nothing.
    static bool FindValue(const NamedEnum& enumeration, const char* text, uint64_t* out);

    const char* GetName(uint64_t value, uint32_t skip = 0) const { return GetName(*this, value, skip); }
    bool FindValue(const char* text, uint64_t* out) const { return FindValue(*this, text, out); }
};

} // namespace qel
