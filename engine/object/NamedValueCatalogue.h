// The named-value catalogue: the fixed, ordered list of the well-known named-value names, the same in every
// copy of the program. Code that needs a well-known value names it by its index; in a co-op session a name
// made at run time travels as its catalogue index when it is listed, so the order is part of the protocol
// and entries are never moved, removed or inserted (only appended).
//
// One table and one getter serve the whole program. The first call builds the catalogue; it runs during
// game initialisation on the main thread, before any other thread reads it.
#pragma once

#include "engine/object/NamedEnum.h"

#include <cstdint>

namespace qel {

class NamedValueCatalogue {
public:
    static constexpr uint32_t Count = 634;
    static constexpr const char* EnumName = "kNamedValueValue";
    // Indexes that code reads by number.
    static constexpr uint32_t Index_Team = 531;

    // The catalogue {"kNamedValueValue", index -> name}; built on the first call.
    static const NamedEnum& Get();
    // The name at an index (null at Count and beyond).
    static const char* GetName(uint32_t index) { return Get().GetName(index); }
};

// The same getter under the name the networking and gameplay code use.
inline const NamedEnum& GetNamedValueCatalogue() {
    return NamedValueCatalogue::Get();
}

} // namespace qel
