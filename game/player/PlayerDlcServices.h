// The game's side of the downloadable-content manager: the active profile's released-content count and the
// refresh of the local player's DLC-dependent content after a feature changes state.
//
// The refresh finds the local user's first player info; without a player instance it does nothing. When a
// player is bound to that instance, its progress record refreshes its items, traits and collectibles in that
// order; then the game's DLC feature rewards are applied to the instance when the game has a reward table
// (the reward function installed by the game main; none: no rewards). The store notification is not bound
// here. Install at start-up before the DLC manager is created; the object must outlive its installation.
// Main thread only.
#pragma once

#include "engine/files/dlc/DLCGameServices.h"

class Instance;

class PlayerDlcServices : public qel::DLCGameServices {
public:
    // Grants the game's DLC feature rewards to the instance's player (the game main's reward table).
    using GrantRewardsFunction = void (*)(Instance* instance);

    bool GetActiveProfileReleasedContentCount(int32_t* count) override;
    void RefreshPlayerDlcContent() override;

    void SetGrantRewards(GrantRewardsFunction grant) { m_grantRewards = grant; }

private:
    GrantRewardsFunction m_grantRewards = nullptr;
};

// Installs (removes) the process-wide instance as the DLC manager's game services and answers it.
PlayerDlcServices* InstallPlayerDlcServices();
void UninstallPlayerDlcServices();
