#include "platform/os/System.h"

#include <gtest/gtest.h>
#include <thread>

namespace yv::os {
namespace {

TEST(SystemTest, MemoryThreadTimeAndOsAreSensible) {
    MemoryStatus memory{};
    ASSERT_TRUE(QueryMemoryStatus(memory));
    EXPECT_GT(memory.totalPhysical, 0u);
    EXPECT_LE(memory.availablePhysical, memory.totalPhysical);
    EXPECT_LT(memory.availableVirtual, memory.totalVirtual);

    uint32_t otherThread = 0;
    std::thread([&] { otherThread = GetCurrentThreadId(); }).join();
    EXPECT_NE(otherThread, GetCurrentThreadId());

    const LocalTime now = GetLocalTime();
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
    EXPECT_EQ(DescribeOperatingSystem().rfind("Linux", 0), 0u);
}

} // namespace
} // namespace yv::os
