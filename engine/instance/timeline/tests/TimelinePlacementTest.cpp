#include "engine/instance/timeline/TimelinePlacement.h"

#include "engine/fx/GlobalRamps.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelineServices.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/TimelineDataWriter.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qel;

uint32_t g_clock = 0;
uint32_t g_frame = 1;
bool g_anyInput = false;
bool g_skipDown = false;
bool g_streamingIdle = true;
float g_soundPosition = -1.0f;
std::vector<std::string> g_calls;

class TimelinePlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        g_clock = 1000;
        g_frame = 1;
        g_anyInput = g_skipDown = false;
        g_streamingIdle = true;
        g_soundPosition = -1.0f;
        g_calls.clear();
        TimelineServices services;
        services.clockMs = [] { return g_clock; };
        services.frameNumber = [] { return g_frame; };
        services.isStreamingIdle = [] { return g_streamingIdle; };
        services.isAnyInputActive = [] { return g_anyInput; };
        services.isSkipActionDown = [] { return g_skipDown; };
        services.isSoundPlayAlive = [](TimelineSoundPlay*) { return true; };
        services.getSoundPlayPosition = [](TimelineSoundPlay*) { return g_soundPosition; };
        services.releaseSoundPlay = [](TimelineSoundPlay*) { g_calls.push_back("release sound"); };
        services.stopSoundPlay = [](TimelineSoundPlay*, float fade) {
            g_calls.push_back("stop sound " + std::to_string(fade));
        };
        services.postSkipSound = [] { g_calls.push_back("skip sound"); };
        services.setWorldStreamingSwitch = [](bool on) { g_calls.push_back(on ? "world on" : "world off"); };
        services.reportCinematicMetric = [](float time, bool skipped, uint64_t, const char* name) {
            g_calls.push_back("metric " + std::to_string(time) + (skipped ? " skipped " : " ") + name);
        };
        SetTimelineServices(services);
        TimelineUiServices ui;
        ui.setMenusAllowed = [](bool allowed) {
            g_calls.push_back(allowed ? "menus allowed" : "menus locked");
        };
        ui.blockMenus = [](float s) { g_calls.push_back("block menus " + std::to_string(s)); };
        ui.createSkipWidget = [] { return 7; };
        ui.callWidget = [](int32_t, const char* function, bool value) {
            g_calls.push_back(std::string(function) + (value ? " on" : " off"));
        };
        ui.closeWidget = [](int32_t id) { g_calls.push_back("close widget " + std::to_string(id)); };
        SetTimelineUiServices(ui);
        ResetGlobalRamps();
    }
    void TearDown() override {
        for (Instance* instance : m_instances) {
            TimelinePlacement::Destroy(instance);
        }
        InstanceArray::Get().Clear();
        SetTimelineServices({});
        SetTimelineUiServices({});
    }

    // A placement for timeline data of that duration with one (empty) track.
    TimelinePlacement* Place(uint64_t uniqueId, float duration, uint32_t tracks = 1) {
        ashdata::TimelineSpec spec;
        spec.duration = duration;
        spec.tracks.resize(tracks);
        m_data.push_back(
            std::make_unique<ashdata::LoadedTimelineBytes>(ashdata::WriteTimelineData(spec).Load()));
        auto record = std::make_unique<uint64_t[]>(TimelinePlacementRecord_Size / 8 + 1);
        const uint8_t* data = m_data.back()->Data();
        std::memcpy(reinterpret_cast<uint8_t*>(record.get()) + TimelinePlacementRecord_Data, &data,
                    sizeof(data));
        m_records.push_back(std::move(record));
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(uniqueId);
        m_instances.push_back(instance);
        return TimelinePlacement::Create(instance, reinterpret_cast<const uint8_t*>(m_records.back().get()));
    }

    // Starts playback: the request loads, the next frame starts it (the first advance adds one 30 Hz frame).
    void Start(TimelinePlacement& placement, TimelineOwner& owner) {
        placement.GetMachine().Play(&owner);
        UpdateAllTimelinePlacements();
        ASSERT_EQ(placement.GetMachine().GetStateId(), TimelineState_Playing);
    }
    void Frame(uint32_t ms) {
        g_clock += ms;
        ++g_frame;
        UpdateAllTimelinePlacements();
    }

    // Owners outlive the placements, which TearDown destroys.
    TimelineOwner m_owners[4];
    std::vector<Instance*> m_instances;
    std::vector<std::unique_ptr<ashdata::LoadedTimelineBytes>> m_data;
    std::vector<std::unique_ptr<uint64_t[]>> m_records;
};

