#include "engine/instance/timeline/FXATimeline.h"

#include "engine/instance/Instance.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/timeline/TimelineCamera.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelineInstance.h"
#include "engine/instance/timeline/TimelineInstanceServices.h"
#include "engine/instance/timeline/TimelineOwner.h"
#include "engine/instance/timeline/TimelinePlacement.h"

namespace qel {

namespace {

// Calls fn(key, kind, keyData) for every enabled key of the array, up to its end mark.
template <typename Fn> void ForEachEffectKey(const uint8_t* effectKeys, Fn&& fn) {
    const uint8_t* key = ReadTimelineField<const uint8_t*>(effectKeys, EffectKeyRecord_Keys);
    for (; key != nullptr; key += EffectKey_Size) {
        const uint16_t flags = ReadTimelineField<uint16_t>(key, EffectKey_Flags);
        if (flags == EffectKeyFlags_End) {
            return;
        }
        if ((flags & EffectKeyFlags_Disabled) == 0) {
            fn(key, uint16_t(flags & EffectKeyFlags_KindMask), ReadTimelineField<const uint8_t*>(key, EffectKey_Data));
        }
    }
}

int32_t FrameOf(float seconds) {
    return int32_t(seconds * FXATimeline::FramesPerSecond);
}

} // namespace

uint32_t EffectKeyOutputValueType(uint16_t valueKind) {
    switch (valueKind) {
    case 1:
        return ActionGraphValue::Type_Bool;
    case 2:
        return ActionGraphValue::Type_Int;
    case 3:
        return ActionGraphValue::Type_Float;
    case 4:
        return ActionGraphValue::Type_Vector;
    case 5:
        return ActionGraphValue::Type_String;
    default:
        return ActionGraphValue::Type_Empty;
    }
}

FXATimeline::FXATimeline(const uint8_t* effectKeys, TimelinePlacement* placement)
    : m_effectKeys(effectKeys), m_placement(placement) {
    m_placement->GetMachine().AddListener(this);
    m_placement->GetMachine().AddDelegate(this);
}

FXATimeline::~FXATimeline() {
    if (m_placement != nullptr) {
        m_placement->GetMachine().RemoveListener(this);
        m_placement->GetMachine().RemoveDelegate(this);
    }
}

void FXATimeline::OnMachineDestroyed() {
    m_placement = nullptr;
}

void FXATimeline::OnEnterLoading(TimelineOwner* owner) {
    TimelineStateMachine& machine = m_placement->GetMachine();
    ForEachEffectKey(m_effectKeys, [&](const uint8_t*, uint16_t kind, const uint8_t* data) {
        // Only the data of these kinds are read here (and checked with the record).
        if (data == nullptr || (kind != 0 && kind != 1 && kind != 4)) {
            return;
        }
        const uint16_t dataType = ReadTimelineField<uint16_t>(data, 0);
        if (kind == 4 && dataType == EffectKeyDataType_Output) {
            machine.DeclareOutput(
                TimelineNameHash(ReadTimelineField<const char*>(data, EffectKeyData_OutputName)),
                EffectKeyOutputValueType(ReadTimelineField<uint16_t>(data, EffectKeyData_OutputKind)));
        } else if (kind == 0 && data[0] == 0) {
            machine.DeclareInput(ReadTimelineField<const char*>(data, EffectKeyData_Kind0Name));
        } else if (kind == 4 && dataType == EffectKeyDataType_Animation) {
            machine.DeclareInput(ReadTimelineField<const char*>(data, EffectKeyData_ActorName));
        } else if (kind == 1 && dataType == EffectKeyDataType_Input) {
            machine.DeclareInput(ReadTimelineField<const char*>(data, EffectKeyData_Kind1Name));
        }
    });

    // In interaction mode the users of the timeline's interactable become its actors, by actor slot.
    const TimelineActorServices& actors = GetTimelineActorServices();
    if (owner == nullptr || !owner->properties.interactionMode || actors.interactableUser == nullptr) {
        return;
    }
    const uint8_t* record = m_placement->GetPlacementRecord();
    const uint8_t* slots = ReadTimelineField<const uint8_t*>(record, TimelinePlacementRecord_ActorSlots);
    const uint32_t count = ReadTimelineField<uint32_t>(record, TimelinePlacementRecord_ActorSlotCount);
    for (uint32_t i = 0; slots != nullptr && i < count; ++i) {
        const uint8_t* slot = slots + uint64_t(i) * TimelineActorSlot_Size;
        const char* name = ReadTimelineField<const char*>(slot, TimelineActorSlot_Name);
        const int32_t slotId = ReadTimelineField<int32_t>(slot, TimelineActorSlot_SlotId);
        if (slotId == -1 || name == nullptr || name[0] == '\0') {
            continue;
        }
        const uint64_t user = actors.interactableUser(m_placement->GetInstance(), slotId);
        if (user != 0) {
            FindOrCreateTimelineInstance(user, m_placement)->AddName(TimelineNameHash(name));
        }
    }
}

void FXATimeline::OnStart() {
    m_currentFrame = 0;
    m_nextFrame = 0;
    const TimelineActorServices& actors = GetTimelineActorServices();
    if (actors.startFXComponent != nullptr && m_placement->GetInstance() != nullptr) {
        actors.startFXComponent(m_placement->GetInstance());
    }
}

void FXATimeline::OnTimeChanged(TimelineStatus&) {
    m_currentFrame = FrameOf(m_placement->GetCurrentTime());
}

void FXATimeline::Step() {
    int32_t frame = FrameOf(m_placement->GetCurrentTime());
    // A camera cinematic follows the frame its camera shows.
    if (GetTimelineCamera().GetPlacement() == m_placement) {
        frame = int32_t(GetTimelineCamera().GetCurrentFrame());
    }
    m_nextFrame = frame + 1;
    FireFrames(m_currentFrame, m_nextFrame);
    m_currentFrame = m_nextFrame;
}

void FXATimeline::UpdatePlaying(TimelineStatus&) {
    Step();
}

void FXATimeline::UpdateSkipping(TimelineStatus& status) {
    if (status.requested == TimelineState_Skipping) {
        Step();
    }
}

void FXATimeline::OnStop(bool) {
    if (m_placement == nullptr) {
        return;
    }
    // The keys of the last frame, unless play has already passed them (a timeline that played to its end).
    const int32_t last = FrameOf(m_placement->GetDuration());
    FireFrames(m_currentFrame > last ? last + 1 : last, last + 1);
}

void FXATimeline::FireFrames(int32_t from, int32_t to) {
    Instance* instance = m_placement->GetInstance();
    if (instance == nullptr || from >= to) {
        return;
    }
    ForEachEffectKey(m_effectKeys, [&](const uint8_t* key, uint16_t kind, const uint8_t*) {
        const int32_t frame = ReadTimelineField<int16_t>(key, EffectKey_Frame);
        if (from <= frame && frame < to) {
            instance->PlayEventResponse(key, kind, InstanceResponseParams());
        }
    });
}

} // namespace qel
