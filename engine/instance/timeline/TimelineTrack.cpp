#include "engine/instance/timeline/TimelineTrack.h"

#include "engine/core/string/SharedString.h"
#include "engine/instance/timeline/TimelineCurve.h"
#include "engine/instance/timeline/TimelineData.h"
#include "engine/instance/timeline/TimelineStateMachine.h"
#include "engine/object/InstanceRef.h"

#include <cmath>
#include <cstring>

namespace qel {

namespace {

constexpr float SortEpsilon = 0.00001f;

TimelinePostNodeInput s_postNodeInput = nullptr;

const uint8_t* KeyAt(const uint8_t* row, uint32_t index) {
    return ReadTimelineField<const uint8_t*>(row, TimelineRow_Keys) + uint64_t(index) * TimelineKey_Size;
}

float KeyTime(const uint8_t* key) {
    return ReadTimelineField<float>(key, TimelineKey_Time);
}

float KeyComponent(const uint8_t* key, uint32_t index) {
    return ReadTimelineField<float>(key, TimelineKey_Value + index * 4);
}

// The fraction of x between two key times: 0 at A (unless A and B coincide), 1 at or past a degenerate span.
float Fraction(float x, float a, float b) {
    if (x == a && x != b) {
        return 0.0f;
    }
    if (x != b && a != b) {
        return (x - a) / (b - a);
    }
    return 1.0f;
}

ActionGraphValue Blend(int16_t type, const uint8_t* keyA, const uint8_t* keyB, float r,
                       const Instance* owner) {
    const float u = 1.0f - r;
    ActionGraphValue value;
    switch (type) {
    case TimelineValue_Bool:
    case TimelineValue_String:
    case TimelineValue_InstanceRef:
        return ConvertTimelineKeyValue(type, r == 1.0f ? keyB : keyA, owner);
    case TimelineValue_Int: {
        const float a = float(ReadTimelineField<int32_t>(keyA, TimelineKey_Value));
        const float b = float(ReadTimelineField<int32_t>(keyB, TimelineKey_Value));
        value.Set(ActionGraphValue::Type_Int, TimelineTruncToInt32(a * u + b * r));
        return value;
    }
    case TimelineValue_UInt: {
        const float a = float(ReadTimelineField<uint32_t>(keyA, TimelineKey_Value));
        const float b = float(ReadTimelineField<uint32_t>(keyB, TimelineKey_Value));
        value.Set(ActionGraphValue::Type_UInt, TimelineTruncToUInt32(a * u + b * r));
        return value;
    }
    case TimelineValue_Float:
        value.Set(ActionGraphValue::Type_Float, KeyComponent(keyA, 0) * u + KeyComponent(keyB, 0) * r);
        return value;
    case TimelineValue_Vector:
    case TimelineValue_Vector2:
    case TimelineValue_Rotation: {
        const float scale = type == TimelineValue_Rotation ? TimelineDegreesToRadians : 1.0f;
        float v[3];
        for (uint32_t i = 0; i < 3; ++i) {
            v[i] = KeyComponent(keyA, i) * scale * u + KeyComponent(keyB, i) * scale * r;
        }
        value.Set(ActionGraphValue::Type_Vector, v);
        return value;
    }
    case TimelineValue_Color: {
        uint32_t packed = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            const float a = float(keyA[TimelineKey_Value + i]) * TimelineByteToUnit;
            const float b = float(keyB[TimelineKey_Value + i]) * TimelineByteToUnit;
            packed |= uint32_t(TimelineTruncToByte((a * u + b * r) * 255.0f)) << (8 * i);
        }
        value.Set(ActionGraphValue::Type_UInt, packed);
        return value;
    }
    default:
        return value;
    }
}

} // namespace

void SetTimelinePostNodeInput(TimelinePostNodeInput post) {
    s_postNodeInput = post;
}

