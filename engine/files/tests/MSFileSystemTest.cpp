#include "engine/files/MSFileSystem.h"

#include "engine/files/tests/FileTestSupport.h"
#include "testing/FatalErrorRecorder.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qel {
namespace {

using filetest::CollectingReceiver;
using filetest::MemorySource;
using filetest::PatternBytes;

// A native file system over one in-memory default source.
struct MemoryNative {
    MSFileSystem fs;
    MemorySource* source = new MemorySource;
    MemoryNative() {
        fs.AddSource("mem", "", source);
        fs.SelectDefaultSource("mem");
    }
};

TEST(MSFileSystemTest, ResolvesNamedSourcesAbsoluteAndDefaultPaths) {
    MSFileSystem fs;
    fs.AddSource("local", "/game/data");
    fs.AddSource("native", "/base/");
    fs.AddSource("", "/any");
    ASSERT_TRUE(fs.SelectDefaultSource("NATIVE"));
    struct Case {
        const char* path;
        const char* resolved;
    };
    const Case cases[] = {
        {"\\\\local\\foo", "/game/data\\foo"},
        {"\\\\LOCAL\\dir\\foo", "/game/data\\dir\\foo"}, // source names ignore case
        {"C:\\games\\foo", "C:\\games\\foo"},            // a colon marks an absolute path
        {"/tmp/foo", "/tmp/foo"},
        {"foo", "/base/foo"},
        {"\\\\\\foo", "/any\\foo"}, // the empty name matches every named path
    };
    for (const Case& c : cases) {
        char out[MSFileSystem::PathSize];
        EXPECT_NE(fs.ResolvePath(c.path, out), nullptr) << c.path;
        EXPECT_STREQ(out, c.resolved) << c.path;
    }
    // A path too long for the resolved form resolves to nothing rather than to a cut-off name.
    char out[MSFileSystem::PathSize];
    std::string longPath(300, 'x');
    fs.ResolvePath(longPath.c_str(), out);
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(fs.FileExists(longPath.c_str()));
}

TEST(MSFileSystemTest, ShortNamedPathDoesNotMatchLongerSourceName) {
    MSFileSystem fs;
    fs.AddSource("local", "/l");
    fs.AddSource("native", "/n");
    fs.SelectDefaultSource("native");
    char out[MSFileSystem::PathSize];
    fs.ResolvePath("\\\\loc", out);
    EXPECT_STREQ(out, "/n\\\\\\loc");
}

TEST(MSFileSystemTest, DiskFilesExistSizeAndReadBack) {
    ash::testing::TempDir dir;
    std::string content = PatternBytes(3 * 1024 * 1024 + 123, 1);
    ASSERT_TRUE(ash::testing::WriteFile(dir / "big.bin", content));
    ASSERT_TRUE(ash::testing::WriteFile(dir / "empty.bin", ""));
    mkdir((dir / "folder").c_str(), 0755);

    MSFileSystem fs;
    fs.AddSource("local", dir.Path().c_str());
    fs.SelectDefaultSource("local");
    EXPECT_TRUE(fs.FileExists("big.bin"));
    EXPECT_TRUE(fs.FileExists("\\\\local\\big.bin"));
    EXPECT_EQ(fs.GetFileSize("big.bin"), content.size());
    EXPECT_FALSE(fs.FileExists("empty.bin")); // an empty file counts as missing
    EXPECT_FALSE(fs.FileExists("missing.bin"));
    EXPECT_FALSE(fs.FileExists("folder"));
    EXPECT_NE(fs.GetFileTime("big.bin"), 0u);
    EXPECT_EQ(fs.GetFileTime("missing.bin"), 0u);

    CollectingReceiver receiver;
    FileRequest* request = fs.RequestRead(&receiver, "big.bin", 0);
    ASSERT_NE(request, nullptr);
    request->Submit(FilePriority_Normal);
    EXPECT_EQ(fs.Wait(request), FileRequestState_Complete);
    request->Release();
    EXPECT_EQ(receiver.bytes, content);
    EXPECT_EQ(receiver.sizeCalls, 1);
    EXPECT_EQ(receiver.announced, content.size());
    EXPECT_EQ(receiver.completed, 1);
    EXPECT_EQ(fs.GetFreeCount(), MSFileSystem::PoolSize);
}

TEST(MSFileSystemTest, ReadFromOffsetStartsAtTheSectorAndDeliversFromTheOffset) {
    MemoryNative native;
    std::string content = PatternBytes(10000, 2);
    native.source->files["f"] = content;
    CollectingReceiver receiver;
    FileRequest* request = native.fs.RequestRead(&receiver, "f", 5000);
    request->SetSize(3000);
    request->Submit(FilePriority_Normal);
    native.fs.Wait(request);
    request->Release();
    ASSERT_FALSE(native.source->reads.empty());
    EXPECT_EQ(native.source->reads[0].offset, 4096u);
    EXPECT_EQ(native.source->reads[0].size % MSFileSystem::SectorSize, 0u);
    ASSERT_FALSE(receiver.pieces.empty());
    EXPECT_EQ(receiver.pieces[0].offset, 0u);
    EXPECT_EQ(receiver.bytes, content.substr(5000, 3000));
}

TEST(MSFileSystemTest, SizeZeroFromAnOffsetReadsToTheEndOfTheFile) {
    MemoryNative native;
    std::string content = PatternBytes(10000, 3);
    native.source->files["f"] = content;
    CollectingReceiver receiver;
    FileRequest* request = native.fs.RequestRead(&receiver, "f", 6000);
    request->Submit(FilePriority_Normal);
    EXPECT_EQ(native.fs.Wait(request), FileRequestState_Complete);
    request->Release();
    EXPECT_EQ(receiver.announced, 4000u);
    EXPECT_EQ(receiver.bytes, content.substr(6000));
}

TEST(MSFileSystemTest, ReceiverConsumingLessOrSkippingSeesConsistentOffsets) {
    MemoryNative native;
    std::string content = PatternBytes(600000, 4);
    native.source->files["f"] = content;
    {
        CollectingReceiver receiver;
        receiver.consumeAtMost = 70000;
        FileRequest* request = native.fs.RequestRead(&receiver, "f", 0);
        request->Submit(FilePriority_Normal);
        native.fs.Wait(request);
        request->Release();
        EXPECT_EQ(receiver.bytes, content);
        for (size_t i = 1; i < receiver.pieces.size(); ++i) {
            EXPECT_EQ(receiver.pieces[i].offset, receiver.pieces[i - 1].offset + 70000u);
        }
    }
    // Skips below and above the seek threshold: the bytes after the skipped range arrive at their offsets.
    for (uint32_t skip : {1000u, 300000u}) {
        CollectingReceiver receiver;
        receiver.consumeAtMost = 4096;
        receiver.skipAfterFirst = skip;
        FileRequest* request = native.fs.RequestRead(&receiver, "f", 0);
        request->Submit(FilePriority_Normal);
        EXPECT_EQ(native.fs.Wait(request), FileRequestState_Complete);
        request->Release();
        ASSERT_GE(receiver.pieces.size(), 2u);
        uint32_t next = receiver.pieces[1].offset;
        EXPECT_EQ(next, 4096u + skip) << skip;
        EXPECT_EQ(receiver.bytes.substr(next), content.substr(next)) << skip;
    }
}

TEST(MSFileSystemTest, SameKeyRequestsOnOneFileReadInOffsetOrder) {
    MemoryNative native;
    native.source->files["f"] = PatternBytes(200000, 5);
    native.source->files["g"] = PatternBytes(100, 6);
    qel::File* file = native.fs.OpenFile("f");
    ASSERT_NE(file, nullptr);
    // A request at the front keeps the later ones queued behind it.
    CollectingReceiver front;
    FileRequest* first = native.fs.RequestRead(&front, "g", 0);
    first->Submit(FilePriority_Low);
    std::vector<uint32_t> order;
    CollectingReceiver receivers[3];
    FileRequest* requests[3];
    const uint32_t offsets[3] = {150000, 50000, 100000};
    for (int i = 0; i < 3; ++i) {
        receivers[i].onEnd = [&order, &offsets, i] { order.push_back(offsets[i]); };
        requests[i] = file->RequestRead(&receivers[i], nullptr, offsets[i]);
        requests[i]->SetSize(1000);
        requests[i]->Submit(FilePriority_Low);
    }
    native.fs.WaitIdle();
    EXPECT_EQ(order, (std::vector<uint32_t>{50000, 100000, 150000}));
    for (FileRequest* r : requests) {
        r->Release();
    }
    first->Release();
    delete file;
}

TEST(MSFileSystemTest, UrgentRequestParksTheReadInProgressWhichResumesIntact) {
    MemoryNative native;
    std::string big = PatternBytes(5 * 1024 * 1024, 7);
    std::string small = PatternBytes(5000, 8);
    native.source->files["big"] = big;
    native.source->files["small"] = small;
    std::vector<std::string> order;
    CollectingReceiver urgentReceiver;
    urgentReceiver.onEnd = [&order] { order.push_back("urgent"); };
    FileRequest* urgent = nullptr;
    CollectingReceiver bigReceiver;
    bigReceiver.consumeAtMost = 100000; // keeps bytes buffered while the urgent request runs
    bigReceiver.onEnd = [&order] { order.push_back("big"); };
    bigReceiver.onData = [&](FileRequest*) {
        if (urgent == nullptr) {
            urgent = native.fs.RequestRead(&urgentReceiver, "small", 0);
            urgent->Submit(FilePriority_Urgent);
        }
    };
    FileRequest* bigRequest = native.fs.RequestRead(&bigReceiver, "big", 0);
    bigRequest->Submit(FilePriority_Low);
    native.fs.WaitIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"urgent", "big"}));
    EXPECT_EQ(urgentReceiver.bytes, small);
    EXPECT_EQ(bigReceiver.bytes, big);
    bigRequest->Release();
    urgent->Release();
}