TEST_F(TimelinePlacementTest, OnlyTimelinesWithSomethingToPlayGetAPlacementAndDamagedDataGetNone) {
    EXPECT_EQ(Place(11, 4.0f, 0), nullptr);
    TimelinePlacement* placement = Place(12, 4.0f);
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(GetTimelinePlacement(12), placement);
    TimelinePlacement::Destroy(m_instances.back());
    EXPECT_EQ(GetTimelinePlacement(12), nullptr);

    // Checked against its section, timeline data whose tracks run past it are refused with a message.
    ash::testing::FatalErrorRecorder recorder;
    ashdata::TimelineSpec spec;
    spec.tracks.resize(2);
    ashdata::LoadedTimelineBytes bytes = ashdata::WriteTimelineData(spec).Load();
    uint64_t record[TimelinePlacementRecord_Size / 8 + 1] = {};
    const uint8_t* data = bytes.Data();
    std::memcpy(reinterpret_cast<uint8_t*>(record) + TimelinePlacementRecord_Data, &data, sizeof(data));
    Instance* instance = InstanceArray::Get().Alloc();
    m_instances.push_back(instance);
    EXPECT_EQ(TimelinePlacement::Create(instance, reinterpret_cast<const uint8_t*>(record), bytes.Data(), 80),
              nullptr);
    bool reported = false;
    for (const auto& line : recorder.Lines()) {
        reported =
            reported || line.text.find("Damaged timeline: Timeline data: 2 tracks run past the data") !=
                            std::string::npos;
    }
    EXPECT_TRUE(reported);

    EXPECT_NE(TimelinePlacement::Create(instance, reinterpret_cast<const uint8_t*>(record), bytes.Data(),
                                        bytes.Size()),
              nullptr);
}

TEST_F(TimelinePlacementTest, TheWallClockDrivesPlaybackFromOneFrameAfterTheStart) {
    TimelinePlacement* placement = Place(1, 4.0f);
    TimelineOwner& owner = m_owners[0];
    Start(*placement, owner);
    EXPECT_NEAR(placement->GetCurrentTime(), 0.034f, 1e-6f); // 1000 ms - 966 ms
    Frame(500);
    EXPECT_NEAR(placement->GetCurrentTime(), 0.534f, 1e-5f);
    EXPECT_NEAR(placement->GetPreviousTime(), 0.034f, 1e-6f);
    // Paused, the clock holds and resuming adds no jump.
    placement->GetMachine().Pause();
    Frame(2000);
    placement->GetMachine().Resume();
    Frame(100);
    EXPECT_NEAR(placement->GetCurrentTime(), 0.634f, 1e-5f);
}

TEST_F(TimelinePlacementTest, LoopCountsPlayOnceSeveralTimesOrForever) {
    struct Case {
        int32_t loopCount;
        int wrapsBeforeTheEnd; // -1: never ends
    };
    for (const Case& c : {Case{1, 0}, Case{3, 2}, Case{0, -1}}) {
        SCOPED_TRACE(c.loopCount);
        TimelinePlacement* placement = Place(100 + uint64_t(c.loopCount), 1.0f);
        TimelineOwner& owner = m_owners[0];
        owner.loopCount = c.loopCount;
        Start(*placement, owner);
        int wraps = 0;
        int frames = 0;
        while (placement->GetMachine().GetStateId() == TimelineState_Playing && frames < 40) {
            Frame(300);
            ++frames;
            if ((placement->GetFlags() & TimelinePlacement::Flag_Wrapped) != 0) {
                ++wraps;
                Frame(0); // the next update applies the wrap: play goes on from the wrapped time
                EXPECT_NEAR(placement->GetCurrentTime(), std::fmod(0.034f + 0.3f * frames, 1.0f), 1e-4f);
            }
        }
        if (c.wrapsBeforeTheEnd < 0) {
            EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_Playing);
            EXPECT_GE(wraps, 10);
        } else {
            EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_None);
            EXPECT_EQ(wraps, c.wrapsBeforeTheEnd);
        }
    }
}

