#include "game/ai/AnimStore.h"

#include "engine/anim/AnimationSystem.h"
#include "engine/files/resolve/AnimLibSection.h"
#include "engine/files/resolve/AnimationSection.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "testing/FatalErrorRecorder.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

TEST(AnimStoreTest, CountsBlocksAndAnswersIdsTheWayTheSectionsExpect) {
    qel::InitResolveSystem("data\\");
    AnimStore store;
    EXPECT_EQ(store.Create(10, 32), 21) << "new: id * 2 + 1";
    EXPECT_EQ(store.Create(10, 32), 20) << "present: id * 2";
    EXPECT_EQ(store.GetCount(10), 2u);
    EXPECT_NE(store.GetBlock(10), nullptr);
    EXPECT_EQ(store.FindId(10), 10);
    EXPECT_TRUE(store.TryAddRef(10));
    EXPECT_FALSE(store.TryAddRef(11));
    EXPECT_EQ(store.FindId(11), -1);
    // Out of range ids change nothing.
    EXPECT_EQ(store.Create(48000, 8), -1);
    EXPECT_EQ(store.Create(-1, 8), -1);
    EXPECT_EQ(store.GetCount(48000), 0u);
    EXPECT_EQ(store.Create(47999, 8), 47999 * 2 + 1);

    qel::AnimRef refs[] = {{10, 1}, {11, 1}, {0, 1}, {47999, 1}};
    store.ResolveAnimRefs(refs, 4);
    EXPECT_EQ(refs[0].index, 10u);
    EXPECT_EQ(refs[1].index, 0xFFFFu);
    EXPECT_EQ(refs[2].index, 0xFFFFu);
    EXPECT_EQ(refs[3].index, 47999u);

    store.Release(10);
    store.Release(10);
    EXPECT_EQ(store.GetCount(10), 1u);
    store.Release(10);
    EXPECT_EQ(store.GetBlock(10), nullptr);
    store.Clear();
    EXPECT_EQ(store.GetCount(47999), 0u);
}

TEST(AnimStoreTest, AnimationAndLibrarySectionsWorkThroughTheInstalledStore) {
    qel::InitResolveSystem("data\\");
    qel::InstallAnimResolveHooks();
    AnimStore& store = InstallAnimStore();
    qel::AnimationSection animations;
    bool existed = true;
    ASSERT_EQ(animations.Create(5, 0, 24, &existed), 5);
    EXPECT_FALSE(existed);
    ASSERT_EQ(animations.Create(5, 0, 24, &existed), 5);
    EXPECT_TRUE(existed);
    EXPECT_GE(animations.GetSize(5), 24u);
    animations.WriteData(5, reinterpret_cast<const uint8_t*>("anim"), 4, 0);
    EXPECT_EQ(memcmp(animations.GetObject(5), "anim", 4), 0);
    EXPECT_EQ(animations.GetRefCount(5), 2u);
    {
        ash::testing::FatalErrorRecorder recorder;
        EXPECT_EQ(animations.Create(48000, 0, 8, &existed), -1);
        EXPECT_EQ(recorder.Dialogs().size(), 1u);
    }

    // A library with two references: animation 5 (present) and 6 (absent).
    qel::AnimLibSection libraries;
    ASSERT_EQ(libraries.Create(30, 0, 24, &existed), 30);
    uint8_t* library = static_cast<uint8_t*>(libraries.GetObject(30));
    const uint32_t count = 2;
    uint8_t* refs = library + 16;
    memcpy(library, &count, 4);
    memcpy(library + 8, &refs, sizeof(refs));
    const qel::AnimRef initial[] = {{5, 0}, {6, 0}};
    memcpy(refs, initial, sizeof(initial));
    libraries.Resolve(30, qel::SectionDescriptor{});
    qel::AnimRef resolved[2];
    memcpy(resolved, refs, sizeof(resolved));
    EXPECT_EQ(resolved[0].index, 5u);
    EXPECT_EQ(resolved[1].index, 0xFFFFu);
    EXPECT_EQ(qel::AnimationSystem::FindAnimLib(30), library);
    libraries.Release(30);
    EXPECT_EQ(qel::AnimationSystem::FindAnimLib(30), nullptr);

    animations.Release(5);
    animations.Release(5);
    EXPECT_EQ(animations.FindId(5), -1);
    EXPECT_EQ(store.GetCount(5), 0u);
    qel::SetAnimStore(nullptr);
    EXPECT_EQ(animations.Create(5, 0, 8, &existed), -1);
}

} // namespace
