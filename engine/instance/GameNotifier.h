// IGameNotifier: the game's listener for what the engine does to the world. The engine does not know the
// game, so the game installs one notifier at start-up (SetGameNotifier); until then, and after it passes
// null, GetGameNotifier answers the DefaultGameNotifier, whose notifications do nothing, so callers never
// test for a missing notifier. Every notification has an empty default, so a game overrides only what it
// listens to. Main thread only.
#pragma once

#include "engine/core/math/Vector3.h"

#include <cstdint>

class Instance;

namespace qel {

class IGameNotifier {
public:
    virtual ~IGameNotifier() = default;
    // A stream unit and everything in it moved by the offset.
    virtual void OnUnitRelocated(uint32_t unitId, const Vector3& offset) {
        (void)unitId;
        (void)offset;
    }
    // An instance was relocated with the world.
    virtual void OnInstanceRelocated(Instance* instance, const Vector3& offset) {
        (void)instance;
        (void)offset;
    }
    // The world is about to move by the offset (zero when only the main unit changed), and has moved.
    virtual void OnWorldAboutToRelocate(const Vector3& offset) { (void)offset; }
    virtual void OnWorldRelocated(const Vector3& offset) { (void)offset; }
};

// The notifier of a game that installs none: every notification does nothing.
class DefaultGameNotifier final : public IGameNotifier {};

// The installed notifier, else the default one; never null.
IGameNotifier* GetGameNotifier();
// Installs the notifier; null installs the default one.
void SetGameNotifier(IGameNotifier* notifier);

} // namespace qel
