#include "game/render/GameTerrainCallback.h"

#include "game/render/GameLightFilter.h"

uint32_t GameTerrainCallback::FilterLight(qel::ISceneLight* light) {
    return m_filter != nullptr ? m_filter->Classify(light) : GameLightFilter::Dropped;
}

void GameTerrainCallback::OnLightVisible(qel::ISceneLight* light, uint64_t /*argument*/) {
    if (m_filter != nullptr) {
        m_filter->OnLightVisible(light);
    }
}
