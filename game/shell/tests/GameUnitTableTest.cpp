// The stream-unit table through the game's level road on the sample data, in a child process with a
// temporary home: the menus' unit, the benchmark level loaded through the level load as the main unit, and
// the return to the menus, whose level load dumps the benchmark unit through the request queue.

#include "engine/stream/StreamUnit.h"
#include "game/net/GameStateController.h"
#include "game/net/NetManager.h"
#include "game/shell/GameMain.h"
#include "game/shell/GameloopLevel.h"
#include "game/shell/tests/GameMainTestSupport.h"

#include <chrono>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using ash::testing::GameMainLogHasInOrder;
using ash::testing::OffscreenGameHome;
using ash::testing::RunGameMainInChild;

enum UnitTableStep : int {
    UnitTableStarted = 1,
    UnitTableMenu,
    UnitTableMenuUnits,
    UnitTablePlaying,
    UnitTableLevelUnits,
    UnitTableBackInMenu,
    UnitTableMenuAgainUnits,
};

// Runs frames until the current game state is the given one; false when it is not reached within 30
// seconds (the benchmark run changes level after a delay of its own).
bool UnitTableRunUntil(GameMain& game, GameStateID state) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (NetManager::GetCurrentGameStateID() == state &&
            !NetManager::Get()->GetGameStateController().IsTransitionPending()) {
            return true;
        }
        game.Run(1);
    }
    return false;
}

// The table holds exactly one unit in use: the main unit of that name and ID, loaded, with its level data
// and its level instance; nothing is dumping and the request queue is empty.
bool UnitTableHoldsOnly(const char* name, uint32_t unitId) {
    uint32_t used = 0;
    for (uint32_t i = 0; i < qel::StreamUnit::UnitCount; ++i) {
        used += qel::StreamUnit::GetUnit(i)->GetState() != qel::StreamUnit::State_Free ? 1 : 0;
    }
    const qel::StreamUnit* unit = qel::StreamUnit::FindByName(name);
    return used == 1 && unit != nullptr && unit->GetUnitID() == unitId &&
           unit->GetState() == qel::StreamUnit::State_Loaded && qel::GetMainUnitID() == int32_t(unitId) &&
           unit->GetLevelData() != nullptr && unit->GetLevelInstance() != nullptr &&
           (unit->GetUnitFlags() & qel::StreamUnit::UnitFlag_Initialised) != 0 &&
           qel::GetStreamRequestCount() == 0 && strcmp(qel::GetStreamLevelName(), name) == 0;
}

TEST(GameUnitTableTest, TheBenchmarkLevelBecomesTheMainUnitAndTheReturnToTheMenusDumpsItThroughTheQueue) {
    OffscreenGameHome offscreen;
    const int result = RunGameMainInChild([] {
        GameMain game(&ash::testing::TestModule(), nullptr);
        if (!game.Start("-nolauncher")) {
            return int{UnitTableStarted};
        }
        if (!UnitTableRunUntil(game, GameStateID_Menuing)) {
            return int{UnitTableMenu};
        }
        if (!UnitTableHoldsOnly("zyx_main_menu", 1)) {
            return int{UnitTableMenuUnits};
        }
        const uint32_t menuGeneration = qel::GetStreamGeneration();
        Gameloop::RequestLevelChangeByName("dd_lantern_festival_010_benchmark", 4);
        NetManager::RequestGameState(GameStateID_Loading, false, false);
        if (!UnitTableRunUntil(game, GameStateID_Playing)) {
            return int{UnitTablePlaying};
        }
        // The level load made the benchmark unit main in a new generation; the menus' unit went through
        // the queue and its record is free.
        if (!UnitTableHoldsOnly("dd_lantern_festival_010_benchmark", 2) ||
            qel::GetPreviousMainUnitID() != 1 || qel::GetStreamGeneration() <= menuGeneration ||
            qel::StreamUnit::FindByID(1, false) != nullptr) {
            return int{UnitTableLevelUnits};
        }
        NetManager::RequestGameState(GameStateID_Menuing, false, false);
        if (!UnitTableRunUntil(game, GameStateID_Menuing)) {
            return int{UnitTableBackInMenu};
        }
        for (int frame = 0; frame < 5; ++frame) {
            game.Run(1);
        }
        if (!UnitTableHoldsOnly("zyx_main_menu", 1) || qel::StreamUnit::FindByID(2, false) != nullptr ||
            qel::GetPreviousMainUnitID() != 2) {
            return int{UnitTableMenuAgainUnits};
        }
        game.Stop();
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(GameMainLogHasInOrder(ash::testing::ReadFile(offscreen.home.LogPath()),
                                      {"[Stream] Unit loaded: zyx_main_menu (unit 1)",
                                       "[GameState] GAME_STATE_MENUING -> GAME_STATE_LOADING",
                                       "[Stream] Unit loaded: dd_lantern_festival_010_benchmark (unit 2)",
                                       "[GameState] GAME_STATE_LOADING -> GAME_STATE_PLAYING",
                                       "[GameState] GAME_STATE_PLAYING -> GAME_STATE_MENUING",
                                       "[Stream] Unit loaded: zyx_main_menu (unit 1)"}));
}

// The benchmark run: the level comes through the level load as the main unit, its level instance born.
TEST(GameUnitTableTest, TheBenchmarkRunLoadsItsLevelAsTheMainUnit) {
    OffscreenGameHome offscreen;
    const int result = RunGameMainInChild([] {
        GameMain game(&ash::testing::TestModule(), nullptr);
        if (!game.Start("-benchmark -nolauncher")) {
            return int{UnitTableStarted};
        }
        if (!UnitTableRunUntil(game, GameStateID_Playing)) {
            return int{UnitTablePlaying};
        }
        if (!UnitTableHoldsOnly("dd_lantern_festival_010_benchmark", 2)) {
            return int{UnitTableLevelUnits};
        }
        game.Stop();
        return 0;
    });
    EXPECT_EQ(result, 0) << ash::testing::ReadFile(offscreen.home.LogPath());
}

} // namespace
