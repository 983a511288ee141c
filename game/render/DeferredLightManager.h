// DeferredLightManager: the game's light notifier. It registers itself with the world's light manager when
// built (when one exists) and removes itself when destroyed (when the manager still exists). When a light
// instance has created its scene light, a light that is not of type 1 gets its scene light's flag switched
// off. Main thread only.
#pragma once

#include "engine/stream/ILightNotifier.h"

class DeferredLightManager : public qel::ILightNotifier {
public:
    DeferredLightManager();
    ~DeferredLightManager() override;

    void OnRenderLightCreated(qel::LightInstance* light) override;
};
