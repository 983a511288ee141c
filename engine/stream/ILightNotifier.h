// ILightNotifier: a listener on the world's light manager, linked into the manager's notifier list. The base
// answers 0 and does nothing; the game derives from it. Main thread only.
#pragma once

#include <cstdint>

namespace qel {

class LightInstance;

class ILightNotifier {
public:
    ILightNotifier() = default;
    virtual ~ILightNotifier() = default;
    ILightNotifier(const ILightNotifier&) = delete;
    ILightNotifier& operator=(const ILightNotifier&) = delete;

    // Non-zero keeps the light without a render light.
    virtual uint32_t OnLightAdded(LightInstance* /*light*/) { return 0; }
    // The light has created its scene light.
    virtual void OnRenderLightCreated(LightInstance* /*light*/) {}
    virtual void OnRenderLightRemoved(LightInstance* /*light*/) {}
    // Non-zero has the render light removed.
    virtual uint32_t SuppressRenderLight(LightInstance* /*light*/) { return 0; }
    // Non-zero when the notifier moved the light's render light itself.
    virtual uint32_t OnLightShifted(LightInstance* /*light*/, const float* /*offset*/) { return 0; }
    virtual void OnLightUpdateBegin() {}

    ILightNotifier* m_previous = nullptr;
    ILightNotifier* m_next = nullptr;
};

} // namespace qel
