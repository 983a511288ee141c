#include "engine/stream/MacroPermutationManager.h"

#include <algorithm>

namespace qel {

namespace {

int32_t (*s_macroPermutationRoleQuery)() = nullptr;

} // namespace

MacroPermutationManager* MacroPermutationManager::Get() {
    static MacroPermutationManager manager;
    return &manager;
}

void MacroPermutationManager::Register(uint32_t id) {
    if (!IsRegistered(id)) {
        m_registered.push_back(id);
    }
}

bool MacroPermutationManager::IsRegistered(uint32_t id) const {
    return std::find(m_registered.begin(), m_registered.end(), id) != m_registered.end();
}

void MacroPermutationManager::Reset() {
    m_active = false;
    m_mode = 0;
    m_dataId = 0;
    if (m_disableOnReset) {
        m_enabled = false;
    }
    m_dataSetChanged = true;
}

void MacroPermutationManager::Update() {
    const int32_t role = s_macroPermutationRoleQuery != nullptr ? s_macroPermutationRoleQuery() : 0;
    m_unitsRole3 = role == 3;
}

void MacroPermutationManager::SetNetworkRoleQuery(int32_t (*query)()) {
    s_macroPermutationRoleQuery = query;
}

} // namespace qel
