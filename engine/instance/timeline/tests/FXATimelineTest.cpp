#include "engine/instance/timeline/FXATimeline.h"

#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/instance/timeline/tests/TimelineActorFixture.h"
#include "testing/FatalErrorRecorder.h"

namespace {

using namespace timeline_test;

class FXATimelineTest : public TimelineActorFixture {
protected:
    // An effect key of a plain kind (its data go to the instance's effect start).
    static ashdata::EffectKeySpec EffectKey(int16_t frame, bool disabled = false) {
        ashdata::EffectKeySpec key;
        key.kind = 1;
        key.frame = frame;
        key.disabled = disabled;
        return key;
    }
    // The frames of the keys handed to the instance so far, in order.
    std::vector<int> FiredFrames() const {
        std::vector<int> frames;
        for (const uint8_t* data : TheWorld().effects) {
            const uint8_t* key = ReadTimelineField<const uint8_t*>(m_effectKeys, EffectKeyRecord_Keys);
            for (; ReadTimelineField<uint16_t>(key, EffectKey_Flags) != EffectKeyFlags_End; key += EffectKey_Size) {
                if (ReadTimelineField<const uint8_t*>(key, EffectKey_Data) == data) {
                    frames.push_back(ReadTimelineField<int16_t>(key, EffectKey_Frame));
                }
            }
        }
        return frames;
    }
    const uint8_t* m_effectKeys = nullptr;
};

// A listener that keeps the inputs and outputs a timeline declares.
struct DeclarationRecorder : TimelineStateMachineListener {
    std::vector<std::string> inputs;
    std::vector<std::pair<uint32_t, uint32_t>> outputs;
    void OnInputDeclared(uint32_t hash, SharedString* name) override {
        inputs.push_back(name != nullptr ? name->CStr() : "");
        EXPECT_EQ(hash, TimelineNameHash(inputs.back().c_str()));
    }
    void OnOutputDeclared(uint32_t hash, uint32_t valueType) override { outputs.emplace_back(hash, valueType); }
};

TEST_F(FXATimelineTest, KeysFireOncePerPassAtTheirFrameAgainAfterABackwardSeekAndNeverWhilePaused) {
    ashdata::EffectKeyRecordSpec spec;
    spec.keys = {EffectKey(0), EffectKey(3), EffectKey(5, true), EffectKey(10), EffectKey(60)};
    m_effectKeys = InstallEffectKeys(spec);
    TimelinePlacement* placement = Place(2.0f);
    ASSERT_NE(placement, nullptr);
    ASSERT_NE(placement->GetEffectKeyTimeline(), nullptr);

    Start(*placement);
    EXPECT_EQ(FiredFrames(), (std::vector<int>{0})) << "the first frame passes frame 0";
    RunUntil(*placement, 0.4f);
    EXPECT_EQ(FiredFrames(), (std::vector<int>{0, 3, 10}));

    // Paused: time and keys stand still.
    placement->GetMachine().Pause();
    for (int i = 0; i < 5; ++i) {
        Frame(33);
    }
    EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_Paused);
    EXPECT_EQ(FiredFrames().size(), 3u);

    // Back to 0.05 s: play passes frames 3 and 10 again, each once.
    placement->GetMachine().Resume();
    placement->GetMachine().SetTime(0.05f, 0);
    Frame(33);
    EXPECT_LT(placement->GetCurrentTime(), 0.1f);
    RunUntil(*placement, 0.4f);
    EXPECT_EQ(FiredFrames(), (std::vector<int>{0, 3, 10, 3, 10}));

    // Played to its end, the last frame's key fires once (not again at the stop).
    RunUntil(*placement, 10.0f);
    EXPECT_EQ(placement->GetMachine().GetStateId(), TimelineState_None);
    EXPECT_EQ(FiredFrames(), (std::vector<int>{0, 3, 10, 3, 10, 60}));
}

