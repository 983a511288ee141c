#include "platform/input/YvInputImpl.h"

#include <gtest/gtest.h>

namespace yv {
namespace {

TEST(YvInputImplTest, UpdateConsumesTheRequestedResets) {
    YvInputImpl input;
    input.RequestStateReset(0x1);
    input.RequestStateReset(0x4);
    EXPECT_EQ(input.GetPendingReset(), 0x5u);
    input.Update(0.016f, true);
    EXPECT_EQ(input.GetPendingReset(), 0u);
    input.RequestStateReset(0x8);
    input.Update(0.016f, false);
    EXPECT_EQ(input.GetPendingReset(), 0u) << "an inactive update applies them too";
}

TEST(YvInputImplTest, ActivatingAnActionSetRecordsItEvenWhenEmpty) {
    YvInputImpl input;
    EXPECT_EQ(input.GetActiveActionSet(), "");
    input.ActivateActionSet("MenuControls");
    EXPECT_EQ(input.GetActiveActionSet(), "MenuControls");
    input.ActivateActionSet("");
    EXPECT_EQ(input.GetActiveActionSet(), "");
    input.ActivateActionSet("GameControls");
    input.ActivateActionSet(nullptr);
    EXPECT_EQ(input.GetActiveActionSet(), "");
}

} // namespace
} // namespace yv
