// FXATimeline: the effect-key timeline of a placement. The timeline's effect-key record holds keys stamped
// on 30 Hz frames; while the timeline plays (or skips) this delegate hands every key of the frames the play
// head passed to the effect-key handler of the timeline's instance, once per pass: a backward seek moves the
// frame back, so later play passes the keys again, and a paused timeline passes nothing. When the timeline
// starts loading it declares the named inputs and outputs its keys use, and in interaction mode binds the
// users of the timeline's interactable as its actors. The placement owns it; the record lies in data that
// outlive it. Main thread only.
#pragma once

#include "engine/instance/timeline/TimelineStateMachine.h"

#include <cstdint>

namespace qel {

class TimelinePlacement;

class FXATimeline final : public TimelineStateMachineListener, public TimelineStateMachineDelegate {
public:
    static constexpr float FramesPerSecond = 30.0f;

    // Registers with the placement's machine as listener and delegate.
    FXATimeline(const uint8_t* effectKeys, TimelinePlacement* placement);
    ~FXATimeline() override;
    FXATimeline(const FXATimeline&) = delete;
    FXATimeline& operator=(const FXATimeline&) = delete;

    int32_t GetCurrentFrame() const { return m_currentFrame; }
    const uint8_t* GetEffectKeys() const { return m_effectKeys; }

    // Listener.
    void OnEnterLoading(TimelineOwner* owner) override;
    void OnStart() override;
    void OnMachineDestroyed() override;
    void OnStop(bool skipped) override;
    // Delegate.
    uint8_t GetPriority() const override { return 1; }
    void OnTimeChanged(TimelineStatus& status) override;
    void UpdatePlaying(TimelineStatus& status) override;
    void UpdateSkipping(TimelineStatus& status) override;

private:
    // Hands every enabled key with from <= frame < to to the instance's effect-key handler.
    void FireFrames(int32_t from, int32_t to);
    void Step();

    const uint8_t* m_effectKeys;
    int32_t m_currentFrame = 0;
    int32_t m_nextFrame = 0;
    TimelinePlacement* m_placement;
};

// The value type a timeline output of an effect key's value kind carries (1 bool, 2 integer, 3 float,
// 4 vector, 5 string; any other kind: empty).
uint32_t EffectKeyOutputValueType(uint16_t valueKind);

} // namespace qel