TEST_F(TimelinePlacementTest, ManualTimeMovesOnlyBySeeksAndPauseAtStopsWhereAsked) {
    TimelinePlacement* placement = Place(1, 2.0f);
    TimelineOwner& manual = m_owners[0];
    manual.properties.manualTime = true;
    Start(*placement, manual);
    Frame(5000);
    EXPECT_EQ(placement->GetCurrentTime(), 0.0f);
    placement->GetMachine().SetTime(3.0f, 0); // clamped to the end, which does nothing
    Frame(100);
    Frame(100);
    EXPECT_EQ(placement->GetCurrentTime(), 2.0f);
    EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_Playing);

    TimelinePlacement* paused = Place(2, 4.0f);
    TimelineOwner& owner = m_owners[1];
    Start(*paused, owner);
    TimelineStateMachine& machine = paused->GetMachine();
    machine.SetPauseAt(0.5f);
    Frame(300);
    Frame(300); // reaches 0.634
    Frame(300);
    EXPECT_EQ(machine.GetStateId(), TimelineState_Paused);
    EXPECT_NEAR(paused->GetCurrentTime(), 0.634f, 1e-5f);
    // A later pause point runs play on to it; an earlier one seeks back to it.
    machine.SetPauseAt(1.0f);
    Frame(300);
    EXPECT_EQ(machine.GetStateId(), TimelineState_Playing);
    Frame(300);
    Frame(300); // reaches 1.234
    Frame(300);
    EXPECT_EQ(machine.GetStateId(), TimelineState_Paused);
    machine.SetPauseAt(0.2f);
    Frame(10);
    Frame(10);
    EXPECT_EQ(paused->GetCurrentTime(), 0.2f);
}

// Records the times each seek pass sees, as the delegates after the placement do.
struct SeekRecorder : TimelineStateMachineDelegate {
    explicit SeekRecorder(TimelinePlacement& p) : placement(p) {}
    uint8_t GetPriority() const override { return 2; }
    void OnTimeChanged(TimelineStatus& status) override {
        passes.push_back({placement.GetPreviousTime(), status.seekTime});
    }
    TimelinePlacement& placement;
    std::vector<std::pair<float, float>> passes;
};

TEST_F(TimelinePlacementTest, ABackwardSeekInModeOneFirstPlaysTheRestThenReplaysFromZero) {
    TimelinePlacement* placement = Place(1, 2.0f);
    SeekRecorder recorder(*placement);
    placement->GetMachine().AddDelegate(&recorder);
    TimelineOwner& owner = m_owners[0];
    Start(*placement, owner);
    Frame(1466); // 1.5 s
    placement->GetMachine().SetTime(0.5f, 1);
    Frame(0);
    ASSERT_EQ(recorder.passes.size(), 2u);
    EXPECT_NEAR(recorder.passes[0].first, 1.5f, 1e-5f);
    EXPECT_FLOAT_EQ(recorder.passes[0].second, 2.0f + 1.0f / 30.0f);
    EXPECT_EQ(recorder.passes[1], (std::pair<float, float>{0.0f, 0.5f}));
    EXPECT_FLOAT_EQ(placement->GetCurrentTime(), 0.5f);
    // Mode 0 seeks directly.
    placement->GetMachine().SetTime(0.25f, 0);
    Frame(0);
    ASSERT_EQ(recorder.passes.size(), 3u);
    EXPECT_EQ(recorder.passes[2], (std::pair<float, float>{0.5f, 0.25f}));
    placement->GetMachine().RemoveDelegate(&recorder);
}

