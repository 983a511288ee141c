#include "engine/files/ThreadedFileSystem.h"

#include "engine/files/FileSystemLayer.h"
#include "engine/files/MSFileSystem.h"
#include "engine/files/MSThreadedFileSystem.h"
#include "engine/files/tests/FileTestSupport.h"
#include "testing/FatalErrorRecorder.h"
#include "testing/TempDir.h"

#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace qel {
namespace {

using filetest::CollectingReceiver;
using filetest::PatternBytes;

// A file system below the threaded one whose requests the test drives: files it knows are delivered
// whole (in pieces of at most `piece` bytes) and completed on its Update, which runs on the request
// thread; other requests get their data only through Push and Finish, called by the test under the
// threaded file system's lock.
class ScriptedFileSystem : public FileSystemLayer {
public:
    struct Request : FileRequest {
        void AddRef() override { ++refs; }
        void Release() override { --refs; }
        void SetSize(uint32_t) override {}
        void SetChunkSize(uint32_t) override {}
        void MarkBackground() override {}
        bool IsBackground() override { return false; }
        uint32_t GetState() override { return state; }
        void Submit(uint32_t) override {
            state = FileRequestState_Queued;
            owner->Wake();
        }
        void Cancel() override {
            cancelRequested = true;
            owner->Wake();
        }

        ScriptedFileSystem* owner = nullptr;
        FileReceiver* receiver = nullptr;
        std::string path;
        uint32_t state = FileRequestState_Idle;
        uint32_t delivered = 0;
        bool cancelRequested = false;
        bool sized = false;
        int refs = 2;
    };

    explicit ScriptedFileSystem(FileSystem* unused) : FileSystemLayer(unused) {}
    ~ScriptedFileSystem() override {
        if (m_wake != nullptr) {
            m_wake->Destroy();
        }
    }

    FileRequest* RequestRead(FileReceiver* receiver, FilePath path, uint32_t) override {
        std::lock_guard lock(m_mutex);
        auto request = std::make_unique<Request>();
        request->owner = this;
        request->receiver = receiver;
        request->path = path;
        m_requests.push_back(std::move(request));
        return m_requests.back().get();
    }
    void SetEventManager(FileEventManager* manager) override { m_wake = manager->CreateEvent(); }
    int IsBusy() override {
        std::lock_guard lock(m_mutex);
        for (auto& r : m_requests) {
            if (r->state == FileRequestState_Queued || r->state == FileRequestState_Reading) {
                return 1;
            }
        }
        return 0;
    }
    // Request thread, under the threaded file system's lock.
    void Update() override {
        std::vector<Request*> requests;
        {
            std::lock_guard lock(m_mutex);
            for (auto& r : m_requests) {
                requests.push_back(r.get());
            }
        }
        for (Request* r : requests) {
            if (r->state != FileRequestState_Queued && r->state != FileRequestState_Reading) {
                continue;
            }
            if (r->cancelRequested) {
                r->state = FileRequestState_Cancelled;
                r->receiver->OnCancelled(r);
                continue;
            }
            auto found = files.find(r->path);
            if (found == files.end()) {
                continue;
            }
            const std::string& content = found->second;
            if (!r->sized) {
                r->sized = true;
                r->state = FileRequestState_Reading;
                r->receiver->OnSize(r, uint32_t(content.size()));
            }
            while (r->delivered < content.size()) {
                uint32_t length = std::min<uint32_t>(piece, uint32_t(content.size()) - r->delivered);
                uint8_t keep = 0;
                uint32_t taken = r->receiver->ReceiveData(
                    r, reinterpret_cast<const uint8_t*>(content.data()) + r->delivered, length, r->delivered,
                    &keep);
                r->delivered += taken;
                if (taken < length) {
                    break;
                }
            }
            if (r->delivered >= content.size()) {
                r->state = FileRequestState_Complete;
                r->receiver->OnComplete(r);
            }
        }
    }
    void Wake() {
        if (m_wake != nullptr) {
            m_wake->Signal();
        }
    }

