// GameTerrainCallback: the game's scene terrain callback. Its light filter answers with the game render's
// GameLightFilter, and the visible-light notice runs that filter's OnLightVisible. The filter is borrowed
// from the game render, which outlives the callback. Called from the scene's light pass.
#pragma once

#include "engine/scene/ISceneTerrainCallback.h"

class GameLightFilter;

class GameTerrainCallback : public qel::ISceneTerrainCallback {
public:
    explicit GameTerrainCallback(const GameLightFilter* filter) : m_filter(filter) {}

    uint32_t FilterLight(qel::ISceneLight* light) override;
    void OnLightVisible(qel::ISceneLight* light, uint64_t argument) override;

private:
    const GameLightFilter* m_filter;
};
