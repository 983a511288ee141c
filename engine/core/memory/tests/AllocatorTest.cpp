#include "engine/core/memory/Allocator.h"

#include "engine/core/memory/FixedAllocatorByPolicy.h"
#include "engine/core/memory/HeapAllocator.h"
#include "engine/core/memory/StackAllocator.h"
#include "testing/FatalErrorRecorder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <new>
#include <set>

namespace {

// Allocates during static initialisation, possibly before anything else of the program has run.
struct EarlyAllocation {
    EarlyAllocation() : block(new char[40]) {}
    ~EarlyAllocation() { delete[] block; }
    char* block;
};
EarlyAllocation s_earlyAllocation;

TEST(AllocatorTest, BootstrapMakesTheDefaultHeapOnce) {
    qel::InitAllocators();
    qel::HeapAllocator* heap = qel::GetDefaultHeapAllocator();
    ASSERT_NE(heap, nullptr);
    EXPECT_STREQ(heap->GetName(), "Default Heap Allocator");
    EXPECT_EQ(heap->GetKind(), qel::Allocator::Kind_Heap);
    EXPECT_EQ(heap->GetAlignment(), 16u);
    EXPECT_EQ(heap->GetCapacity(), 3221225472u);
    EXPECT_EQ(qel::GetDefaultAllocator(), heap);
    EXPECT_EQ(heap->GetSettings(), qel::GetAllocGlobals());
    EXPECT_EQ(qel::GetAllocGlobals()->signature, 20616u);
    for (uint32_t index = 0; index < qel::AllocatorHandleCount; ++index) {
        EXPECT_EQ(qel::GetAllocatorHandle(index), heap);
    }

    qel::Allocator* head = qel::Allocator::GetRegistryHead();
    qel::InitAllocators(); // a second run changes nothing
    EXPECT_EQ(qel::GetDefaultHeapAllocator(), heap);
    EXPECT_EQ(qel::Allocator::GetRegistryHead(), head);
}

TEST(AllocatorTest, GlobalEntryPointsUseTheDefaultHeap) {
#if defined(ASH_SANITIZED)
    GTEST_SKIP() << "the sanitizer's own entry points serve operator new in this build";
#else
    qel::HeapAllocator* heap = qel::GetDefaultHeapAllocator();
    EXPECT_TRUE(heap->IsLiveAllocation(s_earlyAllocation.block));

    // Zero-byte requests get distinct blocks of the minimum chunk.
    void* first = ::operator new(0);
    void* second = ::operator new(0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(heap->IsLiveAllocation(first));
    EXPECT_EQ(heap->GetAllocationSize(first), 24u); // a 32-byte chunk
    ::operator delete(first);
    ::operator delete(second, size_t(0));
    EXPECT_FALSE(heap->IsLiveAllocation(first));

    auto* aligned = static_cast<char*>(::operator new(100, std::align_val_t(256)));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
    EXPECT_TRUE(heap->IsLiveAllocation(aligned));
    ::operator delete(aligned, std::align_val_t(256));

    void* general = qel::AllocFromDefaultHeap(64);
    EXPECT_TRUE(heap->IsLiveAllocation(general));
    ::operator delete(general);
#endif
    ::operator delete(nullptr); // does nothing
    ::operator delete[](nullptr);
}

TEST(AllocatorTest, RegistryUnlinksFromHeadAndMiddle) {
    qel::Allocator* before = qel::Allocator::GetRegistryHead();
    auto* oldest = new qel::StackAllocator(16, 1024);
    auto* middle = new qel::StackAllocator(16, 1024);
    auto* newest = new qel::StackAllocator(16, 1024);
    EXPECT_EQ(qel::Allocator::GetRegistryHead(), newest);
    EXPECT_EQ(newest->GetNext(), middle);
    EXPECT_EQ(middle->GetPrevious(), newest);
    EXPECT_EQ(oldest->GetNext(), before);
    EXPECT_EQ(newest->GetPrevious(), nullptr);

    delete middle; // neighbours are linked to each other
    EXPECT_EQ(newest->GetNext(), oldest);
    EXPECT_EQ(oldest->GetPrevious(), newest);

    delete newest; // the one built before the head becomes the head
    EXPECT_EQ(qel::Allocator::GetRegistryHead(), oldest);
    EXPECT_EQ(oldest->GetPrevious(), nullptr);
    delete oldest;
    EXPECT_EQ(qel::Allocator::GetRegistryHead(), before);
}

TEST(AllocatorTest, CreateFixedAllocatorDerivesTheAlignmentFromTheSize) {
    struct Case {
        size_t size;
        size_t alignment;
        size_t poolAlignment;
        size_t stride;
    };
    for (const Case& c : {Case{12, 16, 4, 12}, Case{24, 16, 8, 24}, Case{32, 16, 16, 32}, Case{2, 2, 2, 8},
                          Case{32, 0, 16, 32}, Case{10, 8, 4, 12}}) {
        SCOPED_TRACE(c.size);
        qel::FixedBlockAllocator* pool =
            qel::GetAllocGlobals()->CreateFixedAllocator(c.size, 2, 2, c.alignment);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->GetAlignment(), c.poolAlignment);
        EXPECT_EQ(pool->GetStride(), c.stride);
        EXPECT_STREQ(pool->GetName(), "FixedBlock");
        void* element = pool->Alloc(0, 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(element) % c.poolAlignment, 0u);
        pool->Free(element);
    }
    ash::testing::FatalErrorRecorder recorder;
    EXPECT_EQ(qel::GetAllocGlobals()->CreateFixedAllocator(0, 1, 1, 16), nullptr);
    EXPECT_EQ(recorder.Dialogs().size(), 1u);
}

TEST(AllocatorTest, CheckTagsAnswersTrueWithoutTags) {
    EXPECT_TRUE(qel::GetDefaultHeapAllocator()->CheckTags());
    EXPECT_TRUE(qel::GetDefaultHeapAllocator()->FirstQuery(false));
    EXPECT_TRUE(qel::GetDefaultHeapAllocator()->SecondQuery());
    EXPECT_TRUE(qel::GetDefaultHeapAllocator()->ThirdQuery());
}

} // namespace
