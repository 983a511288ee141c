// The world origin shift: every system that holds world positions is moved by one vector at one moment of
// the frame, in a fixed order. ShiftWorldOrigin is the one routine that does it (the world relocation of
// StreamUpdateWorldRelocation ends in it); the session host calls it through ShiftWorldOriginReplicated,
// which also sends the vector to the peers.
//
// The order (each step is an entry of WorldOriginShiftSteps):
//   nothing at all for a delta whose x, y and z are all exactly 0; then
//   the world job chain is waited for; the scene is flushed and shifted; navigation*; the game notifier
//   is told that the world is about to move; the lights; the origin-shifted flag is set (the next stream
//   pump reports it once); every loaded stream unit in slot order; the placement manager; the scene
//   objects* (ShiftSceneObjects); the checkpoint-set record is made when missing; the triggers; the
//   instance position table; the multibody world*; the registered positions; the markup manager; the
//   collision world; the gameplay components, the object zones, the animation components and the object
//   zones' second record list; in a session, the session's stored unit offset is refreshed.
// The steps marked * are skipped when every component of the delta is below 2^-16 in magnitude. The markup
// manager's step always runs, but the manager itself leaves its markup in place for such a delta
// (MarkupManager::ShiftWorld).
//
// The engine connects the steps whose systems it holds; the game connects the others at start-up. A step
// that is not connected is skipped: its system does not exist yet. Main thread only.
#pragma once

#include "engine/core/math/Vector3.h"

namespace qel {

struct WorldOriginShiftSteps {
    using Shift = void (*)(const Vector3& delta);

    void (*waitWorldJobChain)() = nullptr;
    Shift shiftScene = nullptr; // flushes the scene's pending work, then shifts it (when one exists)
    Shift shiftNavigation = nullptr;
    Shift notifyWorldAboutToShift = nullptr; // the game notifier's first notification
    Shift shiftLights = nullptr;             // every light of the light manager
    Shift shiftStreamUnits = nullptr;        // every loaded unit, in slot order
    Shift shiftPlacements = nullptr;         // the placement manager's queued placements and records
    // The scene objects, one group skipped as a whole below 2^-16, in this order; then the game
    // notifier's second notification.
    Shift shiftCloth = nullptr;
    Shift shiftMultibodyProxies = nullptr;
    Shift shiftEffects = nullptr;
    Shift shiftDynamicLights = nullptr;
    Shift shiftActionGraphs = nullptr;
    Shift shiftCameras = nullptr;
    Shift shiftGameRender = nullptr; // the game render's reflection object
    Shift notifyWorldShifted = nullptr;
    void (*createCheckpointSet)() = nullptr;
    Shift shiftTriggers = nullptr;
    Shift shiftInstancePositions = nullptr;
    Shift shiftMultibodyWorld = nullptr;
    Shift shiftPositionList = nullptr;
    Shift shiftMarkup = nullptr;
    Shift shiftCollisionWorld = nullptr;
    Shift shiftGameplayComponents = nullptr;
    Shift shiftObjectZones = nullptr;
    Shift shiftAnimationComponents = nullptr;
    Shift shiftObjectZoneRecords = nullptr;
    // In a network game: the session's stored offset of its unit, from the unit's new offset.
    void (*refreshSessionUnitOffset)() = nullptr;
};

// The steps the engine itself provides (the others empty).
WorldOriginShiftSteps DefaultWorldOriginShiftSteps();
void SetWorldOriginShiftSteps(const WorldOriginShiftSteps& steps);
const WorldOriginShiftSteps& GetWorldOriginShiftSteps();

// Applies the shift everywhere (see the top of this file).
void ShiftWorldOrigin(const Vector3& delta);
// The host's form: applies the shift, then, on the host of a running session, sends it to every peer
// ("Stream::RPC_RelocateWorld", reliable and ordered).
void ShiftWorldOriginReplicated(const Vector3& delta);
// The scene-objects group on its own (skipped below 2^-16).
void ShiftSceneObjects(const Vector3& delta);

// The origin-shifted flag: set by a shift, reported once by the next stream pump.
bool IsWorldOriginShifted();
// The stream pump: one pump of the unit loader; answers whether a unit is still loading, and true once
// after an origin shift (the flag is cleared).
bool PumpStreaming();

} // namespace qel
