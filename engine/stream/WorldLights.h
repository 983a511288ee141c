// The world's light work of a frame and of a view.
//
// Per frame (the world update): UpdateDynamicLights first, then UpdateWorldLights once, which advances the
// light manager (channels, groups, hidden bits, unit suns, the sun) and then runs the queued instance
// drawables: the full world update's parallel step (UpdateInstanceDrawables), the queued walk
// (UpdateQueuedDrawables) otherwise. This is the drawables' one update of a world update.
//
// Per rendered view (the game render, before the environment blending): UpdateLightsForView fades each
// light by its distance to the camera, pushes colour, intensity and size to its render light, fills the
// units' sun slots and collects the view's shadow-casting candidates. Main thread only.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/core/math/Vector3.h"

#include <cstdint>

namespace qel {

class LightInstance;

// The queued instance-drawable steps the light step runs after the lights: by default the world scene's
// (a null entry given to SetQueuedDrawableSteps puts the scene's step back).
struct QueuedDrawableSteps {
    void (*queued)() = nullptr; // the queued walk
    void (*full)() = nullptr;   // the full, parallel step of the full world update
};
void SetQueuedDrawableSteps(const QueuedDrawableSteps& steps);

// frameStep is the frame's step (0 while the game is menuing or loading); cameraUnitId the unit whose sun
// the scene gets. skipLights: a local player stands in a unit that is not loaded (nothing but the drawables
// this frame).
void UpdateWorldLights(bool full, float frameStep, uint32_t cameraUnitId, bool skipLights = false);

// The light pass of one view with the camera at the position.
void UpdateLightsForView(const Vector3& cameraPosition);
// The view's shadow-casting candidates (rebuilt by every view).
const Array<LightInstance*>& GetShadowCandidates();

// A camera position the shadow pre-pass will render from; lights within their shadow distance of it become
// candidates until it is cleared.
void SetPredictedCameraPosition(const Vector3& position);
void ClearPredictedCameraPosition();

// The origin shift's light step: every registered light's world position and render light move by the
// delta (dynamic lights' positions are the dynamic-light step's, ShiftDynamicLights; suns do not move).
void ShiftWorldLights(const Vector3& delta);

// Whether ray tracing is active (lights may be limited to one of the two modes).
void SetRayTracingActive(bool active);
bool IsRayTracingActive();

// The per-view distance fade of a light: whether it is shown and its fade factor l. d2 is the squared
// distance; parameters in the light's order (fade distance, near minimum, fade range, near distance, near
// range).
bool ComputeLightDistanceFade(const float* fade, float d2, bool inverted, float* factor);

} // namespace qel
