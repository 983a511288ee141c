#include "engine/stream/PauseManager.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace qel {
namespace {

std::vector<std::pair<uint32_t, uint32_t>> s_pauseManagerTestCalls;

void PauseManagerTestListener(void*, uint32_t flags, uint32_t group) {
    s_pauseManagerTestCalls.emplace_back(flags, group);
}

TEST(PauseManagerTest, RequestsPauseAtTheNextUpdateAndTheLastReleaseResumes) {
    PauseManager manager;
    s_pauseManagerTestCalls.clear();
    manager.AddListener(&PauseManagerTestListener, nullptr);
    const int first = 0;
    const int second = 0;
    manager.RequestPause(&first, 11, "SystemPause");
    EXPECT_FALSE(manager.IsPaused()) << "requests take effect at the update";
    manager.Update();
    manager.RequestPause(&second, 4, "Menu");
    manager.Update();
    EXPECT_TRUE(manager.IsPaused());
    EXPECT_EQ(s_pauseManagerTestCalls, (std::vector<std::pair<uint32_t, uint32_t>>{{PauseChangePaused, 11}}));

    // Only the requester's request with that reason goes.
    manager.ReleasePause(&second, 4, "SystemPause");
    manager.ReleasePause(&first, 11, "SystemPause");
    manager.Update();
    EXPECT_TRUE(manager.HasPauseRequests());
    EXPECT_TRUE(manager.IsPaused());
    manager.ReleasePause(&second, 4, "Menu");
    manager.Update();
    EXPECT_FALSE(manager.IsPaused());
    EXPECT_EQ(s_pauseManagerTestCalls,
              (std::vector<std::pair<uint32_t, uint32_t>>{{PauseChangePaused, 11}, {PauseChangeResumed, 4}}));

    manager.RemoveListener(&PauseManagerTestListener, nullptr);
    manager.RequestPause(nullptr, 2, "Load");
    manager.Update();
    EXPECT_TRUE(manager.IsPaused());
    EXPECT_EQ(s_pauseManagerTestCalls.size(), 2u) << "a removed listener hears nothing";
}

// A cleared request list resumes at the next update; the pending-change test follows requests and state.
TEST(PauseManagerTest, ClearingRequestsResumesAndPendingChangeFollowsTheRequests) {
    PauseManager manager;
    EXPECT_FALSE(manager.HasPendingChange());
    manager.RequestPause(nullptr, 10, "Missing DRM");
    EXPECT_TRUE(manager.HasRequest(10, "Missing DRM"));
    EXPECT_FALSE(manager.HasRequest(2, "Missing DRM"));
    EXPECT_FALSE(manager.HasRequest(10, "Load"));
    EXPECT_TRUE(manager.HasPendingChange());
    manager.Update();
    EXPECT_FALSE(manager.HasPendingChange());
    manager.ClearAllRequests();
    EXPECT_FALSE(manager.HasPauseRequests());
    EXPECT_TRUE(manager.HasPendingChange());
    manager.Update();
    EXPECT_FALSE(manager.IsPaused());
}

// Every load hold tells the listeners, and the end of the last one tells them once; holds are not
// pause requests, and a removal without a hold does nothing.
TEST(PauseManagerTest, LoadHoldsNotifyTheirBeginAndEndOnce) {
    PauseManager manager;
    s_pauseManagerTestCalls.clear();
    manager.AddListener(&PauseManagerTestListener, nullptr);
    manager.RemoveLoadHold();
    manager.AddLoadHold();
    manager.AddLoadHold();
    EXPECT_FALSE(manager.HasPauseRequests());
    manager.RemoveLoadHold();
    EXPECT_EQ(manager.GetLoadHoldCount(), 1u);
    manager.RemoveLoadHold();
    EXPECT_EQ(s_pauseManagerTestCalls,
              (std::vector<std::pair<uint32_t, uint32_t>>{{PauseChangeHoldBegin, PauseGroupLevelLoad},
                                                          {PauseChangeHoldBegin, PauseGroupLevelLoad},
                                                          {PauseChangeHoldEnd, PauseGroupLevelLoad}}));
}

} // namespace
} // namespace qel
