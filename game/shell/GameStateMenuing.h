// GameStateMenuing: the front end. Enter clears the menus and the running level and takes over the input
// layer's state words; the first Process after each Enter loads the main-menu level behind the menus and,
// except on the first start after booting, opens the entry menu; Exit gives the input words back.
//
// Owned by the game-state controller; main thread only.
#pragma once

#include "engine/core/container/Callback.h"
#include "engine/input/InputStateSlots.h"
#include "game/net/GameState.h"

#include <cstdint>

class GameStateMenuing : public GameState {
public:
    static constexpr const char* MainMenuLevel = "zyx_main_menu";
    static constexpr int32_t LevelChangeKindFrontEnd = 8;

    // entryMenu values: which menus the main-menu start opens.
    enum EntryMenu : int32_t {
        EntryMenu_PressStart = 0,
        EntryMenu_MainMenu = 1,
        EntryMenu_Legal = 2,
        EntryMenu_Multiplayer = 3,
    };

    const char* GetName() const override { return GameStateNames[GameStateID_Menuing]; }
    GameStateID GetID() const override { return GameStateID_Menuing; }
    void Enter() override;
    void Exit() override;
    void Process() override;

    void SetEntryMenu(int32_t value) { m_entryMenu = value; }
    int32_t GetEntryMenu() const { return m_entryMenu; }
    bool IsMainMenuStarted() const { return m_mainMenuStarted; }

    // Loads the main-menu level and opens the entry menu; run once per Enter from Process.
    void StartMainMenu();
    // Saves the 22 input state words and clears them; then words 1 and 17 are set to -1.
    void SaveAndClearInputStates();

    // The delegate that takes the game back to the main menu (an answer delegate of two ints): it clears
    // the level change in progress and quits back through the network manager.
    qel::CallbackBase2P<void, int32_t, int32_t>* GetReturnToMainMenuCallback() { return &m_returnToMainMenu; }

private:
    bool m_mainMenuStarted = false;
    qel::InputStateSlots m_savedInputStates = {};
    int32_t m_entryMenu = EntryMenu_MainMenu;

    void ReturnToMainMenu(int32_t answer, int32_t context);
    qel::Callback2P<GameStateMenuing, void, int32_t, int32_t> m_returnToMainMenu{
        this, &GameStateMenuing::ReturnToMainMenu};
};
