#include "engine/stream/NotificationDisplayManagerBase.h"

#include "engine/input/InputStateSlots.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qel {
namespace {

// Records the answers it is given.
struct NotificationAnswers {
    std::vector<std::pair<int32_t, int32_t>> calls;
    void Answer(int32_t answer, int32_t context) { calls.push_back({answer, context}); }
};
using NotificationAnswerDelegate = Callback<NotificationAnswers, void, int32_t, int32_t>;

std::vector<int32_t> NotificationIds(NotificationDisplayManagerBase& manager,
                                     std::initializer_list<int32_t> ids) {
    std::vector<int32_t> pending;
    for (int32_t id : ids) {
        if (manager.IsPending(id)) {
            pending.push_back(id);
        }
    }
    return pending;
}

TEST(NotificationDisplayManagerBaseTest, PostsQueueInOrderAndAnAnswerCompletesAfterTheCloseDelay) {
    SetInputStateSlot(NotificationDisplayManagerBase::SavedInputWord, 7);
    NotificationDisplayManagerBase manager;
    NotificationAnswers answers;
    NotificationAnswerDelegate delegate(&answers, &NotificationAnswers::Answer);
    const int32_t first = manager.ShowMessage(5, &delegate, 0, "first", 1, -1);
    const int32_t second = manager.ShowQuestion(6, &delegate, 0, "second", 0, -1);
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(GetInputStateSlot(NotificationDisplayManagerBase::SavedInputWord), -1);

    NotificationDisplayManagerBase::Notification* shown = manager.ShowNext();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->id, first);
    EXPECT_EQ(shown->flags, 1u) << "flags 0 become 1";
    EXPECT_EQ(shown->text, "first");
    EXPECT_EQ(manager.GetQueuedCount(), 1u);

    // The answer with close: the record closes (word 17 restored), the delegate waits for the delay.
    manager.OnAnswer(3, 9, true);
    EXPECT_EQ(GetInputStateSlot(NotificationDisplayManagerBase::SavedInputWord), 7);
    EXPECT_TRUE(answers.calls.empty());
    manager.OnAnswer(4, 4, true); // ignored during the delay
    manager.Update(100.0f);
    EXPECT_TRUE(answers.calls.empty());
    EXPECT_TRUE(manager.IsPending(first));
    manager.Update(200.0f);
    EXPECT_EQ(answers.calls, (std::vector<std::pair<int32_t, int32_t>>{{3, 9}}));
    EXPECT_FALSE(manager.IsPending(first));
    EXPECT_EQ(manager.GetCurrent(), nullptr);
    EXPECT_EQ(NotificationIds(manager, {first, second}), std::vector<int32_t>{second});
}

TEST(NotificationDisplayManagerBaseTest, AnAtOnceRecordAnswersOnceAtTheAnswer) {
    NotificationDisplayManagerBase manager;
    NotificationAnswers answers;
    NotificationAnswerDelegate delegate(&answers, &NotificationAnswers::Answer);
    manager.ShowMessage(1, &delegate, NotificationDisplayManagerBase::Flag_AnswerAtOnce, "now", 1, -1);
    manager.ShowNext();
    manager.OnAnswer(0, 1, true);
    manager.Update(10.0f);
    EXPECT_EQ(answers.calls.size(), 1u);
    manager.Update(500.0f);
    EXPECT_EQ(answers.calls.size(), 1u);
    EXPECT_EQ(manager.GetCurrent(), nullptr);
}

TEST(NotificationDisplayManagerBaseTest, DismissalsKeepStayingRecordsAndMatchContexts) {
    NotificationDisplayManagerBase manager;
    const uint32_t stay = NotificationDisplayManagerBase::Flag_Stay;
    const int32_t plain = manager.ShowMessage(1, nullptr, 0, "plain", 0, -1);
    const int32_t staying = manager.ShowMessage(2, nullptr, stay, "stays", 0, -1);
    const int32_t other = manager.ShowMessage(3, nullptr, 0, "other", 0, -1);
    const int32_t shownStaying = manager.ShowMessage(4, nullptr, stay, "shown", 0, -1);

    // Dismiss matches the context (a negative one matches any).
    manager.Dismiss(other, 2);
    EXPECT_TRUE(manager.IsPending(other));
    manager.Dismiss(other, -1);
    EXPECT_FALSE(manager.IsPending(other));

    // The oldest is shown; DismissAll (true) closes it and keeps only the queued staying records.
    manager.ShowNext();
    EXPECT_TRUE(manager.Clear(true));
    EXPECT_EQ(NotificationIds(manager, {plain, staying, shownStaying}),
              (std::vector<int32_t>{staying, shownStaying}));
    // A shown staying record survives DismissAll; closing it with deletion removes it.
    ASSERT_EQ(manager.ShowNext()->id, staying);
    EXPECT_FALSE(manager.DismissAll(true));
    EXPECT_TRUE(manager.IsPending(staying));
    EXPECT_TRUE(manager.CloseCurrent(true, false));
    EXPECT_EQ(NotificationIds(manager, {staying, shownStaying}), std::vector<int32_t>{shownStaying});
}

} // namespace
} // namespace qel