ActionGraphValue ConvertTimelineKeyValue(int16_t rowValueType, const uint8_t* key, const Instance* owner) {
    ActionGraphValue value;
    const uint8_t* data = key + TimelineKey_Value;
    switch (rowValueType) {
    case TimelineValue_Bool:
        value.Set(ActionGraphValue::Type_Bool, uint8_t(data[0]));
        break;
    case TimelineValue_Int:
        value.Set(ActionGraphValue::Type_Int, ReadTimelineField<int32_t>(data, 0));
        break;
    case TimelineValue_Float:
        value.Set(ActionGraphValue::Type_Float, ReadTimelineField<float>(data, 0));
        break;
    case TimelineValue_UInt:
    case TimelineValue_Color: // passed on packed
        value.Set(ActionGraphValue::Type_UInt, ReadTimelineField<uint32_t>(data, 0));
        break;
    case TimelineValue_Vector:
    case TimelineValue_Vector2:
    case TimelineValue_Rotation: {
        float v[3];
        for (uint32_t i = 0; i < 3; ++i) {
            v[i] = ReadTimelineField<float>(data, i * 4);
            if (rowValueType == TimelineValue_Rotation) {
                v[i] *= TimelineDegreesToRadians;
            }
        }
        value.Set(ActionGraphValue::Type_Vector, v);
        break;
    }
    case TimelineValue_String: {
        value.type = ActionGraphValue::Type_String;
        value.string = SharedString::Create(ReadTimelineField<const char*>(data, 0));
        if (value.string != nullptr) {
            value.string->AddRef();
        }
        break;
    }
    case TimelineValue_InstanceRef: {
        InstanceRef reference;
        reference.InitWithOwnerOrEmpty(data, owner);
        value.Set(ActionGraphValue::Type_UniqueID, reference.GetUniqueID());
        break;
    }
    default:
        break;
    }
    return value;
}

// ---- Events ------------------------------------------------------------------------------------------

bool IAGTimelineTrackEvent::SortsBefore(const IAGTimelineTrackEvent& other) const {
    if (m_time < other.m_time - SortEpsilon) {
        return true;
    }
    if (std::fabs(m_time - other.m_time) >= SortEpsilon) {
        return false;
    }
    return m_order < other.m_order;
}

TimelineActionTrackEvent::TimelineActionTrackEvent(float time, uint32_t order, const ActionGraphValue& value,
                                                   ActionGraphNode* node)
    : IAGTimelineTrackEvent(time, order), m_value(value), m_node(node) {}

TimelineActionTrackEvent::~TimelineActionTrackEvent() {
    m_value.ReleaseString();
}

void TimelineActionTrackEvent::Fire() {
    if (s_postNodeInput != nullptr && m_node != nullptr) {
        s_postNodeInput(m_node, 0, m_value);
    }
}

void TimelineActionGraphOutputTrackEvent::Fire() {
    if (m_machine == nullptr) {
        return;
    }
    ActionGraphValue value;
    value.payload[0] = 1;
    m_machine->FireOutput(m_hash, ActionGraphValue::Type_Empty, value);
}

// ---- Tracks ------------------------------------------------------------------------------------------

TimelineTrack::TimelineTrack(const uint8_t* record, ITimelineTrackHost* host)
    : m_record(record), m_host(host) {
    const uint32_t rowCount = ReadTimelineField<uint32_t>(record, TimelineTrack_RowCount);
    m_rowStates.Resize(rowCount);
    m_curveRows.Resize(rowCount, nullptr);
    for (uint32_t r = 0; r < rowCount; ++r) {
        const uint8_t* row = Row(r);
        const uint32_t keyCount = ReadTimelineField<uint32_t>(row, TimelineRow_KeyCount);
        bool hasCurves = false;
        for (uint32_t k = 0; k < keyCount && !hasCurves; ++k) {
            hasCurves = ReadTimelineField<uint32_t>(KeyAt(row, k), TimelineKey_ChannelCount) != 0;
        }
        if (!hasCurves) {
            continue;
        }
        if (CurveType* curve = CreateCurveType(ReadTimelineField<int16_t>(row, TimelineRow_ValueType))) {
            m_curveRows[r] = new TimelineCurveRow{curve, nullptr, nullptr};
        }
    }
}

TimelineTrack::~TimelineTrack() {
    for (TimelineCurveRow* curveRow : m_curveRows) {
        if (curveRow != nullptr) {
            delete curveRow->curve;
            delete curveRow;
        }
    }
}

const uint8_t* TimelineTrack::Row(uint32_t index) const {
    return ReadTimelineField<const uint8_t*>(m_record, TimelineTrack_Rows) +
           uint64_t(index) * TimelineRow_Size;
}