TEST(MSFileSystemTest, HoldModeFilesNewRequestsAsLowOfGenerationZero) {
    for (bool hold : {false, true}) {
        MemoryNative native;
        native.source->files["head"] = PatternBytes(100, 9);
        native.source->files["p"] = PatternBytes(100, 10);
        native.source->files["q"] = PatternBytes(100, 11);
        std::vector<std::string> order;
        CollectingReceiver head, p, q;
        p.onEnd = [&order] { order.push_back("p"); };
        q.onEnd = [&order] { order.push_back("q"); };
        FileRequest* rh = native.fs.RequestRead(&head, "head", 0);
        FileRequest* rp = native.fs.RequestRead(&p, "p", 0);
        FileRequest* rq = native.fs.RequestRead(&q, "q", 0);
        rh->Submit(FilePriority_Low);
        rp->Submit(FilePriority_Normal);
        if (hold) {
            native.fs.PushMode(FileSystemMode_Hold, 0);
            EXPECT_TRUE(native.fs.IsModeActive(FileSystemMode_Hold));
        }
        rq->Submit(FilePriority_High);
        EXPECT_EQ(static_cast<MSFileSystem::Request*>(rq)->key, hold ? 0x60000000u : 0x20000000u);
        native.fs.WaitIdle();
        EXPECT_EQ(order, hold ? (std::vector<std::string>{"p", "q"}) : (std::vector<std::string>{"q", "p"}));
        if (hold) {
            native.fs.PopMode(FileSystemMode_Hold);
            EXPECT_FALSE(native.fs.IsModeActive(FileSystemMode_Hold));
        }
        rh->Release();
        rp->Release();
        rq->Release();
    }
}

