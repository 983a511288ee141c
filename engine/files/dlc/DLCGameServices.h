// What the DLC manager asks of the game: the active profile's released-content count, the refresh of the
// local player's DLC-dependent content after a feature changes state, and the store's DLC-installed
// notification. The engine cannot reach the game's profile, player and store code itself, so the game
// installs one implementation at start-up (tests install fakes).
//
// Until one is installed every answer is "nothing": no active profile, no refresh, no notification. The
// installed object is owned by whoever installs it and must outlive its installation. Main thread only.
#pragma once

#include <cstdint>

namespace qel {

class DLCSystemW32;

class DLCGameServices {
public:
    virtual ~DLCGameServices() = default;

    // The active local player profile's released-content count; false when no profile is active.
    virtual bool GetActiveProfileReleasedContentCount(int32_t* count) {
        (void)count;
        return false;
    }
    // Grants the local player's items, traits and collectibles whose DLC feature is present, withdraws
    // those whose feature is gone, then applies the game's DLC feature rewards. Nothing without a player.
    virtual void RefreshPlayerDlcContent() {}
    // Binds (unbinds) the store's DLC-installed notification to the manager's OnStoreDlcInstalled, which
    // must then be called on the main thread.
    virtual void RegisterStoreNotification(DLCSystemW32* manager) { (void)manager; }
    virtual void UnregisterStoreNotification(DLCSystemW32* manager) { (void)manager; }
};

// The installed services, or null.
DLCGameServices* GetDLCGameServices();
void SetDLCGameServices(DLCGameServices* services);

} // namespace qel
