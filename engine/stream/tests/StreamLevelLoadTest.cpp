#include "engine/stream/StreamLevelLoad.h"

#include "engine/stream/tests/StreamTestSupport.h"

#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

struct StreamLevelLoadGame {
    static int32_t& State() {
        static int32_t state = 5;
        return state;
    }
    static std::vector<int32_t>& Requests() {
        static std::vector<int32_t> requests;
        return requests;
    }
    static void Install() {
        Requests().clear();
        StreamGameHooks hooks;
        hooks.getGameState = [] { return State(); };
        hooks.requestGameState = [](int32_t state) { Requests().push_back(state); };
        SetStreamGameHooks(hooks);
    }
};

// Pauses the listeners were told about (flag, group).
struct StreamLevelLoadPauses {
    std::vector<std::pair<uint32_t, uint32_t>> changes;
    static void Record(void* context, uint32_t flags, uint32_t group) {
        static_cast<StreamLevelLoadPauses*>(context)->changes.push_back({flags, group});
    }
};

TEST(StreamLevelLoadTest, AMissingUnitFileShowsOneReportWhoseAcknowledgementRequestsTheMenu) {
    streamtest::SampleStreamWorld world;
    StreamLevelLoadGame::State() = 5;
    StreamLevelLoadGame::Install();
    StreamLevelLoadPauses pauses;
    GetPauseManager()->AddListener(&StreamLevelLoadPauses::Record, &pauses);
    NotificationDisplayManagerBase* notifications = GetNotificationDisplayManager();

    EXPECT_EQ(StreamLoadLevel("no_such_level"), nullptr);
    EXPECT_TRUE(IsLevelDataMissing());
    const int32_t report = GetMissingDataNotification();
    ASSERT_NE(report, -1);
    EXPECT_TRUE(notifications->IsShowing(report));
    GetPauseManager()->Update();
    EXPECT_EQ(pauses.changes, (std::vector<std::pair<uint32_t, uint32_t>>{{PauseChangePaused, 10}}));
    // Outside the menus the no-wait text, localized from the sample table.
    NotificationDisplayManagerBase::Notification* shown = notifications->ShowNext();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->id, report);
    EXPECT_EQ(shown->kind, NotificationDisplayManagerBase::Kind_Message);
    EXPECT_EQ(shown->text, "The level data could not be found.");
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        EXPECT_EQ(StreamUnit::GetUnit(i)->GetState(), StreamUnit::State_Free) << "nothing was requested";
    }

    // A second missing file while the report shows: no second report (nor pause) and still null.
    EXPECT_EQ(STREAM_LevelLoadAndInit("another_missing_level", 0), nullptr);
    EXPECT_EQ(GetMissingDataNotification(), report);
    EXPECT_EQ(notifications->GetQueuedCount(), 0u);
    ASSERT_TRUE(GetPauseManager()->HasPauseRequests());

    // The player acknowledges: after the close delay the main menu is requested and the flag cleared.
    notifications->OnAnswer(0, shown->context, true);
    EXPECT_TRUE(StreamLevelLoadGame::Requests().empty()) << "only once the close delay has run";
    notifications->Update(300.0f);
    EXPECT_EQ(StreamLevelLoadGame::Requests(), std::vector<int32_t>{2});
    EXPECT_FALSE(IsLevelDataMissing());
    EXPECT_FALSE(notifications->IsShowing(report));

    // In the menus the next report is a new one with the menu text.
    StreamLevelLoadGame::State() = 2;
    EXPECT_EQ(StreamLoadLevel("no_such_level"), nullptr);
    EXPECT_NE(GetMissingDataNotification(), report);
    ASSERT_NE(notifications->ShowNext(), nullptr);
    EXPECT_EQ(notifications->GetCurrent()->text,
              "The level data could not be found. Returning to the main menu.");
    EXPECT_TRUE(IsLevelDataMissing());
    GetPauseManager()->RemoveListener(&StreamLevelLoadPauses::Record, &pauses);
}

TEST(StreamLevelLoadTest, AUnitFileThatCannotBeReadIsReportedAsMissingAndLeavesNothingBehind) {
    streamtest::SampleStreamWorld world([](const std::string& folder) {
        ashdata::ArchiveBuilder patch;
        patch.SetRootName("data");
        patch.SetNumbers(0, 1);
        std::string error;
        ASSERT_TRUE(patch.AddFile("data\\broken_unit.drm", "not a resource file", ~0ull, &error)) << error;
        ASSERT_TRUE(patch.Write(folder + "/PATCH1.000", &error)) << error;
    });
    StreamLevelLoadGame::State() = 3;
    StreamLevelLoadGame::Install();
    EXPECT_EQ(STREAM_LevelLoadAndInit("broken_unit", 0), nullptr) << "the wait ended and the level failed";
    EXPECT_FALSE(world.Recorder().Dialogs().empty()) << "the broken file went to the fatal path";
    world.ExpectDialogs(world.Recorder().Dialogs().size());
    // Reported as a missing level is: the pause, the menus' text, the flag the Loading state reads.
    EXPECT_TRUE(IsLevelDataMissing());
    EXPECT_TRUE(GetPauseManager()->HasPauseRequests());
    NotificationDisplayManagerBase* notifications = GetNotificationDisplayManager();
    ASSERT_NE(notifications->ShowNext(), nullptr);
    EXPECT_EQ(notifications->GetCurrent()->text,
              "The level data could not be found. Returning to the main menu.");
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        EXPECT_EQ(StreamUnit::GetUnit(i)->GetState(), StreamUnit::State_Free) << "no record is left loading";
    }
    EXPECT_EQ(StreamUnit::FindByName("broken_unit"), nullptr);
}

} // namespace
} // namespace qel
