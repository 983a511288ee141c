// A symbol is a 2-byte index into the process-wide table of names (SymbolManager). Compiled script data names
// types, packages, functions, members and states only by symbol, stored as raw uint16 and turned back into a
// Symbol with FromIndex. Index 0 is the empty name; None (0xFFFF) means no symbol at all.
//
// Two symbols are equal when they are the same index or when their entries share one canonical index: a name
// made at run time before a later static table fixed its index keeps comparing equal to the static index.
#pragma once

#include <cstdint>

namespace qel {

struct Symbol {
    uint16_t index = 0;
    static constexpr uint16_t None = 0xFFFF;

    // The canonical symbol of a name, found in or added to the table (the table is made on first use). A null
    // or empty name gives 0 without touching the table. With add set a new entry holds its own copy of the
    // text; with add clear the entry keeps the caller's pointer (which must outlive the table), and an
    // existing entry holding a copy switches to the caller's text. The result is also stored in *out when
    // out is not null. Gives None when the table is full (after reporting "Symbol Overflow!").
    static Symbol FromName(Symbol* out, const char* name, bool add);
    // FromName with add set.
    static Symbol FromName(const char* name);
    static Symbol FromIndex(uint16_t index);

    // The entry's text; "" for 0, None and indexes without a name.
    const char* GetName() const;
    // Same index, or same canonical index.
    bool IsEquivalent(Symbol other) const;

    friend bool operator==(Symbol a, Symbol b) { return a.IsEquivalent(b); }
};

static_assert(sizeof(Symbol) == 2, "symbols are stored as 2 bytes in compiled data");

} // namespace qel
