#include "engine/instance/timeline/TimelineCurve.h"

#include "engine/instance/timeline/TimelineData.h"

#include <cmath>
#include <cstring>

namespace qel {

namespace {

float Lerp(float t, float a, float b) {
    return (1.0f - t) * a + t * b;
}

float KeyFloat(const uint8_t* key, uint32_t index) {
    return ReadTimelineField<float>(key, TimelineKey_Value + index * 4);
}

} // namespace

int32_t TimelineTruncToInt32(float value) {
    if (!(value == value)) {
        return 0;
    }
    if (value >= 2147483647.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return int32_t(value);
}

uint32_t TimelineTruncToUInt32(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    if (value >= 4294967295.0f) {
        return UINT32_MAX;
    }
    return uint32_t(value);
}

uint8_t TimelineTruncToByte(float value) {
    const uint32_t v = TimelineTruncToUInt32(value);
    return uint8_t(v > 255 ? 255 : v);
}

uint64_t TimelineNameHash64(const char* name) {
    uint64_t h = 0;
    if (name == nullptr) {
        return h;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        h ^= h * 32u + h / 4u + uint64_t(int64_t(static_cast<signed char>(*c)));
    }
    return h;
}

float CurveInterpolation::Parameter(uint32_t index) const {
    float value = 0.0f;
    if (m_parameters != nullptr) {
        std::memcpy(&value, m_parameters + index * 4, sizeof(value));
    }
    return value;
}

float LinearInterpolation::Interpolate(float t, float a, float b) const {
    return Lerp(t, a, b);
}

float StepInterpolation::Interpolate(float, float a, float) const {
    return a;
}

float BezierInterpolation::Interpolate(float t, float a, float b) const {
    const float c1 = Parameter(1);
    const float c2 = Parameter(3);
    const float ab = Lerp(t, a, c1);
    const float bc = Lerp(t, c1, c2);
    const float cd = Lerp(t, c2, b);
    const float abc = Lerp(t, ab, bc);
    const float bcd = Lerp(t, bc, cd);
    return Lerp(t, abc, bcd);
}

CurveType::~CurveType() {
    ClearChannels();
}

void CurveType::ClearChannels() {
    for (auto& node : m_channels) {
        delete node.value.interpolation;
    }
    m_channels.Clear();
}

void CurveType::SetUpChannels(const uint8_t* key) {
    ClearChannels();
    const uint32_t count = ReadTimelineField<uint32_t>(key, TimelineKey_ChannelCount);
    const uint8_t* channels = ReadTimelineField<const uint8_t*>(key, TimelineKey_Channels);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* channel = channels + uint64_t(i) * TimelineChannel_Size;
        const char* name = ReadTimelineField<const char*>(channel, TimelineChannel_Name);
        CurveInterpolation* interpolation = nullptr;
        switch (ReadTimelineField<int16_t>(channel, TimelineChannel_Interpolation)) {
        case TimelineChannelInterpolation_Step:
            interpolation = new StepInterpolation;
            break;
        case TimelineChannelInterpolation_Bezier:
            interpolation = new BezierInterpolation;
            break;
        default:
            interpolation = new LinearInterpolation;
            break;
        }
        interpolation->SetParameters(channel + TimelineChannel_Parameters);
        Entry* entry = m_channels.FindOrAdd(TimelineNameHash64(name));
        if (entry == nullptr) {
            delete interpolation;
            continue;
        }
        delete entry->interpolation; // a channel named twice: the later one counts
        *entry = Entry{name, interpolation};
    }
}

float CurveType::Channel(const char* name, float t, float a, float b) const {
    const auto found = m_channels.Find(TimelineNameHash64(name));
    if (!found.IsEnd() && found->value.name != nullptr && std::strcmp(found->value.name, name) == 0) {
        return found->value.interpolation->Interpolate(t, a, b);
    }
    return m_default.Interpolate(t, a, b);
}

void FloatCurveType::Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA,
                              const uint8_t* keyB) const {
    out.Set(GetValueType(), Channel("Float", t, KeyFloat(keyA, 0), KeyFloat(keyB, 0)));
}

void Int32CurveType::Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA,
                              const uint8_t* keyB) const {
    const float a = float(ReadTimelineField<int32_t>(keyA, TimelineKey_Value));
    const float b = float(ReadTimelineField<int32_t>(keyB, TimelineKey_Value));
    out.Set(GetValueType(), TimelineTruncToInt32(Channel("0", t, a, b)));
}

void UInt32CurveType::Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA,
                               const uint8_t* keyB) const {
    const float a = float(ReadTimelineField<uint32_t>(keyA, TimelineKey_Value));
    const float b = float(ReadTimelineField<uint32_t>(keyB, TimelineKey_Value));
    out.Set(GetValueType(), TimelineTruncToUInt32(Channel("0", t, a, b)));
}

void Color32CurveType::Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA,
                                const uint8_t* keyB) const {
    static const char* const names[4] = {"R", "G", "B", "A"};
    uint32_t packed = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        const float a = float(keyA[TimelineKey_Value + i]) * TimelineByteToUnit;
        const float b = float(keyB[TimelineKey_Value + i]) * TimelineByteToUnit;
        packed |= uint32_t(TimelineTruncToByte(Channel(names[i], t, a, b) * 255.0f)) << (8 * i);
    }
    out.Set(GetValueType(), packed);
}

void Vector3CurveType::Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA,
                                const uint8_t* keyB) const {
    static const char* const names[3] = {"X", "Y", "Z"};
    float v[3];
    for (uint32_t i = 0; i < 3; ++i) {
        v[i] = Channel(names[i], t, KeyFloat(keyA, i), KeyFloat(keyB, i));
    }
    out.Set(GetValueType(), v);
}

void RotationCurveType::Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA,
                                 const uint8_t* keyB) const {
    Vector3CurveType::Evaluate(out, t, keyA, keyB);
    float v[3];
    std::memcpy(v, out.payload, sizeof(v));
    for (float& c : v) {
        c *= TimelineDegreesToRadians;
    }
    out.Set(GetValueType(), v);
}

CurveType* CreateCurveType(int16_t rowValueType) {
    switch (rowValueType) {
    case TimelineValue_Int:
        return new Int32CurveType;
    case TimelineValue_Float:
        return new FloatCurveType;
    case TimelineValue_UInt:
        return new UInt32CurveType;
    case TimelineValue_Color:
        return new Color32CurveType;
    case TimelineValue_Vector:
    case TimelineValue_Vector2:
        return new Vector3CurveType;
    case TimelineValue_Rotation:
        return new RotationCurveType;
    default:
        return nullptr;
    }
}

} // namespace qel
