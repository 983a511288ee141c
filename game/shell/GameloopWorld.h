// The world update: advances the game world by one frame on the main thread. The Process step of the
// Menuing, ObjectViewer and Playing game states calls UpdateWorld once per frame; the loading frames and
// the level loads do not.
//
// UpdateWorld runs what every loop mode runs (input, resources, the render view, the frame step, the
// world-update count) and, between them, either the reduced update (while bit 0x100000 of
// GameFrameState::flags is set) or the update of the loop mode: the paused services, the frozen world's
// cameras and action graphs, the photo mode, or the full update, the game's frame in its fixed order. The
// work of each step is another subsystem's, reached through WorldServices (a step whose service is not
// connected is skipped); the rules between the steps are kept here. Main thread only; nothing here fails.
#pragma once

#include "engine/core/math/Matrix.h"

#include <cstdint>

struct GameFrameState;

namespace Gameloop {

// Menu states the world update opens or looks for.
constexpr int32_t MenuStatePause = 39;                  // rir::MENU_STATE_PAUSE
constexpr int32_t MenuStateCollectibleRelicViewer = 84; // rir::MENU_STATE_COLLECTIBLE_RELIC_VIEWER
constexpr int32_t MenuStateStatus = 86;                 // rir::MENU_STATE_STATUS
constexpr float MenuFadeDefault = -1.0f;                // the leaving state's own fade time
// The screen-fade channels of the global ramps.
constexpr int32_t FadeRampFirst = 9;
constexpr int32_t FadeRampSecond = 10;
// Instance-birth budgets of the full update (microseconds).
constexpr uint32_t BirthBudgetMovieUs = 10000;
constexpr uint32_t BirthBudgetUs = 2000;
// Instance flag of the players whose root motion is applied.
constexpr uint32_t RootMotionInstanceFlag = 0x2000;
// Animation-component flags that ask for the animation's root motion.
constexpr uint32_t RootMotionAnimFlags = 0x08 | 0x04;
constexpr int32_t RootMotionRebuildState = 2;
// The root-motion channels and the profiling labels of the two full-update passes.
constexpr int32_t RootMotionChannelPhysics = 2;
constexpr int32_t RootMotionChannelAnimation = 4;
constexpr const char* RootMotionAnimationLabel = "G2Instance_BuildTransformsForList (animation)";
constexpr const char* RootMotionPhysicsLabel = "Multibody_UpdateInstancesFromBodies (hierarchy)";
// The NPC post-transform passes.
constexpr const char* NpcPostTransformLabel = "Post Rebuild Transforms";
constexpr int32_t NpcPostTransformChannel = 0;
constexpr const char* NpcPostTransformPhysicsLabel = "multibody";
constexpr int32_t NpcPostTransformPhysicsChannel = 18;
// Level-of-detail scale of the FX views: this over the tangent of the field of view.
constexpr float EffectsLodScaleNumerator = 192.0f;
// Challenge states of the local player that block the pause menu (Preparation, Loadout, LoadoutDone).
constexpr int32_t ChallengeStatePreparation = 3;
constexpr int32_t ChallengeStateLoadoutDone = 5;

// One world update; answers the controller-connection check's result (false when it is not connected).
bool UpdateWorld();
// The level-change request, the game time, the pause requests, the still-world flag and the loop mode's
// update.
void UpdateWorldByMode();
// The update that replaces the mode dispatch while bit 0x100000 of GameFrameState::flags is set.
void ReducedUpdate();
// The game's frame (loop modes 0 and 7, and every mode not named elsewhere).
void FullUpdate();
// Loop mode 6.
void PhotoModeUpdate();
// Opens the pause menu or the status screen from the local player's input, and runs the pause manager's
// update when its rule holds.
void CheckPauseMenuRequests();
// Moves every player of the global player list whose instance has RootMotionInstanceFlag by the motion its
// animation (channel 4) or its physics hierarchy (channel 2) produced this frame. The label names the pass
// for profiling only.
void ApplyPlayerRootMotion(int32_t channel, const char* label, bool fromPhysics);
// The gameplay camera pre-step and, while the game render is active, the visible-instance job and the
// gameplay render preparation for the current camera.
void PrepareRenderCamera();
// FX view 0 (with the world and player FX steps and the particle step) and FX view 1 (with the late step).
void UpdateEffectsView();
void UpdateEffectsViewLate();
// The spawner components with the frame record; in a co-op session only on the host.
void UpdateSpawners(GameFrameState& state);

// The projection of a view: 1/(tan(fov/2) x aspect) and 1/tan(fov/2) on the diagonal, far/(far - near)
// and 1 in row 2, -far x near/(far - near) in row 3 (row-vector convention). False (and out untouched) for
// a view that has no projection: a zero aspect, a field of view whose half-tangent is 0, or equal planes.
bool BuildEffectsProjection(float fov, float aspect, float nearPlane, float farPlane, qel::Matrix& out);

// Processor time-stamp cycles spent in the last world update and in the one before it (statistics only).
uint64_t GetWorldUpdateCycles();
uint64_t GetPreviousWorldUpdateCycles();

} // namespace Gameloop
