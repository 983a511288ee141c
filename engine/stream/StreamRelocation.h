// Unit and world relocation: units are placed in world space by moving them, and the world is moved from
// time to time so that play stays near the origin.
//
// - StreamUnit::Relocate (StreamUnit_Relocate.cpp) moves one unit and everything in it.
// - StreamFocusUpdate, once per world update: keeps the units the streaming focuses want (their units,
//   the units behind their signals and their neighbours), turns queued loads nobody wants into dumps and,
//   when the focus made another unit the main unit, re-places the units that follow the main unit.
// - StreamUpdateWorldRelocation, once per world update: turns a pending world relocation request into an
//   offset and shifts the world by it (ShiftWorldOrigin, WorldOriginShift.h). On the session host the
//   offset is also sent to the peers ("Stream::RPC_RelocateWorld"); a client relocates only by what the
//   host sends.
//
// Offsets whose every component is below 2^-16 in magnitude count as zero throughout. The systems outside
// the stream library are reached through RelocationServices, installed by the game at start-up; an entry
// that is not installed is skipped (its system does not exist), a query answers as its comment says.
// Main thread only.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;

namespace qel {

class NetBitStream;
class StreamUnit;

// 2^-16: offsets with every component below it in magnitude are no move at all.
constexpr float RelocationZeroOffset = 1.0f / 65536.0f;
bool IsRelocationOffsetZero(const Vector3& offset);

// A unit's cell group as relocation sees it.
struct UnitCellGroupInfo {
    bool ready = false;  // marked ready (its content placed)
    Vector3 translation; // its current translation
};

struct RelocationServices {
    // The camera system's per-unit sum of the offsets applied to a unit.
    void (*addCameraUnitOffset)(uint32_t unitId, const Vector3& offset) = nullptr;

    // The unit's scene: its cell group (false: none), the wait for the render job chain and the scene
    // before it is touched, its move, its recreation, and the scene refresh after a unit moved.
    bool (*getUnitCellGroup)(const StreamUnit* unit, UnitCellGroupInfo* out) = nullptr;
    void (*waitForScene)() = nullptr;
    void (*moveUnitCellGroup)(StreamUnit* unit, const Vector3& offset) = nullptr;
    void (*setCellGroupMovedFlag)() = nullptr;
    void (*recreateUnitCellGroup)(StreamUnit* unit) = nullptr;
    void (*refreshUnitScene)(StreamUnit* unit) = nullptr;
    // The refresh of the level instance's pose and transform.
    void (*refreshLevelInstancePose)(Instance* instance) = nullptr;
    // The placement rows owned by an instance (the re-placed level instance's content).
    void (*shiftOwnedPlacements)(Instance* owner, const Vector3& offset) = nullptr;

    // What else keeps world positions of a unit's objects, shifted in this order after its instances.
    void (*shiftUnitTimelines)(uint32_t unitId, const Vector3& offset) = nullptr;
    void (*shiftUnitZoneRecords)(uint32_t unitId, const Vector3& offset) = nullptr;
    void (*shiftUnitAiRecords)(uint32_t unitId, const Vector3& offset) = nullptr;
    void (*shiftUnitSplines)(uint32_t unitId, const Vector3& offset) = nullptr;
    void (*shiftUnitAiRecordsSecond)(uint32_t unitId, const Vector3& offset) = nullptr;
    void (*shiftUnitGameplayPositions)(uint32_t unitId, const Vector3& offset) = nullptr;
    void (*shiftUnitSoundEmitters)(uint32_t unitId, const Vector3& offset) = nullptr;

    // The focus update: the game's unit-transition event, the macro-permutation manager's handling of a
    // focus unit (reason 2), and the animation system's world state.
    void (*raiseUnitTransition)(uint32_t unitId, int32_t kind) = nullptr;
    void (*processFocusUnit)(StreamUnit* unit, int32_t reason) = nullptr;
    void (*refreshAnimationWorld)() = nullptr;

    // The session: whether one runs, whether this machine hosts it (false without a session), the host's
    // player id (0 without a session), this machine's client state (0 without a session).
    bool (*isSessionRunning)() = nullptr;
    bool (*isSessionHost)() = nullptr;
    uint64_t (*getSessionHostId)() = nullptr;
    int32_t (*getClientState)() = nullptr;
    // The local player's instance position; the average position of the players' instances (false: none).
    bool (*getLocalPlayerPosition)(Vector3* out) = nullptr;
    bool (*getPlayersAveragePosition)(Vector3* out) = nullptr;
    // Sends RPC 65 to every peer, reliable and ordered.
    void (*sendRelocateWorld)(const NetBitStream& parameters) = nullptr;
};

void SetRelocationServices(const RelocationServices& services);
const RelocationServices& GetRelocationServices();

// The unit-transition kind the focus update raises for a new main unit.
constexpr int32_t UnitTransition_MainUnitChanged = 3;

// The per-frame keep logic of the focus records, with the re-placing of units after a main-unit change.
void StreamFocusUpdate();
// Re-places the loaded units whose level follows the main unit (level flag 0x10).
void StreamReplaceAgainstMain();

// World relocation requests. A relocation around a unit (0: the main unit) is accepted only when this
// machine is not a session client.
void StreamRequestWorldRelocation(uint32_t unitId);
// Turns a pending request into an offset and shifts the world by it (see the top of this file).
void StreamUpdateWorldRelocation();
bool IsWorldRelocationPending();
// Forgets every request and the client state seen (level change, tests).
void ResetWorldRelocation();

// "Stream::RPC_RelocateWorld", RPC 65: the offset as three 32-bit floats.
constexpr uint32_t StreamRPC_RelocateWorld = 65;
void WriteRelocateWorld(NetBitStream& parameters, const Vector3& offset);
// Reads the offset; false (out untouched) when the parameters are short or a component is not finite.
bool ReadRelocateWorld(NetBitStream& parameters, Vector3* out);
// The call as received: taken only from the session host, never generated locally, and only with a valid
// payload; it stores the offset as the explicit offset and raises the request. Answers whether it did.
bool RPC_RelocateWorld(uint64_t sender, NetBitStream& parameters, bool generatedLocally);

} // namespace qel
