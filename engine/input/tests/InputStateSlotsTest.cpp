#include "engine/input/InputStateSlots.h"

#include <gtest/gtest.h>

namespace {

TEST(InputStateSlotsTest, ResetValuesWordOneHoldsOnlyZeroAndOutOfRangeIsIgnored) {
    qel::ResetInputStateSlots();
    for (uint32_t i = 0; i < qel::InputStateSlotCount; ++i) {
        const bool zero = i == 1 || i == 3 || i == 5 || i == 19 || i == 21;
        EXPECT_EQ(qel::GetInputStateSlots()[i], zero ? 0 : -1) << i;
    }
    EXPECT_EQ(qel::SetInputStateSlot(4, 7), -1);
    EXPECT_EQ(qel::SetInputStateSlot(4, 8), 7);
    EXPECT_EQ(qel::SetInputStateSlot(1, -1), 0);
    EXPECT_EQ(qel::GetInputStateSlot(1), 0);
    EXPECT_EQ(qel::SetInputStateSlot(qel::InputStateSlotCount, 5), 0);
    EXPECT_EQ(qel::GetInputStateSlot(qel::InputStateSlotCount), 0);
    qel::ResetInputStateSlots();
    EXPECT_EQ(qel::GetInputStateSlot(4), -1);
}

} // namespace