ActionGraphValue TimelineTrack::ComputeKeyValue(uint32_t rowIndex, uint32_t keyIndex, float x) {
    const uint8_t* row = Row(rowIndex);
    const int16_t type = ReadTimelineField<int16_t>(row, TimelineRow_ValueType);
    const Instance* owner = m_host != nullptr ? m_host->GetTimelineOwnerInstance() : nullptr;
    const uint8_t* keyA = KeyAt(row, keyIndex);
    if (keyIndex + 1 >= ReadTimelineField<uint32_t>(row, TimelineRow_KeyCount)) {
        return ConvertTimelineKeyValue(type, keyA, owner);
    }
    const uint8_t* keyB = KeyAt(row, keyIndex + 1);
    const float a = KeyTime(keyA);
    const float b = KeyTime(keyB);
    if (TimelineCurveRow* curveRow = m_curveRows[rowIndex]) {
        if (curveRow->keyA != keyA || curveRow->keyB != keyB) {
            curveRow->keyA = keyA;
            curveRow->keyB = keyB;
            curveRow->curve->SetUpChannels(keyA);
        }
        ActionGraphValue value;
        curveRow->curve->Evaluate(value, Fraction(x, a, b), keyA, keyB);
        return value;
    }
    float r = 0.0f;
    switch (ReadTimelineField<int16_t>(row, TimelineRow_Interpolation)) {
    case TimelineInterpolation_Step:
        break;
    case TimelineInterpolation_Linear:
        r = Fraction(x, a, b);
        break;
    case TimelineInterpolation_Smooth:
        r = Fraction(x, a, b);
        r = 3.0f * r * r - 2.0f * r * r * r;
        break;
    default:
        return ActionGraphValue{};
    }
    return Blend(type, keyA, keyB, r, owner);
}

void TimelineActionTrack::FireRange(float from, float to, bool seekOnly) {
    const bool forward = to >= from;
    const uint32_t seekByte = forward ? TimelineKey_SeekForward : TimelineKey_SeekBackward;
    for (uint32_t r = 0; r < m_rowStates.GetCount(); ++r) {
        if (m_rowStates[r].exposed) {
            continue; // fed from outside the timeline
        }
        const uint8_t* row = Row(r);
        const uint32_t keyCount = ReadTimelineField<uint32_t>(row, TimelineRow_KeyCount);
        for (uint32_t k = 0; k < keyCount; ++k) {
            const uint8_t* key = KeyAt(row, k);
            if (seekOnly && key[seekByte] == 0) {
                continue;
            }
            const float time = KeyTime(key);
            float at = 0.0f;
            bool fires = false;
            if (key[TimelineKey_Continuous] != 0 && k + 1 < keyCount) {
                // Fires at the play head on every pass while it lies between this key and the next.
                fires = time <= to && to < KeyTime(KeyAt(row, k + 1));
                at = to;
            } else {
                fires = forward ? (from <= time && time < to) : (to <= time && time < from);
                at = time;
            }
            if (fires && m_host != nullptr) {
                const ActionGraphValue value = ComputeKeyValue(r, k, at);
                m_host->QueueEvent(new TimelineActionTrackEvent(
                    at, ReadTimelineField<uint32_t>(key, TimelineKey_Order), value, m_rowStates[r].node));
            }
        }
    }
}

void TimelineActionGraphOutputTrack::FireRange(float from, float to, bool seekOnly) {
    if (m_rowStates.GetCount() != 1 || m_host == nullptr) {
        return;
    }
    const uint8_t* row = Row(0);
    const uint32_t keyCount = ReadTimelineField<uint32_t>(row, TimelineRow_KeyCount);
    const bool forward = to >= from;
    const uint32_t seekByte = forward ? TimelineKey_SeekForward : TimelineKey_SeekBackward;
    for (uint32_t k = 0; k < keyCount; ++k) {
        const uint8_t* key = KeyAt(row, k);
        if (seekOnly && key[seekByte] == 0) {
            continue;
        }
        const float time = KeyTime(key);
        if (forward ? InForwardRange(time, from, to) : InBackwardRange(time, from, to)) {
            // One output per pass: the first key in range.
            const char* name = ReadTimelineField<const char*>(m_record, TimelineTrack_Name);
            m_host->QueueEvent(new TimelineActionGraphOutputTrackEvent(
                time, ReadTimelineField<uint32_t>(key, TimelineKey_Order), TimelineNameHash(name),
                m_host->GetTimelineMachine()));
            return;
        }
    }
}

} // namespace qel