TEST_F(FXATimelineTest, AStopBeforeTheEndHandsOverTheKeysOfTheLastFrame) {
    ashdata::EffectKeyRecordSpec spec;
    spec.keys = {EffectKey(1), EffectKey(30), EffectKey(59), EffectKey(60)};
    m_effectKeys = InstallEffectKeys(spec);
    TimelinePlacement* placement = Place(2.0f);
    ASSERT_NE(placement, nullptr);
    Start(*placement);
    RunUntil(*placement, 0.1f);
    placement->GetMachine().Stop();
    EXPECT_EQ(FiredFrames(), (std::vector<int>{1, 60}));
}

TEST_F(FXATimelineTest, LoadingDeclaresTheInputsAndOutputsOfTheEnabledKeys) {
    ashdata::EffectKeyRecordSpec spec;
    auto input = [](uint16_t kind, const char* name, bool disabled = false) {
        ashdata::EffectKeySpec key;
        key.kind = kind;
        key.data = ashdata::EffectKeySpec::Input;
        key.name = name;
        key.disabled = disabled;
        return key;
    };
    auto output = [](const char* name, uint16_t valueKind) {
        ashdata::EffectKeySpec key;
        key.kind = 4;
        key.data = ashdata::EffectKeySpec::Output;
        key.name = name;
        key.outputKind = valueKind;
        return key;
    };
    ashdata::EffectKeySpec animation;
    animation.kind = 4;
    animation.data = ashdata::EffectKeySpec::Animation;
    animation.name = "Hero";
    spec.keys = {input(0, "Alpha"), input(1, "Beta"), input(1, "Hidden", true), animation,
                 output("Flag", 1),  output("Count", 2), output("Speed", 3),     output("Aim", 4),
                 output("Line", 5),  output("Odd", 7)};
    InstallEffectKeys(spec);
    TimelinePlacement* placement = Place(1.0f);
    ASSERT_NE(placement, nullptr);
    DeclarationRecorder recorder;
    placement->GetMachine().AddListener(&recorder);
    placement->GetMachine().Play(&m_owner);

    EXPECT_EQ(recorder.inputs, (std::vector<std::string>{"Alpha", "Beta", "Hero"}));
    const std::vector<std::pair<uint32_t, uint32_t>> outputs = {
        {TimelineNameHash("Flag"), 3}, {TimelineNameHash("Count"), 4}, {TimelineNameHash("Speed"), 5},
        {TimelineNameHash("Aim"), 7},  {TimelineNameHash("Line"), 9},  {TimelineNameHash("Odd"), 2}};
    EXPECT_EQ(recorder.outputs, outputs);
    placement->GetMachine().RemoveListener(&recorder);
    placement->GetMachine().Stop();
}

TEST_F(FXATimelineTest, AnEffectKeyArrayWithoutItsEndMarkMakesNoTimeline) {
    ashdata::EffectKeyRecordSpec spec;
    spec.keys = {EffectKey(0), EffectKey(1)};
    spec.keys[0].kind = spec.keys[1].kind = 2; // kinds whose data the check leaves to the instance
    // The record cut just before the end mark: the key array runs past its data.
    const ashdata::WrittenTimelineRecord written = ashdata::WriteEffectKeyRecord(spec);
    uint32_t keysAt = 0;
    for (const auto& [field, target] : written.pointers) {
        if (field == EffectKeyRecord_Keys) {
            keysAt = target;
        }
    }
    ASSERT_NE(keysAt, 0u);
    ash::testing::FatalErrorRecorder recorder;
    InstallEffectKeys(spec, keysAt + 2 * EffectKey_Size);
    EXPECT_EQ(Place(1.0f), nullptr);
    bool reported = false;
    for (const auto& line : recorder.Lines()) {
        reported = reported || line.text.find("Damaged timeline: Effect keys: ") !=
                                   std::string::npos;
    }
    EXPECT_TRUE(reported);
}

} // namespace
