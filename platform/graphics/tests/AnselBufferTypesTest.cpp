#include "platform/graphics/AnselBufferTypes.h"

#include <gtest/gtest.h>

namespace yv {
namespace {

TEST(AnselBufferTypesTest, KindsTwoAndThreeSwapAndUnknownKindsAreAddedAsZero) {
    ASSERT_EQ(AnselBufferTypes.size(), 4u);
    EXPECT_EQ(LookupAnselBufferType(0), 0u);
    EXPECT_EQ(LookupAnselBufferType(1), 1u);
    EXPECT_EQ(LookupAnselBufferType(2), 3u);
    EXPECT_EQ(LookupAnselBufferType(3), 2u);
    EXPECT_EQ(AnselBufferTypes.size(), 4u);

    EXPECT_EQ(LookupAnselBufferType(7), 0u);
    EXPECT_EQ(AnselBufferTypes.size(), 5u);
    EXPECT_EQ(AnselBufferTypes.at(7), 0u);
}

} // namespace
} // namespace yv
