// A script package: the compiled script types registered under one package symbol, in a table sorted by
// their 4-byte key (name symbol in the low half, second name symbol in the high half). The script manager
// makes a package when the first type naming it is registered and destroys it when its last type goes; a
// package that is destroyed leaves the manager's package table.
//
// Main thread only.
#pragma once

#include "engine/core/container/RCObject.h"
#include "engine/script/Symbol.h"

#include <cstdint>
#include <vector>

namespace qel {

class ScriptType;

class Package : public RCObject {
public:
    struct Entry {
        uint32_t key;
        ScriptType* type;
    };

    explicit Package(Symbol symbol) : m_symbol(symbol) {}
    ~Package() override;
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    Symbol GetSymbol() const { return m_symbol; }
    // Enters the type under its key; an entry under the same key is replaced (the replaced type is answered,
    // else null).
    ScriptType* Enter(uint32_t key, ScriptType* type);
    // Removes the type's entry (found by the type); answers whether it was there.
    bool Remove(const ScriptType* type);
    // The type under the key, or null.
    ScriptType* Find(uint32_t key) const;
    const std::vector<Entry>& GetTypes() const { return m_types; }
    bool IsEmpty() const { return m_types.empty(); }

private:
    Symbol m_symbol;
    std::vector<Entry> m_types;
};

} // namespace qel
