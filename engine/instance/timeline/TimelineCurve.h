// Curves of timeline keys: per-channel interpolations (linear, step, cubic Bezier) and the curve classes of
// the row value types, which evaluate a value between two keys from their curve channels.
//
// An interpolation keeps a pointer to its channel's four parameters in the loaded timeline data (not a copy);
// the data outlive the curve. A curve owns the interpolation objects of its channel map; a channel name it
// has no interpolation for uses its default linear interpolation. Values whose evaluation falls outside
// their integer range are clamped to it. Main thread only.
#pragma once

#include "engine/core/container/HashMap.h"
#include "engine/instance/timeline/ActionGraphValue.h"

#include <cstdint>

namespace qel {

// Degrees to radians, and a byte of a colour to 0..1.
constexpr float TimelineDegreesToRadians = 0.017453292f;
constexpr float TimelineByteToUnit = 0.003921569f;

class CurveInterpolation {
public:
    virtual ~CurveInterpolation() = default;
    virtual float Interpolate(float t, float a, float b) const = 0;
    // Keeps the pointer to the channel's four f32 parameters.
    void SetParameters(const uint8_t* parameters) { m_parameters = parameters; }

protected:
    float Parameter(uint32_t index) const;
    const uint8_t* m_parameters = nullptr;
};

class LinearInterpolation final : public CurveInterpolation {
public:
    float Interpolate(float t, float a, float b) const override;
};

class StepInterpolation final : public CurveInterpolation {
public:
    float Interpolate(float t, float a, float b) const override;
};

// The cubic Bezier from a to b with the second and fourth parameters as inner control values.
class BezierInterpolation final : public CurveInterpolation {
public:
    float Interpolate(float t, float a, float b) const override;
};

// The 64-bit form of the timeline name hash, keying curve channels by name.
uint64_t TimelineNameHash64(const char* name);

class CurveType {
public:
    explicit CurveType(uint64_t bucketHint) : m_channels(bucketHint) {}
    virtual ~CurveType();
    CurveType(const CurveType&) = delete;
    CurveType& operator=(const CurveType&) = delete;

    virtual uint32_t GetValueType() const = 0;
    // out = the value at fraction t between keys A and B (key records), computed per channel.
    virtual void Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA, const uint8_t* keyB) const = 0;

    // Deletes the channel interpolations, then makes one per curve channel of the key.
    void SetUpChannels(const uint8_t* key);

protected:
    // Interpolate with the named channel's interpolation (the default linear one when there is none).
    float Channel(const char* name, float t, float a, float b) const;

private:
    struct Entry {
        const char* name;
        CurveInterpolation* interpolation;
    };
    void ClearChannels();

    LinearInterpolation m_default;
    HashMap64<Entry> m_channels;
};

class FloatCurveType final : public CurveType {
public:
    FloatCurveType() : CurveType(0) {}
    uint32_t GetValueType() const override { return ActionGraphValue::Type_Float; }
    void Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA, const uint8_t* keyB) const override;
};

class Int32CurveType final : public CurveType {
public:
    Int32CurveType() : CurveType(0) {}
    uint32_t GetValueType() const override { return ActionGraphValue::Type_Int; }
    void Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA, const uint8_t* keyB) const override;
};

class UInt32CurveType final : public CurveType {
public:
    UInt32CurveType() : CurveType(0) {}
    uint32_t GetValueType() const override { return ActionGraphValue::Type_UInt; }
    void Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA, const uint8_t* keyB) const override;
};

class Color32CurveType final : public CurveType {
public:
    Color32CurveType() : CurveType(4) {}
    uint32_t GetValueType() const override { return ActionGraphValue::Type_UInt; }
    void Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA, const uint8_t* keyB) const override;
};

class Vector3CurveType : public CurveType {
public:
    Vector3CurveType() : CurveType(3) {}
    uint32_t GetValueType() const override { return ActionGraphValue::Type_Vector; }
    void Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA, const uint8_t* keyB) const override;
};

// Keys in degrees, values in radians.
class RotationCurveType final : public Vector3CurveType {
public:
    void Evaluate(ActionGraphValue& out, float t, const uint8_t* keyA, const uint8_t* keyB) const override;
};

// The curve class of a row value type, or null for types without one (bool, string, instance reference).
CurveType* CreateCurveType(int16_t rowValueType);

// Saturating conversions of a computed float: NaN gives 0.
int32_t TimelineTruncToInt32(float value);
uint32_t TimelineTruncToUInt32(float value);
uint8_t TimelineTruncToByte(float value);

} // namespace qel
