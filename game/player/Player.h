// The player object of one person playing: its instance and its progress record (what others ask of it so
// far).
//
// The player owns its progress record; the instance is not owned. Main thread only.
#pragma once

#include "game/player/PlayerProgressData.h"

class Instance;

class Player {
public:
    explicit Player(Instance* instance) : m_instance(instance) {}

    Instance* GetInstance() const { return m_instance; }
    // The progress record, or null for a null player.
    static PlayerProgressData* GetProgressData(Player* player) {
        return player != nullptr ? &player->m_progress : nullptr;
    }

private:
    Instance* m_instance;
    PlayerProgressData m_progress;
};
