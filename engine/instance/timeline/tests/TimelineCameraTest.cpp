#include "engine/instance/timeline/TimelineCamera.h"

#include "engine/files/resolve/RIRDataSection.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelinePlacement.h"
#include "engine/instance/timeline/TimelineServices.h"
#include "tools/ashdata/TimelineDataWriter.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A named namespace: the test files of this folder share one unity translation unit.
namespace timeline_camera_test {

using namespace qel;

uint32_t g_clock = 0;
std::vector<std::string> g_journal;
TimelineCameraBlend g_blend;
Vector3 g_lastPosition;
bool g_pushed = false;

// Fake camera objects: only their addresses matter.
CameraComponent* const PlayerCamera = reinterpret_cast<CameraComponent*>(uintptr_t(0x100));
CameraComponent* const MainCamera = reinterpret_cast<CameraComponent*>(uintptr_t(0x200));
CameraController* const Controller = reinterpret_cast<CameraController*>(uintptr_t(0x300));
constexpr uint64_t PlayerCameraInstance = 55;

std::string Num(float v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", double(v));
    return text;
}

// The recording camera: every push, weight change, transition and blend, and the announced cuts by key
// (the keys stand at x = their index, so an announced pose names its key).
void InstallRecordingCamera() {
    TimelineCameraServices s;
    s.getLocalPlayerCameraInstance = [] { return PlayerCameraInstance; };
    s.hasLocalPlayer = [] { return true; };
    s.getCameraComponent = [](uint64_t handle) { return handle == PlayerCameraInstance ? PlayerCamera : nullptr; };
    s.getMainCameraComponent = [] { return MainCamera; };
    s.pushController = [](CameraComponent* component, int32_t type, const TimelineCameraPush& push) {
        g_pushed = true;
        g_journal.push_back("push " + std::to_string(component == PlayerCamera) + " type" + std::to_string(type) +
                            " in " + Num(push.blendInTime));
    };
    s.getCurrentController = [](CameraComponent*) { return g_pushed ? Controller : nullptr; };
    s.setGameplayEntryWeights = [](CameraComponent*, float weight) { g_journal.push_back("weights " + Num(weight)); };
    s.setControllerPose = [](CameraController*, const Quat&, const Vector3& position, float) {
        g_lastPosition = position;
    };
    s.getControllerBlend = [](CameraController*, TimelineCameraBlend& out) {
        out = g_blend;
        return true;
    };
    s.setControllerBlend = [](CameraController*, const TimelineCameraBlend& blend) { g_blend = blend; };
    s.startTransition = [](CameraComponent* from, CameraComponent* to, int32_t kind, float weight) {
        g_journal.push_back("transition " + std::to_string(from == PlayerCamera && to == MainCamera) + " kind" +
                            std::to_string(kind) + " " + Num(weight));
    };
    s.predictCameraCut = [](const Quat&, const Vector3& position, float, bool immediate) {
        g_journal.push_back("announce " + Num(position.x) + (immediate ? " now" : ""));
    };
    SetTimelineCameraServices(s);
}

class TimelineCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitResolveSystem("");
        InstanceArray::Get().Setup("InstanceArray");
        g_clock = 1000;
        g_journal.clear();
        g_blend = {};
        g_lastPosition = {};
        g_pushed = false;
        TimelineServices services;
        services.clockMs = [] { return g_clock; };
        SetTimelineServices(services);
        InstallRecordingCamera();
        m_owner.properties.cinematic = true;
        m_owner.properties.camera.blendInTime = 0.5f;
        m_owner.properties.camera.blendOutLead = 1.0f;
        m_owner.properties.camera.modes[0] = 1; // the yaw blends to where the timeline camera looks
        m_owner.properties.camera.flags[0] = TimelineCameraBlend::Flag0_Smooth;
    }
    void TearDown() override {
        for (Instance* instance : m_instances) {
            TimelinePlacement::Destroy(instance);
        }
        UpdateTimelineCamera();
        InstanceArray::Get().Clear();
        SetTimelineServices({});
        SetTimelineCameraServices({});
        for (int32_t id : m_rirIds) {
            m_rir.Release(id);
        }
    }

    // A camera timeline of 3 s whose track has `keys` keys standing at x = index, cuts at the given keys.
    TimelinePlacement* Place(uint32_t keys, std::vector<uint32_t> cuts) {
        ashdata::EffectKeyRecordSpec effects;
        effects.camera = true;
        for (uint32_t i = 0; i < keys; ++i) {
            ashdata::CameraKeySpec key;
            key.position[0] = float(i);
            key.cut = std::find(cuts.begin(), cuts.end(), i) != cuts.end();
            effects.cameraKeys.push_back(key);
        }
        const int32_t rirId = 900 + int32_t(m_rirIds.size());
        PutRir(rirId, ashdata::WriteEffectKeyRecord(effects));
        ashdata::TimelineSpec spec;
        spec.duration = 3.0f;
        spec.effectKeyRirId = uint32_t(rirId);
        m_data.push_back(std::make_unique<ashdata::LoadedTimelineBytes>(ashdata::WriteTimelineData(spec).Load()));
        m_records.push_back(std::make_unique<uint64_t[]>(TimelinePlacementRecord_Size / 8 + 1));
        const uint8_t* data = m_data.back()->Data();
        std::memcpy(reinterpret_cast<uint8_t*>(m_records.back().get()) + TimelinePlacementRecord_Data, &data,
                    sizeof(data));
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(300 + m_instances.size());
        m_instances.push_back(instance);
        return TimelinePlacement::Create(instance, reinterpret_cast<const uint8_t*>(m_records.back().get()));
    }
    // The record as the section loader leaves it: in the RIR table with its pointers resolved into it.
    void PutRir(int32_t id, const ashdata::WrittenTimelineRecord& written) {
        const std::string& bytes = written.payload.Data();
        bool existed = false;
        ASSERT_EQ(m_rir.CreateTyped(id, 0, 0, uint32_t(bytes.size()), &existed), id);
        auto* data = static_cast<uint8_t*>(RIRDataSection::GetData(id, false));
        std::memcpy(data, bytes.data(), bytes.size());
        for (const auto& [field, target] : written.pointers) {
            const uint8_t* pointer = data + target;
            std::memcpy(data + field, &pointer, sizeof(pointer));
        }
        RIRDataSection::GetRecord(id)->flags &= uint8_t(~RIRDataSection::RecordFlag_Unresolved);
        m_rirIds.push_back(id);
    }
    void Start(TimelinePlacement& placement) {
        placement.GetMachine().Play(&m_owner);
        Frame(0);
        ASSERT_EQ(placement.GetMachine().GetStateId(), TimelineState_Playing);
    }
    void Frame(uint32_t ms) {
        g_clock += ms;
        UpdateAllTimelinePlacements();
        UpdateTimelineCamera();
    }
    std::vector<std::string> TakeJournal() { return std::exchange(g_journal, {}); }

    RIRDataSection m_rir;
    TimelineOwner m_owner;
    std::vector<int32_t> m_rirIds;
    std::vector<Instance*> m_instances;
    std::vector<std::unique_ptr<ashdata::LoadedTimelineBytes>> m_data;
    std::vector<std::unique_ptr<uint64_t[]>> m_records;
};