TEST_F(TimelinePlacementTest, ASkipShowsThePromptThenFadesOutAndEndsTheCinematic) {
    TimelinePlacement* placement = Place(1, 10.0f);
    TimelineOwner& owner = m_owners[0];
    owner.properties.cinematic = true;
    owner.properties.skippable = true;
    owner.properties.skippableAfter = 1.0f;
    int marker = 0;
    placement->SetSyncSound(reinterpret_cast<TimelineSoundPlay*>(&marker));
    Start(*placement, owner);
    g_soundPosition = -1.0f; // no position: the wall clock
    EXPECT_EQ(g_calls, (std::vector<std::string>{"menus locked", "world off"}));
    g_calls.clear();

    // Before skippableAfter a press shows the loading message instead.
    g_anyInput = true;
    Frame(100);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"ShowLoadingMessage on"}));
    g_calls.clear();
    g_anyInput = false;
    Frame(1000);
    // The prompt, then a skip within 0.25 s of it is ignored, a later one is taken.
    g_skipDown = true;
    Frame(100);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"ShowSkipPrompt on", "ShowLoadingMessage off"}));
    g_calls.clear();
    Frame(100);
    Frame(200); // the prompt has shown for 0.2 s of timeline time
    EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_Playing);
    EXPECT_TRUE(g_calls.empty());
    Frame(100);
    EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_Skipping);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"ShowSkipPrompt off", "block menus 3.500000", "skip sound",
                                                 "stop sound 0.750000"}));
    const GlobalRamps::Entry* fade = GlobalRamps::GetEntry(GlobalRamps::ScriptFade);
    EXPECT_EQ(fade->target, 100.0f);
    g_skipDown = false;
    g_calls.clear();
    Frame(700);
    EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_Skipping);
    Frame(100); // 800 ms after the skip began
    EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_None);
    EXPECT_EQ(fade->target, 0.0f);
    EXPECT_EQ(fade->delay, 2.0f);
    ASSERT_GE(g_calls.size(), 5u);
    EXPECT_EQ(g_calls[0], "world on");
    EXPECT_EQ(g_calls[1], "close widget 7");
    EXPECT_EQ(g_calls[2], "menus allowed");
    EXPECT_EQ(g_calls[3], "block menus 3.500000");
    EXPECT_EQ(g_calls[4], "metric 10.000000 skipped invalid name");
}

TEST_F(TimelinePlacementTest, TheClockFollowsTheSoundAndAnotherTimelineWhenItCan) {
    TimelinePlacement* placement = Place(1, 10.0f);
    int marker = 0;
    placement->SetSyncSound(reinterpret_cast<TimelineSoundPlay*>(&marker));
    TimelineOwner& owner = m_owners[0];
    g_soundPosition = 0.0f; // behind: the timeline waits for the sound
    Start(*placement, owner);
    EXPECT_EQ(placement->GetCurrentTime(), 0.0f);
    g_soundPosition = 0.5f; // ahead: the first synchronisation snaps to it
    Frame(100);
    EXPECT_FLOAT_EQ(placement->GetCurrentTime(), 0.5f);
    g_soundPosition = 1.6f; // then 5 % of the drift per frame
    Frame(100);
    EXPECT_FLOAT_EQ(placement->GetCurrentTime(), 0.6f + (1.6f - 0.6f) * 0.05f);

    // A timeline following this one takes its time; once this one is stopped it runs on the wall clock.
    TimelinePlacement* follower = Place(2, 10.0f);
    TimelineOwner& following = m_owners[1];
    following.syncReferenceUniqueId = 1;
    Start(*follower, following);
    Frame(100);
    EXPECT_FLOAT_EQ(follower->GetCurrentTime(), placement->GetCurrentTime());
    placement->GetMachine().Stop();
    const float before = follower->GetCurrentTime();
    Frame(100);
    EXPECT_NEAR(follower->GetCurrentTime(), before + 0.1f, 1e-5f);
}

} // namespace