TEST(MSFileSystemTest, HighPriorityTakesTheNewestOfAGenerationFirst) {
    MemoryNative native;
    std::vector<std::string> order;
    std::vector<std::unique_ptr<CollectingReceiver>> receivers;
    std::vector<FileRequest*> requests;
    auto submit = [&](const std::string& name, uint32_t priority) {
        native.source->files[name] = "x";
        receivers.push_back(std::make_unique<CollectingReceiver>());
        receivers.back()->onEnd = [&order, name] { order.push_back(name); };
        requests.push_back(native.fs.RequestRead(receivers.back().get(), name.c_str(), 0));
        requests.back()->Submit(priority);
    };
    submit("head", FilePriority_Low); // at the front; the others queue behind it
    submit("a", FilePriority_High);
    submit("b", FilePriority_High);
    native.fs.NextGeneration();
    submit("c", FilePriority_High);
    submit("n", FilePriority_Normal);
    native.fs.WaitIdle();
    EXPECT_EQ(order, (std::vector<std::string>{"head", "b", "a", "c", "n"}));
    for (FileRequest* r : requests) {
        r->Release();
    }
}

TEST(MSFileSystemTest, CancelledRequestsEndWithOnCancelledOnly) {
    MemoryNative native;
    native.source->files["a"] = PatternBytes(3 * 1024 * 1024, 12);
    native.source->files["b"] = PatternBytes(1000, 13);
    CollectingReceiver a, b;
    FileRequest* ra = native.fs.RequestRead(&a, "a", 0);
    FileRequest* rb = native.fs.RequestRead(&b, "b", 0);
    a.onData = [](FileRequest* request) { request->Cancel(); }; // cancelled while reading
    ra->Submit(FilePriority_Low);
    rb->Submit(FilePriority_Low);
    rb->Cancel(); // cancelled while queued
    EXPECT_EQ(native.fs.Wait(rb), FileRequestState_Cancelled);
    native.fs.WaitIdle();
    EXPECT_EQ(a.cancelled, 1);
    EXPECT_EQ(a.completed, 0);
    EXPECT_EQ(a.pieces.size(), 1u);
    EXPECT_EQ(b.cancelled, 1);
    EXPECT_EQ(b.completed, 0);
    EXPECT_TRUE(b.pieces.empty());
    EXPECT_EQ(ra->GetState(), FileRequestState_Cancelled);
    ra->Release();
    rb->Release();
    EXPECT_EQ(native.fs.GetFreeCount(), MSFileSystem::PoolSize);
}