TEST_F(TimelineCameraTest, TheCameraTakesOverAnnouncesCutsAheadShowsThemUninterpolatedAndHandsBackOneSecondEarly) {
    TimelinePlacement* placement = Place(91, {30, 60});
    ASSERT_NE(placement, nullptr);
    TimelineCamera& camera = GetTimelineCamera();
    EXPECT_FALSE(GetControllingTimelineFlag());
    Start(*placement); // the first frame plays 0.034 s
    EXPECT_EQ(camera.GetPlacement(), placement);
    EXPECT_EQ(camera.GetController(), Controller);
    EXPECT_EQ(camera.GetCameraInstance(), PlayerCameraInstance);
    EXPECT_TRUE(GetControllingTimelineFlag());
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"push 1 type7 in 0.5", "weights 0"}));

    struct Step {
        uint32_t ms;
        uint32_t frame;              // the key of the time reached
        float position;              // where the controller is put
        uint8_t flags;               // cut flags after the frame
        std::vector<std::string> journal;
    };
    const Step steps[] = {
        // 0.85 s, key 25.5: the cut at 30 is 5 keys away, not yet announced.
        {816, 25, 25.5f, 0, {}},
        // 0.917 s, key 27.5: the cut is within 4 keys.
        {67, 27, 27.5f, 0, {"announce 30"}},
        // 1.017 s, key 30.5: on the cut, shown as it is.
        {100, 30, 30.0f, TimelineCamera::Flag_Cut, {"announce 30"}},
        // 1.05 s, key 31.5: the frame after the cut; another cut follows later.
        {33, 31, 31.5f, TimelineCamera::Flag_CutCrossed, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.ms);
        Frame(step.ms);
        EXPECT_EQ(camera.GetCurrentFrame(), step.frame);
        EXPECT_NEAR(g_lastPosition.x, step.position, 0.05f);
        EXPECT_EQ(camera.GetFlags() & (TimelineCamera::Flag_Cut | TimelineCamera::Flag_CutCrossed |
                                       TimelineCamera::Flag_LastCut),
                  step.flags);
        EXPECT_EQ(TakeJournal(), step.journal);
    }

    // Crossing the last cut between frames: 1.95 s (key 58.5) to 2.11 s (key 63.3), 0.89 s before the end.
    Frame(900);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"announce 60"}));
    EXPECT_TRUE(camera.GetFlags() & TimelineCamera::Flag_Active);
    Frame(160);
    // The cut was crossed (and announced as the current key) and no cut follows; with 0.89 s left the camera
    // goes back without a blend, its yaw aimed at where the timeline looks now.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"announce 63", "transition 1 kind5 1", "weights 1"}));
    EXPECT_EQ(camera.GetFlags() & (TimelineCamera::Flag_CutCrossed | TimelineCamera::Flag_LastCut),
              TimelineCamera::Flag_CutCrossed | TimelineCamera::Flag_LastCut);
    EXPECT_EQ(g_blend.modes[0], 5);
    EXPECT_EQ(g_blend.flags[0], TimelineCameraBlend::Flag0_Smooth);
    EXPECT_EQ(camera.GetPlacement(), nullptr);
    EXPECT_EQ(camera.GetController(), nullptr);
    EXPECT_FALSE(GetControllingTimelineFlag());
    EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_Playing);
}