    // Test thread, under the threaded file system's lock.
    uint32_t Push(FileRequest* inner, const std::string& bytes, uint32_t offset) {
        uint8_t keep = 0;
        return static_cast<Request*>(inner)->receiver->ReceiveData(
            inner, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), offset, &keep);
    }
    void Finish(FileRequest* inner) {
        static_cast<Request*>(inner)->state = FileRequestState_Complete;
        static_cast<Request*>(inner)->receiver->OnComplete(inner);
    }

    std::map<std::string, std::string> files;
    uint32_t piece = 65536;

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Request>> m_requests;
    FileEvent* m_wake = nullptr;
};

struct ScriptedStack {
    MSFileSystem unused;
    ScriptedFileSystem scripted{&unused};
    MSThreadedFileSystem threaded{&scripted};
};

FileRequest* InnerOf(FileRequest* request) {
    return static_cast<ThreadedFileSystem::Request*>(request)->inner;
}

TEST(ThreadedFileSystemTest, LowRequestsWaitTheirTurnWhileUrgentOnesAreServedInTheSameUpdate) {
    ScriptedStack stack;
    CollectingReceiver a, b, c;
    FileRequest* ra = stack.threaded.RequestRead(&a, "a", 0);
    FileRequest* rb = stack.threaded.RequestRead(&b, "b", 0);
    FileRequest* rc = stack.threaded.RequestRead(&c, "c", 0);
    ra->Submit(FilePriority_Low);
    rb->Submit(FilePriority_Low);
    rc->Submit(FilePriority_Urgent);
    stack.threaded.Lock();
    stack.scripted.Push(InnerOf(ra), "aaaa", 0);
    stack.scripted.Push(InnerOf(rb), "bbbb", 0);
    stack.scripted.Push(InnerOf(rc), "cccc", 0);
    stack.scripted.Finish(InnerOf(rb));
    stack.scripted.Finish(InnerOf(rc));
    stack.threaded.Unlock();

    stack.threaded.Update();
    EXPECT_EQ(a.bytes, "aaaa");
    EXPECT_EQ(a.completed, 0);
    EXPECT_TRUE(b.pieces.empty()); // held back behind the unfinished request before it
    EXPECT_EQ(c.bytes, "cccc");
    EXPECT_EQ(c.completed, 1);
    EXPECT_EQ(rc->GetState(), FileRequestState_Complete);
    EXPECT_EQ(ra->GetState(), FileRequestState_Reading);

    stack.threaded.Lock();
    stack.scripted.Finish(InnerOf(ra));
    stack.threaded.Unlock();
    stack.threaded.Update();
    EXPECT_EQ(a.completed, 1);
    EXPECT_EQ(b.bytes, "bbbb");
    EXPECT_EQ(b.completed, 1);
    EXPECT_EQ(b.sizeCalls, 1);
    for (FileRequest* r : {ra, rb, rc}) {
        r->Release();
    }
    EXPECT_EQ(stack.threaded.GetFreeCount(), ThreadedFileSystem::PoolSize);
}

