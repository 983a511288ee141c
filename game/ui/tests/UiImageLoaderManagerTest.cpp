#include "game/ui/UiImageLoaderManager.h"

#include "engine/files/resolve/tests/ResolveWorld.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qel::resolvetest::ResolveWorld;

// A requester that records what it is told.
class RecordingImageRequester : public UiImageLoaderManager::Requester {
public:
    void Invoke(unsigned int requestId, unsigned int textureId, unsigned int imageId) override {
        calls.push_back({requestId, textureId, imageId});
    }
    struct Call {
        unsigned int requestId;
        unsigned int textureId;
        unsigned int imageId;
    };
    std::vector<Call> calls;
};

class UiImageLoaderManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ashdata::DrmBuilder file;
        file.SetPadding(40);
        m_world.Add("Design\\Image Resources\\campfire", file);
    }
    void TearDown() override { UiImageLoaderManager::Get().Reset(); }

    ResolveWorld m_world;
};

// Requests of one image share one load and id; the requesters hear of it once at the load, a later one
// at the next frame; the last release unloads the file; "null" is no image.
TEST_F(UiImageLoaderManagerTest, RequestsShareOneLoadAndTheLastReleaseUnloads) {
    UiImageLoaderManager& images = UiImageLoaderManager::Get();
    const ImageResource campfire{-1, "campfire"};
    const ImageResource none{5, "null"};
    EXPECT_EQ(images.RequestImage(&none, nullptr, "test"), -1);

    RecordingImageRequester first;
    RecordingImageRequester late;
    int32_t a = images.RequestImage(&campfire, &first, "test");
    int32_t b = images.RequestImage(&campfire, &first, "test");
    ASSERT_GT(a, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(images.GetRefCount(a), 2);
    m_world.Pump();
    ASSERT_EQ(first.calls.size(), 1u) << "a requester hears once, whatever its count";
    EXPECT_EQ(first.calls[0].requestId, static_cast<unsigned int>(a));
    EXPECT_EQ(first.calls[0].textureId, 0xFFFFFFFFu) << "no data record: texture -1";

    int32_t c = images.RequestImage(&campfire, &late, "test");
    EXPECT_EQ(c, a);
    EXPECT_TRUE(late.calls.empty());
    images.NotifyCompleted();
    EXPECT_EQ(late.calls.size(), 1u);
    images.NotifyCompleted();
    EXPECT_EQ(late.calls.size(), 1u);
    EXPECT_EQ(first.calls.size(), 1u);

    images.ReleaseImage(&a, &first);
    images.ReleaseImage(&b, &first);
    EXPECT_EQ(a, -1);
    EXPECT_EQ(images.GetRequestCount(), 1u);
    EXPECT_EQ(qel::GetResolveEntryCount(), 1u);
    images.ReleaseImage(&c, &late);
    EXPECT_EQ(images.GetRequestCount(), 0u);
    EXPECT_EQ(qel::GetResolveEntryCount(), 0u);
    int32_t stale = 77;
    images.ReleaseImage(&stale, nullptr);
    EXPECT_EQ(stale, -1);
}

// A cancelled requester hears nothing, but its hold keeps the image loaded; request ids start at 1.
TEST_F(UiImageLoaderManagerTest, CancelKeepsTheHold) {
    UiImageLoaderManager& images = UiImageLoaderManager::Get();
    const ImageResource campfire{-1, "campfire"};
    RecordingImageRequester requester;
    int32_t id = images.RequestImage(&campfire, &requester, "test");
    images.CancelRequester(&requester);
    m_world.Pump();
    EXPECT_TRUE(requester.calls.empty());
    EXPECT_EQ(images.GetRequestCount(), 1u);
    images.ReleaseImage(&id, &requester);
    EXPECT_EQ(images.GetRequestCount(), 0u);
    EXPECT_EQ(qel::GetResolveEntryCount(), 0u);
}

} // namespace
