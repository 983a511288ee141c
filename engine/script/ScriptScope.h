// ScriptScope: a scope record keyed by two symbols, with an owner (a counted reference to the object that
// holds a table of scopes by the same two symbols) and a table of its own. The runtime makes one empty scope
// at start-up (CreateEmpty) and releases it at exit (ReleaseEmpty); it makes no other use of scopes.
//
// Main thread only.
#pragma once

#include "engine/core/container/RCObject.h"
#include "engine/script/Symbol.h"

#include <cstdint>
#include <unordered_map>

namespace qel {

class ScriptScope : public RCObject {
public:
    ScriptScope(Symbol first, Symbol second, RCObject* owner);
    ~ScriptScope() override;
    ScriptScope(const ScriptScope&) = delete;
    ScriptScope& operator=(const ScriptScope&) = delete;

    Symbol GetFirst() const { return m_first; }
    Symbol GetSecond() const { return m_second; }
    RCObject* GetOwner() const { return m_owner; }
    // The scope's table (empty for the start-up scope).
    const std::unordered_map<uint32_t, void*>& GetTable() const { return m_table; }

    // Makes the one empty scope (no symbols, no owner), holding one reference; nothing when it exists.
    static void CreateEmpty();
    // Releases it (at exit).
    static void ReleaseEmpty();
    // The empty scope, or null before CreateEmpty and after ReleaseEmpty.
    static ScriptScope* GetEmpty();

private:
    Symbol m_first;
    Symbol m_second;
    RCObject* m_owner;
    std::unordered_map<uint32_t, void*> m_table;
};

} // namespace qel