TEST(ThreadedFileSystemTest, PartlyConsumedDataComesAgainAndSkipsCarryIntoTheNextPiece) {
    ScriptedStack stack;
    CollectingReceiver partial;
    partial.consumeAtMost = 3;
    FileRequest* rp = stack.threaded.RequestRead(&partial, "p", 0);
    rp->Submit(FilePriority_Normal);
    stack.threaded.Lock();
    stack.scripted.Push(InnerOf(rp), "0123456789", 0);
    stack.scripted.Finish(InnerOf(rp));
    stack.threaded.Unlock();
    for (int i = 0; i < 4; ++i) {
        stack.threaded.Update();
    }
    ASSERT_EQ(partial.pieces.size(), 4u);
    EXPECT_EQ(partial.pieces[1].offset, 3u);
    EXPECT_EQ(partial.pieces[1].length, 7u);
    EXPECT_EQ(partial.bytes, "0123456789");
    EXPECT_EQ(partial.completed, 1);

    CollectingReceiver skipping;
    skipping.skipAfterFirst = 5; // takes the first piece and 5 bytes more
    FileRequest* rs = stack.threaded.RequestRead(&skipping, "s", 0);
    rs->Submit(FilePriority_Normal);
    stack.threaded.Lock();
    stack.scripted.Push(InnerOf(rs), "abcd", 0);
    stack.threaded.Unlock();
    stack.threaded.Update();
    stack.threaded.Lock();
    EXPECT_EQ(stack.scripted.Push(InnerOf(rs), "efghijklmn", 4), 10u);
    stack.scripted.Finish(InnerOf(rs));
    stack.threaded.Unlock();
    stack.threaded.Update();
    ASSERT_EQ(skipping.pieces.size(), 2u);
    EXPECT_EQ(skipping.pieces[1].offset, 9u);
    EXPECT_EQ(skipping.bytes.substr(9), "jklmn");
    EXPECT_EQ(skipping.completed, 1);
    rp->Release();
    rs->Release();
}

TEST(ThreadedFileSystemTest, FullStagingTakesWhatFitsAndTheRestAfterTheNextUpdate) {
    ScriptedStack stack;
    std::string big = PatternBytes(ThreadedFileSystem::StagingSize + 1000, 30);
    CollectingReceiver receiver;
    FileRequest* request = stack.threaded.RequestRead(&receiver, "big", 0);
    request->Submit(FilePriority_Low);
    stack.threaded.Lock();
    uint32_t taken = stack.scripted.Push(InnerOf(request), big, 0);
    stack.threaded.Unlock();
    EXPECT_EQ(taken, ThreadedFileSystem::StagingSize);
    stack.threaded.Update(); // delivers and empties the staging buffer
    stack.threaded.Lock();
    EXPECT_EQ(stack.threaded.GetStagingUsed(), 0u);
    EXPECT_EQ(stack.scripted.Push(InnerOf(request), big.substr(taken), taken), 1000u);
    stack.scripted.Finish(InnerOf(request));
    stack.threaded.Unlock();
    stack.threaded.Update();
    EXPECT_EQ(receiver.completed, 1);
    EXPECT_TRUE(receiver.bytes == big);
    request->Release();
}

TEST(ThreadedFileSystemTest, CancelledRequestDropsItsDataAndEndsCancelled) {
    ScriptedStack stack;
    CollectingReceiver receiver;
    FileRequest* request = stack.threaded.RequestRead(&receiver, "x", 0);
    request->Submit(FilePriority_Normal);
    stack.threaded.Lock();
    stack.scripted.Push(InnerOf(request), "data", 0);
    stack.threaded.Unlock();
    request->Cancel();
    EXPECT_EQ(stack.threaded.Wait(request), FileRequestState_Cancelled);
    EXPECT_TRUE(receiver.pieces.empty());
    EXPECT_EQ(receiver.cancelled, 1);
    EXPECT_EQ(receiver.completed, 0);
    request->Release();
}

