// The game's side of the Steam store service (yv::Steam::GameInterface): it never refuses the service's
// start-up status, and it shows the service's messages to the player (such as the localized
// "menu_steamoverlaydisabled" when the overlay cannot open) as a notification for the primary user.
// Registered with the Steam service by the process entry (RegisterYvSteam); lives as long as the process.
// Main thread.
//
// The notification display belongs to the game's UI, which connects it with SetMessageDisplay; until it
// does, a message is written to the platform log under "Steam".
#pragma once

#include "platform/store/IYvSteam.h"

#include <functional>
#include <string>

class YvSteam : public yv::Steam::GameInterface {
public:
    // Shows a UTF-8 text as a notification for the primary user.
    using MessageDisplay = std::function<void(const std::string& text)>;

    bool CheckStartupStatus(yv::SteamStartupStatus) override { return true; }
    // A null text shows nothing.
    void DisplayMessage(const wchar_t* text) override;

    void SetMessageDisplay(MessageDisplay display) { m_display = std::move(display); }

private:
    MessageDisplay m_display;
};

// Hands the object to the Steam service once the component table exists; null unregisters.
void RegisterYvSteam(YvSteam* steam);
