// GameStateQuitting: tears down the level's network objects, leaves the co-op session and goes back to the
// front end (Menuing): from Enter when no session needs leaving, otherwise when the network manager reports
// that the session has been left (event 0x40000). A client whose quit was forced reports its host lost.
//
// Owned by the game-state controller; main thread only. The network-event listener is registered only
// while the state is current.
#pragma once

#include "game/net/GameState.h"

#include <cstdint>

class GameStateQuitting : public GameState {
public:
    const char* GetName() const override { return GameStateNames[GameStateID_Quitting]; }
    GameStateID GetID() const override { return GameStateID_Quitting; }
    void Enter() override;
    void Exit() override;

    // Only the session-left event (0x40000) is handled: the end of the quit without the leaving checks.
    void OnNetworkEvent(uint32_t event);

    // Back to the front end after the session ended: the challenge mode left, the title-return flag
    // cleared, and the press-start menu opened (at once in Menuing, else once Menuing is entered).
    static void ReturnToMenuAfterSessionEnd();
    // The host was lost: unless the last host-lost notification is still on screen, a running level is
    // paused ("Host disconnected in MP.", pause group 2) and, unless the user manager's own notification is
    // on screen, "connection_lost" is shown.
    static void ReportHostLost();
    static constexpr const char* HostLostPauseReason = "Host disconnected in MP.";
    static constexpr uint32_t HostLostPauseGroup = 2;

private:
    static void OnNetworkEventListener(void* context, uint32_t event);
    // The quit from the session checks on: waits for the session to be left, or ends it, or requests the
    // front end.
    void FinishQuit(bool checkLeaving);
};
