#include "engine/instance/timeline/TimelineStateMachine.h"

#include "engine/core/string/SharedString.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace qel;

using Log = std::vector<std::string>;

struct RecordingListener : TimelineStateMachineListener {
    RecordingListener(Log& log, std::string name) : log(log), name(std::move(name)) {}
    void OnEnterNone() override { log.push_back(name + ":EnterNone"); }
    void OnEnterLoading(TimelineOwner*) override { log.push_back(name + ":EnterLoading"); }
    void OnExitLoading() override { log.push_back(name + ":ExitLoading"); }
    void OnEnterLoaded() override { log.push_back(name + ":EnterLoaded"); }
    void OnExitLoaded() override { log.push_back(name + ":ExitLoaded"); }
    void OnStart() override { log.push_back(name + ":Start"); }
    void OnEnterPaused() override { log.push_back(name + ":EnterPaused"); }
    void OnEnterSkipping() override { log.push_back(name + ":EnterSkipping"); }
    void OnMachineDestroyed() override { log.push_back(name + ":Destroyed"); }
    void OnStop(bool skipped) override {
        log.push_back(name + (skipped ? ":Stop(skipped)" : ":Stop"));
        if (onStop) {
            onStop();
        }
    }
    void OnInputDeclared(uint32_t hash, SharedString* input) override {
        log.push_back(name + ":Input " + input->CStr() + "#" + std::to_string(hash));
    }
    Log& log;
    std::string name;
    std::function<void()> onStop;
};

// Marks the load finished in every Loading update while `loads` is set; records its frame work.
struct RecordingDelegate : TimelineStateMachineDelegate {
    RecordingDelegate(Log& log, std::string name, uint8_t priority)
        : log(log), name(std::move(name)), priority(priority) {}
    uint8_t GetPriority() const override { return priority; }
    void OnTimeChanged(TimelineStatus& status) override {
        log.push_back(name + ":TimeChanged " + std::to_string(status.seekTime));
    }
    void UpdateLoading(TimelineStatus& status) override {
        if (loads) {
            status.flags |= TimelineStatus::Flag_Loaded;
        }
    }
    void UpdatePlaying(TimelineStatus&) override {
        log.push_back(name + ":Playing");
        if (onPlaying) {
            onPlaying();
        }
    }
    Log& log;
    std::string name;
    uint8_t priority;
    bool loads = true;
    std::function<void()> onPlaying;
};

// The driver of every timeline here.
TimelineOwner owner;

// Brings a machine, with the listener and the loading delegate registered, into the given state.
void Drive(TimelineStateMachine& m, RecordingListener& l, RecordingDelegate& d, TimelineStateId state) {
    m.AddListener(&l);
    m.AddDelegate(&d);
    switch (state) {
    case TimelineState_None:
        break;
    case TimelineState_Loading:
        d.loads = false;
        m.Play(&owner);
        break;
    case TimelineState_Loaded:
        m.Load(&owner);
        m.Update();
        break;
    default:
        m.Play(&owner);
        m.Update();
        if (state == TimelineState_Paused) {
            m.Pause();
        } else if (state == TimelineState_Skipping) {
            m.GetStatus().requested = TimelineState_Skipping;
            m.Update();
        }
    }
    ASSERT_EQ(m.GetStateId(), state);
    l.log.clear();
}

struct TimelineStateMachineTest : ::testing::Test {
    void DriveTo(TimelineStateId state) { Drive(machine, listener, loader, state); }

    // Listeners outlive the machine, which tells them when it is torn down.
    Log log;
    RecordingListener listener{log, "L"};
    RecordingListener other{log, "M"};
    RecordingDelegate loader{log, "D", 0};
    TimelineStateMachine machine;
};

enum Request { Load, Play, Pause, Resume, Stop };

