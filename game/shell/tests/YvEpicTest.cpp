#include "game/shell/YvEpic.h"

#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/os/MessageBox.h"
#include "testing/ScriptedDialogs.h"

#include <gtest/gtest.h>

namespace {

class EpicGlueTestApp : public yv::YvAppImpl {
public:
    const char* GetProductName() const override { return "Ashgrove"; }
};

TEST(YvEpicTest, AFailedStoreStopsTheStartUpWithAnErrorBoxOtherStatusesGoOn) {
    EpicGlueTestApp app;
    yv::detail::ComponentTable table{};
    table.app = &app;
    yv::detail::g_componentTable = &table;
    ash::testing::ScriptedDialogPresenter presenter;
    presenter.Script({ash::testing::ScriptedDialogPresenter::Command(yv::os::MessageBoxOk)});
    yv::os::SetDialogPresenter(&presenter);

    YvEpic epic;
    EXPECT_TRUE(epic.CheckStartupStatus(yv::EpicStartupStatus::Ok));
    EXPECT_EQ(presenter.Runs(), 0);
    EXPECT_FALSE(epic.CheckStartupStatus(yv::EpicStartupStatus::Failed));
    ASSERT_EQ(presenter.Runs(), 1);
    const yv::os::DialogState* box = presenter.LastState();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Caption(), "Ashgrove");
    const yv::os::DialogState::Control* text = box->FindControl(yv::os::MessageBoxTextId);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "Failed to initialize Epic.");
    const yv::os::DialogState::Control* icon = box->FindControl(yv::os::MessageBoxIconId);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->icon, nullptr); // the error icon

    yv::os::SetDialogPresenter(nullptr);
    yv::detail::g_componentTable = nullptr;
}

} // namespace
