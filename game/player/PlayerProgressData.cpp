#include "game/player/PlayerProgressData.h"

#include "engine/files/dlc/DLCSystemW32.h"

#include <algorithm>

namespace {

bool PlayerFeaturePresent(uint32_t featureId) {
    const qel::DLCSystemW32* manager = qel::GetDlcPackageManager();
    return manager != nullptr && manager->IsFeaturePresent(featureId);
}

} // namespace

void PlayerProgressData::SetFeatureContent(FeatureContentKind kind, std::vector<FeatureContent> entries) {
    m_featureContent[kind] = std::move(entries);
}

void PlayerProgressData::Refresh(FeatureContentKind kind) {
    for (const FeatureContent& entry : m_featureContent[kind]) {
        if (PlayerFeaturePresent(entry.featureId)) {
            Grant(kind, entry.id);
        } else {
            Withdraw(kind, entry.id);
        }
    }
}

bool PlayerProgressData::Holds(FeatureContentKind kind, uint32_t id) const {
    const std::vector<uint32_t>& held = m_held[kind];
    return std::find(held.begin(), held.end(), id) != held.end();
}

void PlayerProgressData::Grant(FeatureContentKind kind, uint32_t id) {
    if (!Holds(kind, id)) {
        m_held[kind].push_back(id);
    }
}

void PlayerProgressData::Withdraw(FeatureContentKind kind, uint32_t id) {
    std::vector<uint32_t>& held = m_held[kind];
    held.erase(std::remove(held.begin(), held.end(), id), held.end());
}
