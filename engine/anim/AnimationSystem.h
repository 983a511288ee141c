// The animation system's library map: animation libraries (the data of resolved animation-library
// sections) filed under their 32-bit library id. The resolve system's animation-library section registers
// a library when it resolves and unregisters it at its last release.
//
// Main thread only. Registering an id again replaces the earlier library; unregistering an absent id does
// nothing.
#pragma once

#include <cstdint>

namespace qel {

class AnimationSystem {
public:
    // Stores the library under its id; answers the map slot that holds it (null when it cannot allocate).
    static void** RegisterAnimLib(uint32_t libraryId, void* library);
    static void UnregisterAnimLib(uint32_t libraryId);
    // The library of an id, or null.
    static void* FindAnimLib(uint32_t libraryId);
    static uint32_t GetAnimLibCount();
};

// Connects the resolve system's animation-library section to the animation system (start-up).
void InstallAnimResolveHooks();

} // namespace qel
