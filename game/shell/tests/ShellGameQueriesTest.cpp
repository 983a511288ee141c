#include "game/shell/ShellGameQueries.h"

#include "testing/ScopedEnv.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace {

// Without a window nothing is in the foreground, except where no one could see a window at all: a game
// run headless must never wait for a focus that cannot come.
TEST(ShellGameQueriesTest, ForegroundWithoutAWindowDependsOnWhetherAnyoneCanSeeIt) {
    SetShellGameQueries(ShellGameQueries());
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_FALSE(ShellIsGameWindowInForeground());

    ash::testing::ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    EXPECT_TRUE(ShellIsGameWindowInForeground());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);

    // An installed answer wins.
    ShellGameQueries queries;
    queries.isGameWindowInForeground = [] { return false; };
    SetShellGameQueries(queries);
    EXPECT_FALSE(ShellIsGameWindowInForeground());
    SetShellGameQueries(ShellGameQueries());
}

} // namespace
