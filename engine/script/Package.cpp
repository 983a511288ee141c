#include "engine/script/Package.h"

#include "engine/script/ScriptManager.h"

#include <algorithm>
#include <utility>

namespace qel {

Package::~Package() {
    if (ScriptManager* manager = ScriptManager::GetIfCreated()) {
        manager->ForgetPackage(this);
    }
}

ScriptType* Package::Enter(uint32_t key, ScriptType* type) {
    auto at = std::lower_bound(m_types.begin(), m_types.end(), key,
                               [](const Entry& entry, uint32_t k) { return entry.key < k; });
    if (at != m_types.end() && at->key == key) {
        return std::exchange(at->type, type);
    }
    m_types.insert(at, Entry{key, type});
    return nullptr;
}

bool Package::Remove(const ScriptType* type) {
    auto at = std::find_if(m_types.begin(), m_types.end(), [type](const Entry& entry) { return entry.type == type; });
    if (at == m_types.end()) {
        return false;
    }
    m_types.erase(at);
    return true;
}

ScriptType* Package::Find(uint32_t key) const {
    auto at = std::lower_bound(m_types.begin(), m_types.end(), key,
                               [](const Entry& entry, uint32_t k) { return entry.key < k; });
    return at != m_types.end() && at->key == key ? at->type : nullptr;
}

} // namespace qel
