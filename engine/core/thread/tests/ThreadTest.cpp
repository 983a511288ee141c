#include "engine/core/thread/Thread.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// What a started thread sees of itself.
struct ThreadView {
    uint32_t tid = 0;
    std::string name;
    size_t stackSize = 0;
    int nice = 0;
    cpu_set_t affinity{};
    std::promise<void> seen;
};

uint32_t RecordThreadView(void* parameter) {
    auto* view = static_cast<ThreadView*>(parameter);
    view->tid = static_cast<uint32_t>(gettid());
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    view->name = name;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &view->stackSize);
        pthread_attr_destroy(&attributes);
    }
    view->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(view->tid));
    sched_getaffinity(0, sizeof(view->affinity), &view->affinity);
    view->seen.set_value();
    return 0;
}

// Starts a thread that records its view, waits for it (bounded) and closes the handle.
void StartAndRecord(ThreadView& view, int priority, int processor, const char* name, size_t stackSize,
                    uint32_t* threadId = nullptr) {
    uint32_t id = 0;
    qel::ThreadHandle handle =
        qel::StartThread(&id, RecordThreadView, &view, priority, processor, name, stackSize);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(view.seen.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(qel::WaitForThread(handle, 10000));
    qel::CloseThreadHandle(handle);
    if (threadId != nullptr) {
        *threadId = id;
    }
}

TEST(ThreadTest, StartsWithNameStackSizeAndReportsItsId) {
    ThreadView view;
    uint32_t id = 0;
    StartAndRecord(view, qel::ThreadPriority_Normal, -1, "qelMulticore Std Pri", 256 * 1024, &id);
    EXPECT_EQ(id, view.tid);
    EXPECT_NE(id, qel::GetCurrentThreadId());
    EXPECT_EQ(view.name, "qelMulticore St"); // Linux keeps 15 characters
    EXPECT_GE(view.stackSize, 256u * 1024);
    EXPECT_LT(view.stackSize, 256u * 1024 + 64 * 1024);

    // A tiny stack is raised to what the system allows; no name leaves the inherited one.
    ThreadView small;
    StartAndRecord(small, qel::ThreadPriority_Normal, -1, nullptr, 1024);
    EXPECT_GE(small.stackSize, static_cast<size_t>(PTHREAD_STACK_MIN));
    char own[32] = {};
    pthread_getname_np(pthread_self(), own, sizeof(own));
    EXPECT_EQ(small.name, own);
}

TEST(ThreadTest, PriorityCodesMapToNiceValues) {
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    ASSERT_EQ(errno, 0);
    struct Case {
        int code;
        int offset;
    };
    // Lowering is always allowed; raising needs a privilege, so only codes that lower or keep are checked.
    for (const Case& c : {Case{3, 0}, Case{7, 0}, Case{-1, 0}, Case{2, 1}, Case{1, 2}, Case{0, 19}}) {
        SCOPED_TRACE(c.code);
        ThreadView view;
        StartAndRecord(view, c.code, -1, nullptr, 0);
        EXPECT_EQ(view.nice, std::min(base + c.offset, 19));
    }
}

TEST(ThreadTest, ProcessorPinsOnlyForZeroToThirtyOne) {
    cpu_set_t own;
    ASSERT_EQ(sched_getaffinity(0, sizeof(own), &own), 0);
    for (int processor : {-1, 32}) {
        SCOPED_TRACE(processor);
        ThreadView view;
        StartAndRecord(view, qel::ThreadPriority_Normal, processor, nullptr, 0);
        EXPECT_TRUE(CPU_EQUAL(&view.affinity, &own));
    }
    if (!CPU_ISSET(0, &own)) {
        GTEST_SKIP() << "processor 0 is not available to this process";
    }
    ThreadView pinned;
    StartAndRecord(pinned, qel::ThreadPriority_Normal, 0, nullptr, 0);
    EXPECT_EQ(CPU_COUNT(&pinned.affinity), 1);
    EXPECT_TRUE(CPU_ISSET(0, &pinned.affinity));
}

TEST(ThreadTest, WaitForThreadTimesOutWhileTheThreadRuns) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto entry = [](void* parameter) -> uint32_t {
        static_cast<std::shared_future<void>*>(parameter)->wait();
        return 0;
    };
    uint32_t id = 0;
    qel::ThreadHandle handle =
        qel::StartThread(&id, entry, &released, qel::ThreadPriority_Normal, -1, "Waiter", 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(qel::WaitForThread(handle, 20));
    // Naming a thread of this process by its id.
    qel::SetThreadName(id, "Renamed thread name");
    char comm[64] = {};
    FILE* file = fopen(("/proc/self/task/" + std::to_string(id) + "/comm").c_str(), "r");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(fgets(comm, sizeof(comm), file), nullptr);
    fclose(file);
    EXPECT_STREQ(comm, "Renamed thread \n");
    release.set_value();
    EXPECT_TRUE(qel::WaitForThread(handle, 10000));
    qel::CloseThreadHandle(handle);
}

class CountingThread : public qel::Thread {
public:
    ~CountingThread() override { StopAndWait(); }
    void Run() override {
        started.set_value();
        while (!IsStopRequested()) {
            std::this_thread::yield();
        }
        sawStop = true;
    }
    std::promise<void> started;
    std::atomic<bool> sawStop{false};
};

class ShortThread : public qel::Thread {
public:
    ~ShortThread() override { StopAndWait(); }
    void Run() override { ran.fetch_add(1); }
    std::atomic<int> ran{0};
};

TEST(ThreadTest, ThreadObjectRunsUntilStopRequested) {
    CountingThread thread;
    ASSERT_TRUE(thread.Start(qel::ThreadPriority_Normal, -1, "Counting", 64 * 1024));
    ASSERT_EQ(thread.started.get_future().wait_for(10s), std::future_status::ready);
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_NE(thread.GetThreadId(), 0u);
    EXPECT_FALSE(thread.Start(qel::ThreadPriority_Normal, -1, "Again", 0)); // already running
    thread.StopAndWait();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetThreadId(), 0u);
    EXPECT_TRUE(thread.sawStop.load()); // the body left its loop on the request

    // A body that ends at once still leaves a consistent object behind, every time.
    for (int round = 0; round < 50; ++round) {
        ShortThread quick;
        ASSERT_TRUE(quick.Start(qel::ThreadPriority_Normal, -1, nullptr, 0));
        quick.StopAndWait();
        EXPECT_FALSE(quick.IsRunning());
        EXPECT_EQ(quick.ran.load(), 1);
    }
}

} // namespace
