#include "engine/core/job/JobDesc.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(JobDescTest, ParamsFillTheFirstHalfFromTheBackAndInputsFromTheFront) {
    qel::JobDesc descriptor;
    int target = 0;
    descriptor.AddParam(0x1111);
    descriptor.AddParam(0x2222);
    descriptor.AddInput(&target, 12);
    const uint64_t* slots = descriptor.GetParamSlots();
    EXPECT_EQ(slots[25], 0x1111u);
    EXPECT_EQ(slots[24], 0x2222u);
    EXPECT_EQ(descriptor.data[0].pointer, &target);
    EXPECT_EQ(descriptor.data[0].size, 12u);
    EXPECT_EQ(descriptor.GetParam(0), 0x1111u);
    EXPECT_EQ(descriptor.GetParam(1), 0x2222u);
    EXPECT_EQ(descriptor.paramCount, 2);
    EXPECT_EQ(descriptor.inputCount, 1);
}

TEST(JobDescTest, FreshDescriptorIsZeroWithAllWorkersAndMaskZeroMeansAll) {
    qel::JobDesc descriptor;
    EXPECT_EQ(descriptor.workerMask, 0xFFFFFFFFu);
    EXPECT_EQ(descriptor.function, nullptr);
    EXPECT_EQ(descriptor.scratchSize, 0u);
    descriptor.SetWorkerMask(0x5);
    EXPECT_EQ(descriptor.workerMask, 0x5u);
    descriptor.SetWorkerMask(0);
    EXPECT_EQ(descriptor.workerMask, 0xFFFFFFFFu);
}

TEST(JobDescTest, CopyUsedCopiesHeaderInputsAndParamsOnly) {
    qel::JobDesc source;
    int a = 0, b = 0;
    source.AddInput(&a, 1);
    source.AddInput(&b, 2);
    source.AddBuffer(&a, 3);
    source.AddParam(7);
    source.AddParam(8);
    source.AddParam(9);
    source.userValue = 0x4000;

    qel::JobDesc destination;
    std::memset(static_cast<void*>(destination.data), 0xAB, sizeof(destination.data));
    qel::JobDesc::CopyUsed(&destination, &source);

    EXPECT_EQ(destination.inputCount, 2);
    EXPECT_EQ(destination.paramCount, 3);
    EXPECT_EQ(destination.bufferCount, 1);
    EXPECT_EQ(destination.buffers[0].pointer, &a);
    EXPECT_EQ(destination.userValue, 0x4000u);
    EXPECT_EQ(destination.data[1].pointer, &b);
    EXPECT_EQ(destination.GetParam(2), 9u);
    // Slots between the used inputs (16-byte slots 0, 1) and the used params (8-byte slots 23 to 25)
    // keep what the destination held.
    const uint64_t* slots = destination.GetParamSlots();
    for (int i = 4; i < 23; ++i) {
        EXPECT_EQ(slots[i], 0xABABABABABABABABull) << "slot " << i;
    }
    EXPECT_EQ(slots[30], 0xABABABABABABABABull);
}

void JobDescTestMarkRan(qel::JobDesc* descriptor) {
    *reinterpret_cast<int*>(uintptr_t(descriptor->GetParam(0))) += 1;
}

TEST(JobDescTest, RunInlineCallsTheFunctionOnTheCallingThread) {
    int ran = 0;
    qel::JobDesc descriptor;
    descriptor.function = JobDescTestMarkRan;
    descriptor.AddParam(reinterpret_cast<uintptr_t>(&ran));
    descriptor.RunInline();
    EXPECT_EQ(ran, 1);
}

} // namespace