TEST(MSFileSystemTest, UnsubmittedRequestStaysIdleAndReturnsToThePool) {
    MemoryNative native;
    native.source->files["a"] = "abc";
    CollectingReceiver receiver;
    FileRequest* request = native.fs.RequestRead(&receiver, "a", 0);
    EXPECT_EQ(native.fs.GetFreeCount(), MSFileSystem::PoolSize - 1);
    EXPECT_EQ(request->GetState(), FileRequestState_Idle);
    EXPECT_EQ(native.fs.IsBusy(), 0);
    request->Release(); // the caller's reference
    request->Release(); // the file system's own, which it keeps until a submitted request ends
    EXPECT_EQ(native.fs.GetFreeCount(), MSFileSystem::PoolSize);
    EXPECT_EQ(native.source->opens, 0);
}

TEST(MSFileSystemTest, MissingFilesReportTheirFatalErrors) {
    ash::testing::FatalErrorRecorder recorder;
    MemoryNative native;
    EXPECT_EQ(native.fs.OpenFile("nothing"), nullptr);
    CollectingReceiver receiver;
    FileRequest* request = native.fs.RequestRead(&receiver, "gone", 0);
    request->Submit(FilePriority_Normal);
    EXPECT_EQ(native.fs.Wait(request), FileRequestState_Cancelled);
    request->Release();
    EXPECT_EQ(receiver.cancelled, 1);
    auto dialogs = recorder.Dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].message, "Failed to open nothing\n");
    EXPECT_EQ(dialogs[1].message, "Can't open file gone\n");
}

