#include "engine/files/MultiFileSystem.h"

#include "engine/files/MSFileSystem.h"
#include "engine/files/tests/FileTestSupport.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

using filetest::CollectingReceiver;

// A native file system over files in memory.
struct MemoryLayer {
    MemoryLayer(const char* path, const char* bytes) {
        source->files[path] = bytes;
        fs.AddSource("mem", "", source);
        fs.SelectDefaultSource("mem");
    }
    filetest::MemorySource* source = new filetest::MemorySource;
    MSFileSystem fs;
};

TEST(MultiFileSystemTest, FirstLayerWithTheFileServesItAndTrackedRequestsAreReleased) {
    MemoryLayer front("both", "front");
    MemoryLayer back("both", "back");
    back.source->files["back-only"] = "back only";
    MultiFileSystem multi;
    InsertLayer(&multi, &back.fs, false, false);
    InsertLayer(&multi, &front.fs, false, true);
    ASSERT_EQ(multi.GetLayerCount(), 2u);
    EXPECT_STREQ(multi.GetLayer(0).name, "Unnamed");

    for (const auto& [path, expected] :
         {std::pair<const char*, const char*>{"both", "front"}, {"back-only", "back only"}}) {
        CollectingReceiver receiver;
        FileRequest* request = multi.RequestRead(&receiver, path, 0);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(multi.GetTrackedCount(), 1u);
        request->Submit(FilePriority_Normal);
        EXPECT_EQ(multi.Wait(request), FileRequestState_Complete);
        request->Release();
        multi.Update();
        EXPECT_EQ(multi.GetTrackedCount(), 0u);
        EXPECT_EQ(receiver.bytes, expected);
    }
    EXPECT_EQ(multi.GetFileSize("back-only"), 9u);
    EXPECT_EQ(multi.GetOwningFileSystem("back-only"), &back.fs);
    EXPECT_EQ(front.fs.GetFreeCount(), MSFileSystem::PoolSize);
    EXPECT_EQ(back.fs.GetFreeCount(), MSFileSystem::PoolSize);

    // A path no layer has goes to the first layer, whose own missing-file rule applies.
    EXPECT_FALSE(multi.FileExists("nowhere"));
    EXPECT_EQ(multi.GetOwningFileSystem("nowhere"), &front.fs);
    ash::testing::FatalErrorRecorder recorder;
    CollectingReceiver receiver;
    FileRequest* request = multi.RequestRead(&receiver, "nowhere", 0);
    ASSERT_NE(request, nullptr);
    request->Submit(FilePriority_Normal);
    EXPECT_EQ(multi.Wait(request), FileRequestState_Cancelled);
    request->Release();
    EXPECT_EQ(recorder.Dialogs().size(), 1u);
}

TEST(MultiFileSystemTest, PromotableLayerThatAnswersMovesToTheFront) {
    MemoryLayer a("a", "a");
    MemoryLayer b("b", "b");
    MemoryLayer c("c", "c");
    MultiFileSystem multi;
    InsertLayer(&multi, &a.fs, false, false);
    InsertLayer(&multi, &b.fs, true, false);
    InsertLayer(&multi, &c.fs, false, false);
    SetLayerName(&multi, &b.fs, "layer %d with a name longer than thirty-one characters", 2);
    EXPECT_STREQ(multi.GetLayer(1).name, "layer 2 with a name longer than");

    EXPECT_EQ(multi.FindLayer("c"), &c.fs); // not promotable: stays
    EXPECT_EQ(multi.GetLayer(2).fs, &c.fs);
    EXPECT_EQ(multi.FindLayer("b"), &b.fs);
    EXPECT_EQ(multi.GetLayer(0).fs, &b.fs);
    EXPECT_EQ(multi.GetLayer(1).fs, &a.fs);

    InsertLayerAt(&multi, &c.fs, 1);
    RemoveLayer(&multi, &c.fs); // the first record holding it
    ASSERT_EQ(multi.GetLayerCount(), 3u);
    EXPECT_EQ(multi.GetLayer(1).fs, &a.fs);
    EXPECT_EQ(multi.GetLayer(2).fs, &c.fs);
}

TEST(MultiFileSystemTest, EmptyMultiFileSystemAnswersAllOnesAndNothing) {
    MultiFileSystem multi;
    uint64_t mask = 0;
    EXPECT_EQ(*multi.GetSpecMask(&mask), ~0ull);
    EXPECT_EQ(multi.FindLayer("x"), nullptr);
    CollectingReceiver receiver;
    EXPECT_EQ(multi.RequestRead(&receiver, "x", 0), nullptr);
    EXPECT_EQ(multi.IsBusy(), 0);
    EXPECT_TRUE(multi.Resume());
}

} // namespace
} // namespace qel
