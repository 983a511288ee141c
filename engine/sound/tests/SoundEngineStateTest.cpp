#include "engine/sound/SoundEngineState.h"

#include <gtest/gtest.h>

TEST(SoundEngineStateTest, EachGroupKeepsItsLastStateUntilReset) {
    qel::SoundEngineStates::Reset();
    EXPECT_EQ(qel::SoundEngineStates::Get(7), 0u);
    AK::SoundEngine::SetState(7, 100);
    AK::SoundEngine::SetState(8, 200);
    AK::SoundEngine::SetState(7, 101);
    EXPECT_EQ(qel::SoundEngineStates::Get(7), 101u);
    EXPECT_EQ(qel::SoundEngineStates::Get(8), 200u);
    EXPECT_EQ(qel::SoundEngineStates::GetSetCount(), 3u);
    qel::SoundEngineStates::Reset();
    EXPECT_EQ(qel::SoundEngineStates::Get(7), 0u);
}