TEST_F(TimelineCameraTest, ASkipHandsBackAtOnceWithABlendToTheLastFrameAndAPlainStopAtTheNextFrame) {
    // Looping forever: the blend-out lead never applies.
    m_owner.loopCount = 0;
    TimelinePlacement* placement = Place(91, {});
    ASSERT_NE(placement, nullptr);
    TimelineCamera& camera = GetTimelineCamera();
    Start(*placement);
    Frame(2500);
    EXPECT_EQ(camera.GetPlacement(), placement);
    TakeJournal();

    // The placement's skip handling asks for Skipping; the skip ends 750 ms later.
    placement->GetMachine().GetStatus().requested = TimelineState_Skipping;
    Frame(100);
    EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_Skipping);
    EXPECT_TRUE(TakeJournal().empty());
    Frame(800);
    EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_None);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"transition 1 kind5 1", "weights 1"}));
    EXPECT_FLOAT_EQ(g_lastPosition.x, 90.0f); // posed at the track's last frame
    EXPECT_EQ(g_blend.flags[0], 0);
    EXPECT_EQ(camera.GetFlags(), 0);
    EXPECT_EQ(camera.GetController(), nullptr);
    EXPECT_EQ(camera.GetCameraInstance(), 0u);

    // A plain stop leaves the camera active without a placement until the camera's frame step.
    Start(*placement);
    TakeJournal();
    placement->GetMachine().Stop();
    EXPECT_EQ(camera.GetPlacement(), nullptr);
    EXPECT_TRUE(camera.GetFlags() & TimelineCamera::Flag_Active);
    EXPECT_TRUE(TakeJournal().empty());
    UpdateTimelineCamera();
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"transition 1 kind5 1", "weights 1"}));
    EXPECT_EQ(camera.GetFlags(), 0);
}

TEST_F(TimelineCameraTest, ATrackWithoutKeysIsNotAttachedAndASecondCameraTimelineTakesTheCameraOver) {
    TimelinePlacement* empty = Place(0, {});
    ASSERT_NE(empty, nullptr);
    TimelineCamera& camera = GetTimelineCamera();
    Start(*empty);
    Frame(100);
    EXPECT_EQ(camera.GetPlacement(), nullptr);
    EXPECT_FALSE(GetControllingTimelineFlag());
    EXPECT_TRUE(TakeJournal().empty());

    TimelinePlacement* first = Place(91, {});
    TimelinePlacement* second = Place(91, {});
    Start(*first);
    EXPECT_EQ(camera.GetPlacement(), first);
    Start(*second);
    EXPECT_EQ(camera.GetPlacement(), second);
    // The first goes on playing without the camera.
    Frame(100);
    EXPECT_EQ(first->GetMachine().GetStateId(), TimelineState_Playing);

    // A stream-unit shift of the second's unit moves the camera with it.
    const float shift[3] = {5.0f, 0.0f, 0.0f};
    NotifyUnitShiftedAll(Instance::GetStreamUnitId(second->GetInstance()), shift);
    EXPECT_FLOAT_EQ(camera.GetPositionOffset().x, 5.0f);
}

} // namespace timeline_camera_test