TEST(MSFileSystemTest, FileShorterThanItsSizeEndsCancelledWithADiscError) {
    ash::testing::FatalErrorRecorder recorder;
    MemoryNative native;
    native.source->files["short"] = PatternBytes(100, 14);
    CollectingReceiver receiver;
    FileRequest* request = native.fs.RequestRead(&receiver, "short", 0);
    request->SetSize(5000); // more than the file holds
    request->Submit(FilePriority_Normal);
    EXPECT_EQ(native.fs.Wait(request), FileRequestState_Cancelled);
    request->Release();
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_EQ(recorder.Dialogs()[0].message, "Disc error while reading file short\n");
}

TEST(MSFileSystemTest, SuspendWaitsForTheReadInFlightAndResumeIssuesItAgain) {
    MemoryNative native;
    std::string content = PatternBytes(8000, 15);
    native.source->files["f"] = content;
    native.source->files["opened"] = "x";
    qel::File* file = native.fs.OpenFile("opened");
    CollectingReceiver receiver;
    FileRequest* request = native.fs.RequestRead(&receiver, "f", 0);
    request->Submit(FilePriority_Normal);
    native.source->pendingPolls = 3;
    native.fs.Update(); // opens and starts the first read
    ASSERT_EQ(native.source->reads.size(), 1u);
    int closesBefore = native.source->closes;

    native.fs.PushMode(FileSystemMode_Suspend, 0);
    EXPECT_TRUE(native.fs.IsSuspended());
    EXPECT_EQ(native.source->closes, closesBefore + 2); // the open file's handle and the request's own
    native.fs.Update();
    EXPECT_EQ(native.source->reads.size(), 1u); // nothing is read while suspended
    native.fs.Suspend();                        // nesting
    EXPECT_TRUE(native.fs.Resume());
    EXPECT_TRUE(native.fs.IsSuspended());

    native.source->pendingPolls = 0;
    native.fs.PopMode(FileSystemMode_Suspend);
    EXPECT_FALSE(native.fs.IsSuspended());
    EXPECT_EQ(native.fs.Wait(request), FileRequestState_Complete);
    ASSERT_GE(native.source->reads.size(), 2u);
    EXPECT_EQ(native.source->reads[1].offset, 0u); // the interrupted read again
    EXPECT_EQ(receiver.bytes, content);
    request->Release();
    EXPECT_EQ(file->GetSize(), 1u); // the open file got its handle back
    delete file;
}

TEST(MSFileSystemTest, ResumeFailsWhenAFileCannotBeReopened) {
    MemoryNative native;
    native.source->files["f"] = "abc";
    qel::File* file = native.fs.OpenFile("f");
    native.fs.Suspend();
    native.source->files.erase("f");
    EXPECT_FALSE(native.fs.Resume());
    EXPECT_TRUE(native.fs.IsSuspended());
    native.source->files["f"] = "abc";
    EXPECT_TRUE(native.fs.Resume());
    EXPECT_FALSE(native.fs.IsSuspended());
    delete file;
}

TEST(MSFileSystemTest, GenerationWrapsAndReadNativeTextFileEndsLinesWithCrLf) {
    MSFileSystem fs;
    for (uint32_t i = 0; i < 3; ++i) {
        fs.NextGeneration();
    }
    EXPECT_EQ(fs.GetGeneration(), 3u);

    ash::testing::TempDir dir;
    ASSERT_TRUE(ash::testing::WriteFile(dir / "t.txt", "one\ntwo\n"));
    fs.AddSource("local", dir.Path().c_str());
    fs.SelectDefaultSource("local");
    char* text = fs.ReadNativeTextFile("t.txt");
    EXPECT_STREQ(text, "one\r\ntwo\r\n");
    delete[] text;
    char* none = fs.ReadNativeTextFile("none.txt");
    EXPECT_STREQ(none, "");
    delete[] none;
}

} // namespace
} // namespace qel