TEST(ThreadedFileSystemTest, NestedWaitGetsUrgentDataThroughTheInterruptBuffer) {
    ScriptedStack stack;
    std::string outer = PatternBytes(1000, 20);
    std::string urgent = PatternBytes(100000, 21); // three interrupt-buffer rounds
    stack.scripted.files["outer"] = outer;
    stack.scripted.files["urgent"] = urgent;
    CollectingReceiver urgentReceiver;
    FileRequest* urgentRequest = nullptr;
    uint32_t waitedState = 0;
    CollectingReceiver outerReceiver;
    outerReceiver.onData = [&](FileRequest*) {
        if (urgentRequest == nullptr) {
            urgentRequest = stack.threaded.RequestRead(&urgentReceiver, "urgent", 0);
            urgentRequest->Submit(FilePriority_Urgent);
            waitedState = stack.threaded.Wait(urgentRequest);
        }
    };
    FileRequest* outerRequest = stack.threaded.RequestRead(&outerReceiver, "outer", 0);
    outerRequest->Submit(FilePriority_Low);
    EXPECT_EQ(stack.threaded.Wait(outerRequest), FileRequestState_Complete);
    EXPECT_EQ(waitedState, FileRequestState_Complete);
    EXPECT_EQ(urgentReceiver.bytes, urgent);
    EXPECT_GE(urgentReceiver.pieces.size(), 4u);
    EXPECT_EQ(urgentReceiver.completed, 1);
    EXPECT_EQ(outerReceiver.bytes, outer);
    for (std::thread::id id : urgentReceiver.threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    outerRequest->Release();
    urgentRequest->Release();
}

// Staging filled by a request whose receiver then waits for an urgent one: the data of a second urgent
// request no longer fits, and the waited one is not finished, so the wait could never end if nothing
// were said. The fatal path reports it; the bytes that did not fit still arrive later.
TEST(ThreadedFileSystemTest, UrgentDataThatDoesNotFitDuringANestedWaitIsAFatalError) {
    ash::testing::FatalErrorRecorder recorder;
    ScriptedStack stack;
    std::string waitedBytes = PatternBytes(10, 42);
    std::string urgentBytes = PatternBytes(100, 41);
    // Files are served in the order their requests were made: "u" is offered before "w" completes.
    stack.scripted.files["u"] = urgentBytes;
    stack.scripted.files["w"] = waitedBytes;
    CollectingReceiver urgentReceiver, waitedReceiver, outerReceiver;
    FileRequest* urgentRequest = nullptr;
    FileRequest* waitedRequest = nullptr;
    uint32_t waitedState = 0;
    outerReceiver.onData = [&](FileRequest*) {
        if (waitedRequest == nullptr) {
            urgentRequest = stack.threaded.RequestRead(&urgentReceiver, "u", 0);
            urgentRequest->Submit(FilePriority_Urgent);
            waitedRequest = stack.threaded.RequestRead(&waitedReceiver, "w", 0);
            waitedRequest->Submit(FilePriority_Urgent);
            waitedState = stack.threaded.Wait(waitedRequest);
        }
    };
    FileRequest* outerRequest = stack.threaded.RequestRead(&outerReceiver, "o", 0);
    outerRequest->Submit(FilePriority_Low);
    const uint32_t freeLeft = 10;
    std::string outerBytes = PatternBytes(ThreadedFileSystem::StagingSize - freeLeft, 40);
    stack.threaded.Lock();
    EXPECT_EQ(stack.scripted.Push(InnerOf(outerRequest), outerBytes, 0), outerBytes.size());
    stack.threaded.Unlock();

    stack.threaded.Update(); // the outer receiver waits inside this delivery
    ASSERT_NE(waitedRequest, nullptr);
    EXPECT_EQ(waitedState, FileRequestState_Complete);
    EXPECT_EQ(waitedReceiver.bytes, waitedBytes);
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_EQ(recorder.Dialogs()[0].message,
              "unable to complete request before reentrant (interrupt) request. the game would hang!");
    EXPECT_EQ(recorder.Dialogs()[0].code, 128);
    EXPECT_GT(recorder.PumpCount(), 0); // the nested wait gave the shell its turn too
    // What fitted was delivered during the nested wait; the rest comes once staging is compacted.
    ASSERT_FALSE(urgentReceiver.pieces.empty());
    EXPECT_EQ(urgentReceiver.pieces[0].length, freeLeft);
    EXPECT_EQ(stack.threaded.Wait(urgentRequest), FileRequestState_Complete);
    EXPECT_EQ(urgentReceiver.bytes, urgentBytes);

    stack.threaded.Lock();
    stack.scripted.Finish(InnerOf(outerRequest));
    stack.threaded.Unlock();
    EXPECT_EQ(stack.threaded.Wait(outerRequest), FileRequestState_Complete);
    EXPECT_TRUE(outerReceiver.bytes == outerBytes);
    EXPECT_EQ(recorder.Dialogs().size(), 1u);
    for (FileRequest* r : {outerRequest, urgentRequest, waitedRequest}) {
        r->Release();
    }
    EXPECT_EQ(stack.threaded.GetFreeCount(), ThreadedFileSystem::PoolSize);
}

// Inside a delivery only urgent requests are served, so a nested wait for any other would never end: it is
// refused at once and answers the request's state, and the request still completes afterwards.
TEST(ThreadedFileSystemTest, NestedWaitForARequestThatIsNotUrgentIsRefusedInsteadOfHanging) {
    ash::testing::FatalErrorRecorder recorder;
    ScriptedStack stack;
    stack.scripted.files["o"] = "outer";
    stack.scripted.files["w"] = "waited";
    CollectingReceiver outerReceiver, waitedReceiver;
    FileRequest* waitedRequest = nullptr;
    uint32_t waitedState = FileRequestState_Complete;
    outerReceiver.onData = [&](FileRequest*) {
        if (waitedRequest == nullptr) {
            waitedRequest = stack.threaded.RequestRead(&waitedReceiver, "w", 0);
            waitedRequest->Submit(FilePriority_Normal);
            waitedState = stack.threaded.Wait(waitedRequest);
        }
    };
    FileRequest* outerRequest = stack.threaded.RequestRead(&outerReceiver, "o", 0);
    outerRequest->Submit(FilePriority_Low);
    EXPECT_EQ(stack.threaded.Wait(outerRequest), FileRequestState_Complete);
    ASSERT_NE(waitedRequest, nullptr);
    EXPECT_NE(waitedState, uint32_t(FileRequestState_Complete));
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_EQ(
        recorder.Dialogs()[0].message.rfind("File request of priority 2 waited for inside a delivery", 0), 0u)
        << recorder.Dialogs()[0].message;
    EXPECT_EQ(stack.threaded.Wait(waitedRequest), FileRequestState_Complete);
    EXPECT_EQ(waitedReceiver.bytes, "waited");
    outerRequest->Release();
    waitedRequest->Release();
    EXPECT_EQ(stack.threaded.GetFreeCount(), ThreadedFileSystem::PoolSize);
}

// A shell that hands the scripted data over on a chosen pass of a wait loop, so the loop can only end
// if it calls the shell on every pass.
class FeedingShell : public ash::testing::FatalErrorRecorder {
public:
    void PumpWhileWaiting() override {
        FatalErrorRecorder::PumpWhileWaiting();
        threads.push_back(std::this_thread::get_id());
        if (PumpCount() == feedOnPass && feed) {
            feed();
        }
    }
    int feedOnPass = 0;
    std::function<void()> feed;
    std::vector<std::thread::id> threads;
};

TEST(ThreadedFileSystemTest, WaitLoopsGiveTheGameShellItsTurnOnEveryPass) {
    struct Case {
        const char* name;
        bool waitIdle;
        int feedOnPass;
    };
    for (const Case& c : {Case{"Wait", false, 3}, Case{"WaitIdle", true, 2}}) {
        SCOPED_TRACE(c.name);
        FeedingShell shell;
        ScriptedStack stack;
        CollectingReceiver receiver;
        FileRequest* request = stack.threaded.RequestRead(&receiver, "late", 0);
        request->Submit(FilePriority_Normal);
        shell.feedOnPass = c.feedOnPass;
        shell.feed = [&] {
            stack.threaded.Lock();
            stack.scripted.Push(InnerOf(request), "late data", 0);
            stack.scripted.Finish(InnerOf(request));
            stack.threaded.Unlock();
        };
        if (c.waitIdle) {
            stack.threaded.WaitIdle();
        } else {
            EXPECT_EQ(stack.threaded.Wait(request), FileRequestState_Complete);
        }
        // Fed before that pass's update, which then delivered everything and ended the loop.
        EXPECT_EQ(shell.PumpCount(), c.feedOnPass);
        EXPECT_EQ(receiver.bytes, "late data");
        EXPECT_EQ(receiver.completed, 1);
        for (std::thread::id id : shell.threads) {
            EXPECT_EQ(id, std::this_thread::get_id());
        }
        request->Release();
    }
}

TEST(ThreadedFileSystemTest, ManyOutstandingDiskRequestsDeliverOnTheMainThreadOnly) {
    ash::testing::TempDir dir;
    const int count = 300;
    std::vector<std::string> contents;
    for (int i = 0; i < count; ++i) {
        contents.push_back(PatternBytes(size_t(1 + (i * 7919) % 300000), uint32_t(i)));
        ASSERT_TRUE(ash::testing::WriteFile(dir / ("f" + std::to_string(i)), contents.back()));
    }
    ASSERT_TRUE(ash::testing::WriteFile(dir / "empty", ""));
    MSFileSystem native;
    native.AddSource("local", dir.Path().c_str());
    native.SelectDefaultSource("local");
    {
        MSThreadedFileSystem threaded(&native);
        std::vector<CollectingReceiver> receivers(count);
        std::vector<FileRequest*> requests;
        for (int i = 0; i < count; ++i) {
            requests.push_back(threaded.RequestRead(&receivers[i], ("f" + std::to_string(i)).c_str(), 0));
            requests.back()->Submit(uint32_t(i % 4));
        }
        CollectingReceiver emptyReceiver;
        FileRequest* emptyRequest = threaded.RequestRead(&emptyReceiver, "empty", 0);
        emptyRequest->Submit(FilePriority_Normal);
        threaded.WaitIdle();
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(receivers[i].bytes, contents[i]) << i;
            EXPECT_EQ(receivers[i].completed, 1) << i;
            EXPECT_EQ(receivers[i].announced, contents[i].size()) << i;
            for (std::thread::id id : receivers[i].threads) {
                ASSERT_EQ(id, std::this_thread::get_id());
            }
            requests[i]->Release();
        }
        // An empty file completes without its size ever being announced.
        EXPECT_EQ(emptyReceiver.completed, 1);
        EXPECT_EQ(emptyReceiver.sizeCalls, 0);
        emptyRequest->Release();
        EXPECT_EQ(threaded.GetFreeCount(), ThreadedFileSystem::PoolSize);
        EXPECT_EQ(threaded.IsBusy(), 0);
    }
    EXPECT_EQ(native.GetFreeCount(), MSFileSystem::PoolSize);
}

TEST(ThreadedFileSystemTest, FailedInnerReadEndsCancelledNotComplete) {
    ash::testing::FatalErrorRecorder recorder;
    ash::testing::TempDir dir;
    MSFileSystem native;
    native.AddSource("local", dir.Path().c_str());
    native.SelectDefaultSource("local");
    MSThreadedFileSystem threaded(&native);
    EXPECT_EQ(ThreadedFileSystem::GetActive(), &threaded);
    CollectingReceiver receiver;
    FileRequest* request = threaded.RequestRead(&receiver, "missing", 0);
    request->Submit(FilePriority_Normal);
    EXPECT_EQ(threaded.Wait(request), FileRequestState_Cancelled);
    EXPECT_EQ(receiver.cancelled, 1);
    EXPECT_EQ(receiver.completed, 0);
    request->Release();
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_EQ(recorder.Dialogs()[0].message, "Can't open file " + dir.Path() + "\\missing\n");
}

} // namespace
} // namespace qel
