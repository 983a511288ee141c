// LightManager: the world's one light manager. This part keeps the notifier list (an intrusive doubly linked
// list) and announces new scene lights to it. One manager at a time: it registers itself on construction
// and leaves on destruction; Get() answers null while none exists. Main thread only.
#pragma once

#include <cstdint>

namespace qel {

class ILightNotifier;
class LightInstance;
class StreamUnit;

class LightManager {
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    static LightManager* Get() { return s_lightManager; }

    // Links the notifier at the head of the list.
    void AddNotifier(ILightNotifier* notifier);
    // Unlinks the notifier (nothing when it is not in the list).
    void RemoveNotifier(ILightNotifier* notifier);
    // Tells every notifier, head first, that the light has created its scene light.
    void NotifyRenderLightCreated(LightInstance* light);
    // Called by a unit's stream-layer component for each layer whose active state changed.
    void SetLightGroupSwitch(const StreamUnit* unit, int32_t layer, bool active);

    ILightNotifier* GetFirstNotifier() const { return m_head; }

private:
    inline static LightManager* s_lightManager = nullptr;
    ILightNotifier* m_head = nullptr;
    ILightNotifier* m_tail = nullptr;
};

} // namespace qel
