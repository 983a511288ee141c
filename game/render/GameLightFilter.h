// GameLightFilter: the game's decision, light by light, of which scene lights go to the frame's
// deferred-light list. Lights of types 2 and 3 are handled only through that list; lights of type 1 take the
// scene's normal path and, when still visible after it, are also submitted; other types only take the
// normal path. A light must also pass the shape test and have an intensity above 0.
//
// The filter's light type is the light's shape (definition value 112) and its shape the light's type (value
// 108); its deferred flag is the light's area-shape flag (shapes 2 and 3), and the shapes 0 and 4 it lets
// through are the types that shapes 3 and 2 stand for.
//
// Stateless: the game render makes one filter during its set-up and the terrain callback uses it. The
// functions allocate nothing and take no lock; a scene light handed to them must have an owner (its
// qel::LightInstance) where stated, and Classify and OnLightVisible accept lights without owner or render
// light (and null).
#pragma once

#include <cstdint>

namespace qel {
class ISceneLight;
} // namespace qel

// Whether the owner's light type is 1. The scene light must have an owner.
bool IsTypeOneLight(const qel::ISceneLight* light);

class GameLightFilter {
public:
    // Answers of Classify.
    static constexpr uint32_t Dropped = 0;   // the scene clears the light's visibility for the view
    static constexpr uint32_t Normal = 1;    // the scene processes the light for the view
    static constexpr uint32_t Submitted = 2; // in the deferred-light list; no part in the view's processing

    uint32_t Classify(qel::ISceneLight* light) const;
    // After the scene's pass, for a light still visible in the view.
    void OnLightVisible(qel::ISceneLight* light) const;
    // Submits the render light when the owner's light type is 1, 2 or 3. The scene light must have an owner
    // and a render light.
    void SubmitIfDeferredType(qel::ISceneLight* light) const;
};
