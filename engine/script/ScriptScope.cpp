#include "engine/script/ScriptScope.h"

namespace qel {

namespace {

ScriptScope* s_emptyScriptScope = nullptr;

} // namespace

ScriptScope::ScriptScope(Symbol first, Symbol second, RCObject* owner)
    : m_first(first), m_second(second), m_owner(owner) {
    if (m_owner != nullptr) {
        m_owner->AddRef();
    }
}

ScriptScope::~ScriptScope() {
    if (m_owner != nullptr) {
        m_owner->Release();
    }
}

void ScriptScope::CreateEmpty() {
    if (s_emptyScriptScope != nullptr) {
        return;
    }
    s_emptyScriptScope = new ScriptScope(Symbol{}, Symbol{}, nullptr);
    s_emptyScriptScope->AddRef();
}

void ScriptScope::ReleaseEmpty() {
    ScriptScope* scope = s_emptyScriptScope;
    s_emptyScriptScope = nullptr;
    if (scope != nullptr) {
        scope->Release();
    }
}

ScriptScope* ScriptScope::GetEmpty() {
    return s_emptyScriptScope;
}

} // namespace qel
