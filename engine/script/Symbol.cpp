#include "engine/script/Symbol.h"

#include "engine/script/SymbolManager.h"

namespace qel {

Symbol Symbol::FromName(Symbol* out, const char* name, bool add) {
    SymbolManager& manager = SymbolManager::Get();
    Symbol symbol;
    symbol.index = manager.FindOrAdd(name, add);
    if (out != nullptr) {
        *out = symbol;
    }
    return symbol;
}

Symbol Symbol::FromName(const char* name) {
    return FromName(nullptr, name, true);
}

Symbol Symbol::FromIndex(uint16_t index) {
    Symbol symbol;
    symbol.index = index;
    return symbol;
}

const char* Symbol::GetName() const {
    return SymbolManager::Get().GetName(index);
}

bool Symbol::IsEquivalent(Symbol other) const {
    return index == other.index || SymbolManager::Get().AreEquivalent(index, other.index);
}

} // namespace qel