TEST_F(TimelineStateMachineTest, RequestsMoveTheMachineOnlyWhereTheStateAcceptsThem) {
    struct Case {
        TimelineStateId from;
        Request request;
        TimelineStateId to;
        const char* stopNotice; // the OnStop the listener hears, or null
    };
    const Case cases[] = {
        // A load is only noted; play loads at once (this loader finishes at once) but never starts outside
        // the per-frame update; resume on a stopped timeline loads it.
        {TimelineState_None, Load, TimelineState_None, nullptr},
        {TimelineState_None, Play, TimelineState_Loaded, nullptr},
        {TimelineState_None, Pause, TimelineState_None, nullptr},
        {TimelineState_None, Resume, TimelineState_Loaded, nullptr},
        {TimelineState_None, Stop, TimelineState_None, nullptr},
        // Nothing leaves Loading before the load is finished, not even a stop.
        {TimelineState_Loading, Load, TimelineState_Loading, nullptr},
        {TimelineState_Loading, Play, TimelineState_Loading, nullptr},
        {TimelineState_Loading, Pause, TimelineState_Loading, nullptr},
        {TimelineState_Loading, Stop, TimelineState_Loading, nullptr},
        {TimelineState_Loaded, Load, TimelineState_Loaded, nullptr},
        {TimelineState_Loaded, Play, TimelineState_Loaded, nullptr},
        {TimelineState_Loaded, Pause, TimelineState_Loaded, nullptr},
        {TimelineState_Loaded, Stop, TimelineState_None, "L:Stop"},
        {TimelineState_Playing, Load, TimelineState_Playing, nullptr},
        {TimelineState_Playing, Play, TimelineState_Playing, nullptr},
        {TimelineState_Playing, Pause, TimelineState_Paused, nullptr},
        {TimelineState_Playing, Resume, TimelineState_Playing, nullptr},
        {TimelineState_Playing, Stop, TimelineState_None, "L:Stop"},
        {TimelineState_Paused, Load, TimelineState_Paused, nullptr},
        {TimelineState_Paused, Play, TimelineState_Playing, nullptr},
        {TimelineState_Paused, Pause, TimelineState_Paused, nullptr},
        {TimelineState_Paused, Resume, TimelineState_Playing, nullptr},
        {TimelineState_Paused, Stop, TimelineState_None, "L:Stop"},
        {TimelineState_Skipping, Load, TimelineState_Skipping, nullptr},
        {TimelineState_Skipping, Play, TimelineState_Skipping, nullptr},
        {TimelineState_Skipping, Pause, TimelineState_Skipping, nullptr},
        {TimelineState_Skipping, Resume, TimelineState_Skipping, nullptr},
        {TimelineState_Skipping, Stop, TimelineState_None, "L:Stop(skipped)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << int(c.from) << " request " << int(c.request));
        Log caseLog;
        RecordingListener l{caseLog, "L"};
        RecordingDelegate d{caseLog, "D", 0};
        TimelineStateMachine m;
        Drive(m, l, d, c.from);
        switch (c.request) {
        case Load:
            m.Load(&owner);
            break;
        case Play:
            m.Play(&owner);
            break;
        case Pause:
            m.Pause();
            break;
        case Resume:
            m.Resume();
            break;
        case Stop:
            m.Stop();
            break;
        }
        EXPECT_EQ(m.GetStateId(), c.to);
        int stops = 0;
        for (const std::string& line : caseLog) {
            if (line.rfind("L:Stop", 0) == 0) {
                ++stops;
                EXPECT_EQ(line, c.stopNotice);
            }
        }
        EXPECT_EQ(stops, c.stopNotice != nullptr ? 1 : 0);
        if (c.to == TimelineState_None && c.stopNotice != nullptr) {
            // A stop resets the status.
            const TimelineStatus& s = m.GetStatus();
            EXPECT_EQ(s.owner, nullptr);
            EXPECT_EQ(s.flags, 0);
            EXPECT_EQ(s.seekTime, -1.0f);
            EXPECT_EQ(s.pauseAt, -1.0f);
        }
    }
}

TEST_F(TimelineStateMachineTest, LoadingWaitsForTheLoadAndPlaybackStartsOnlyInsideTheUpdate) {
    DriveTo(TimelineState_None);
    loader.loads = false;
    EXPECT_EQ(machine.Load(&owner), TimelineState_None);
    EXPECT_EQ(machine.GetStateId(), TimelineState_None);
    machine.Update();
    EXPECT_EQ(machine.GetStateId(), TimelineState_Loading);
    machine.Stop(); // a stop waits for the load too
    machine.Update();
    EXPECT_EQ(machine.GetStateId(), TimelineState_Loading);
    loader.loads = true;
    machine.Update();
    EXPECT_EQ(machine.GetStateId(), TimelineState_None);
    EXPECT_EQ(log, (Log{"L:EnterLoading", "L:ExitLoading", "L:Stop", "L:EnterNone"}));

    log.clear();
    machine.Play(&owner);
    EXPECT_EQ(machine.GetStateId(), TimelineState_Loaded);
    machine.Update();
    EXPECT_EQ(machine.GetStateId(), TimelineState_Playing);
    EXPECT_EQ(log, (Log{"L:EnterLoading", "L:ExitLoading", "L:EnterLoaded", "L:ExitLoaded", "L:Start",
                        "D:Playing"}));
}

TEST_F(TimelineStateMachineTest, OnlyAStartFromLoadedIsAStartAndPlayWhilePlayingRestartsAtZero) {
    DriveTo(TimelineState_Playing);
    machine.Pause();
    machine.Resume();
    EXPECT_EQ(machine.GetStateId(), TimelineState_Playing);
    EXPECT_EQ(log, (Log{"L:EnterPaused", "D:Playing"})); // no second Start

    log.clear();
    machine.Play(&owner);
    EXPECT_EQ(machine.GetStatus().seekTime, 0.0f);
    machine.Update();
    // The request runs the frame work at once; the restart is applied by the next update.
    EXPECT_EQ(log, (Log{"D:Playing", "D:TimeChanged 0.000000", "D:Playing"}));
    EXPECT_EQ(machine.GetStatus().seekTime, -1.0f);
}

TEST_F(TimelineStateMachineTest, DelegatesRunInPriorityOrderWithEqualPrioritiesInOrderOfAddition) {
    RecordingDelegate camera{log, "camera", 3};
    RecordingDelegate graphA{log, "graphA", 2};
    RecordingDelegate instance{log, "instance", 4};
    RecordingDelegate graphB{log, "graphB", 2};
    machine.AddDelegate(&camera);
    machine.AddDelegate(&graphA);
    machine.AddDelegate(&instance);
    machine.AddDelegate(&graphB);
    DriveTo(TimelineState_Playing);
    for (int frame = 0; frame < 2; ++frame) {
        log.clear();
        machine.Update();
        EXPECT_EQ(log, (Log{"D:Playing", "graphA:Playing", "graphB:Playing", "camera:Playing",
                            "instance:Playing"}));
    }
}

TEST_F(TimelineStateMachineTest, RegistrationDuringANotificationTakesEffectForTheNextPass) {
    RecordingDelegate late{log, "late", 1};
    RecordingDelegate victim{log, "victim", 5};
    machine.AddDelegate(&victim);
    DriveTo(TimelineState_Playing);
    // The loader adds a delegate and removes another while the delegates are being walked: the removed one is
    // skipped at once, the added one joins from the next frame.
    loader.onPlaying = [&] {
        machine.AddDelegate(&late);
        machine.RemoveDelegate(&victim);
    };
    machine.Update();
    EXPECT_EQ(log, (Log{"D:Playing"}));
    loader.onPlaying = nullptr;
    log.clear();
    machine.Update();
    EXPECT_EQ(log, (Log{"D:Playing", "late:Playing"}));

    // Removing then adding again in one frame cancels the removal; adding twice adds once.
    machine.RemoveDelegate(&late);
    machine.AddDelegate(&late);
    machine.AddDelegate(&late);
    log.clear();
    machine.Update();
    EXPECT_EQ(log, (Log{"D:Playing", "late:Playing"}));
}

TEST_F(TimelineStateMachineTest, AListenerRemovingItselfInOnStopHearsNothingMore) {
    machine.AddListener(&other);
    DriveTo(TimelineState_Playing);
    listener.onStop = [&] { machine.RemoveListener(&listener); };
    machine.Stop();
    EXPECT_EQ(log, (Log{"M:Stop", "L:Stop", "M:EnterNone"}));
}

TEST_F(TimelineStateMachineTest, InputsAreDeclaredUnderTheirNameHashAndEmptyNamesAreIgnored) {
    EXPECT_EQ(TimelineNameHash("ab"), 3323u);         // 97, then 97 ^ (97 * 32 + 97 / 4 + 98)
    EXPECT_EQ(TimelineNameHash("\xFF"), 0xFFFFFFFFu); // bytes count as signed
    DriveTo(TimelineState_None);
    machine.ApplyPendingListenerChanges();
    machine.DeclareInput(nullptr);
    machine.DeclareInput("");
    machine.DeclareInput("ab");
    EXPECT_EQ(log, (Log{"L:Input ab#3323"}));
}

TEST_F(TimelineStateMachineTest, TearingTheMachineDownTellsEveryListener) {
    Log teardown;
    RecordingListener l{teardown, "L"};
    {
        TimelineStateMachine m;
        m.AddListener(&l);
    }
    EXPECT_EQ(teardown, (Log{"L:Destroyed"}));
}

} // namespace
