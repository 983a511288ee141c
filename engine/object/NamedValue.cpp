#include "engine/object/NamedValue.h"

#include <cmath>

namespace qel {

namespace {

NamedValueMap* g_globalNamedValues = nullptr;

// A float compared with 0: not-a-number counts as false.
bool NamedValueFloatIsTrue(float v) {
    return v != 0.0f && !std::isnan(v);
}

Vector3 NamedValueScalarVector(float s) {
    return Vector3{s, 0.0f, 0.0f, 0.0f};
}

// The result of a computed vector: the function's four floats, or zeros without a function or a result.
Vector3 NamedValueComputedVector(const NamedValue::Storage& value) {
    Vector3 out;
    if (value.computed.function == nullptr) {
        return out;
    }
    float buffer[4] = {};
    const auto function = reinterpret_cast<NamedValue::VectorFunction>(value.computed.function);
    if (const float* result = function(buffer, value.computed.context)) {
        out = Vector3{result[0], result[1], result[2], result[3]};
    }
    return out;
}

int32_t NamedValueComputedInt(const NamedValue::Storage& value) {
    return value.computed.function != nullptr
               ? reinterpret_cast<NamedValue::IntFunction>(value.computed.function)(value.computed.context)
               : 0;
}

float NamedValueComputedFloat(const NamedValue::Storage& value) {
    return value.computed.function != nullptr
               ? reinterpret_cast<NamedValue::FloatFunction>(value.computed.function)(value.computed.context)
               : 0.0f;
}

bool NamedValueComputedBool(const NamedValue::Storage& value) {
    return value.computed.function != nullptr &&
           reinterpret_cast<NamedValue::BoolFunction>(value.computed.function)(value.computed.context);
}

} // namespace

int32_t TruncateToInt(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483648.0f) {
        return INT32_MIN;
    }
    return int32_t(value);
}

bool NamedValue::GetBool() const {
    switch (tag) {
    case Tag_Vector3:
    case Tag_Vector4:
        return NamedValueFloatIsTrue(value.f[0]);
    case Tag_Int:
        return value.i != 0;
    case Tag_Float:
        return NamedValueFloatIsTrue(value.scalar);
    case Tag_Bool:
        return value.b != 0;
    case Tag_ComputedVector3:
    case Tag_ComputedVector4:
        return NamedValueFloatIsTrue(NamedValueComputedVector(value).x);
    case Tag_ComputedInt:
        return NamedValueComputedInt(value) != 0;
    case Tag_ComputedFloat:
        return NamedValueFloatIsTrue(NamedValueComputedFloat(value));
    case Tag_ComputedBool:
        return NamedValueComputedBool(value);
    default:
        return false;
    }
}

float NamedValue::GetFloat() const {
    switch (tag) {
    case Tag_Vector3:
    case Tag_Vector4:
        return value.f[0];
    case Tag_Int:
        return float(value.i);
    case Tag_Float:
        return value.scalar;
    case Tag_Bool:
        return value.b != 0 ? 1.0f : 0.0f;
    case Tag_ComputedVector3:
    case Tag_ComputedVector4:
        return NamedValueComputedVector(value).x;
    case Tag_ComputedInt:
        return float(NamedValueComputedInt(value));
    case Tag_ComputedFloat:
        return NamedValueComputedFloat(value);
    case Tag_ComputedBool:
        return NamedValueComputedBool(value) ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

int32_t NamedValue::GetInt() const {
    switch (tag) {
    case Tag_Int:
        return value.i;
    case Tag_ComputedInt:
        return NamedValueComputedInt(value);
    case Tag_Bool:
    case Tag_ComputedBool:
        return GetBool() ? 1 : 0;
    case Tag_Vector3:
    case Tag_Vector4:
    case Tag_Float:
    case Tag_ComputedVector3:
    case Tag_ComputedVector4:
    case Tag_ComputedFloat:
        return TruncateToInt(GetFloat());
    default:
        return 0;
    }
}

Vector3 NamedValue::GetVector() const {
    switch (tag) {
    case Tag_Vector3:
    case Tag_Vector4:
        return Vector3{value.f[0], value.f[1], value.f[2], 0.0f};
    case Tag_ComputedVector3:
    case Tag_ComputedVector4:
        return NamedValueComputedVector(value);
    case Tag_Int:
    case Tag_Float:
    case Tag_Bool:
    case Tag_ComputedInt:
    case Tag_ComputedFloat:
    case Tag_ComputedBool:
        return NamedValueScalarVector(GetFloat());
    default:
        return Vector3{};
    }
}

Vector3 NamedValue::GetVector4() const {
    switch (tag) {
    case Tag_Vector3:
    case Tag_Vector4:
        return Vector3{value.f[0], value.f[1], value.f[2], value.f[3]};
    case Tag_ComputedVector3: {
        Vector3 out = NamedValueComputedVector(value);
        out.w = 0.0f;
        return out;
    }
    default:
        return GetVector();
    }
}

void NamedValue::SetVector3(float x, float y, float z) {
    tag = Tag_Vector3;
    value.f[0] = x;
    value.f[1] = y;
    value.f[2] = z;
}

void NamedValue::SetVector4(float x, float y, float z, float w) {
    tag = Tag_Vector4;
    value.f[0] = x;
    value.f[1] = y;
    value.f[2] = z;
    value.f[3] = w;
}

void NamedValue::SetInt(int32_t v) {
    tag = Tag_Int;
    value.i = v;
}

void NamedValue::SetFloat(float v) {
    tag = Tag_Float;
    value.scalar = v;
}

void NamedValue::SetBool(bool v) {
    tag = Tag_Bool;
    value.b = v ? 1 : 0;
}

void NamedValue::BindVector3(VectorFunction function, void* context) {
    tag = Tag_ComputedVector3;
    value.computed.context = context;
    value.computed.function = reinterpret_cast<void (*)()>(function);
}

void NamedValue::BindVector4(VectorFunction function, void* context) {
    BindVector3(function, context);
    tag = Tag_ComputedVector4;
}

void NamedValue::BindInt(IntFunction function, void* context) {
    tag = Tag_ComputedInt;
    value.computed.context = context;
    value.computed.function = reinterpret_cast<void (*)()>(function);
}

void NamedValue::BindFloat(FloatFunction function, void* context) {
    tag = Tag_ComputedFloat;
    value.computed.context = context;
    value.computed.function = reinterpret_cast<void (*)()>(function);
}

void NamedValue::BindBool(BoolFunction function, void* context) {
    tag = Tag_ComputedBool;
    value.computed.context = context;
    value.computed.function = reinterpret_cast<void (*)()>(function);
}

bool NamedValue::Store(const NamedValue& incoming) {
    bool changed = tag != incoming.tag;
    switch (incoming.tag) {
    case Tag_Vector3:
        for (int i = 0; i < 3; ++i) {
            changed = changed || value.f[i] != incoming.value.f[i];
        }
        SetVector3(incoming.value.f[0], incoming.value.f[1], incoming.value.f[2]);
        return changed;
    case Tag_Vector4:
        for (int i = 0; i < 4; ++i) {
            changed = changed || value.f[i] != incoming.value.f[i];
        }
        SetVector4(incoming.value.f[0], incoming.value.f[1], incoming.value.f[2], incoming.value.f[3]);
        return changed;
    case Tag_Int:
        changed = changed || value.i != incoming.value.i;
        SetInt(incoming.value.i);
        return changed;
    case Tag_Float:
        changed = changed || std::fabs(value.scalar - incoming.value.scalar) >= 0.001f;
        SetFloat(incoming.value.scalar);
        return changed;
    case Tag_Bool:
        changed = changed || value.b != incoming.value.b;
        SetBool(incoming.value.b != 0);
        return changed;
    default:
        // Computed bindings replace the record whole.
        changed = changed || std::memcmp(&value, &incoming.value, sizeof(value)) != 0;
        value = incoming.value;
        tag = incoming.tag;
        return changed;
    }
}

NamedValueMap* NamedValueMap::GetGlobal() {
    return g_globalNamedValues;
}

void NamedValueMap::CreateGlobal() {
    DestroyGlobal();
    void* memory = ContainerAlloc(sizeof(NamedValueMap));
    g_globalNamedValues = memory != nullptr ? new (memory) NamedValueMap() : nullptr;
}

void NamedValueMap::DestroyGlobal() {
    if (g_globalNamedValues == nullptr) {
        return;
    }
    g_globalNamedValues->~NamedValueMap();
    ContainerFree(g_globalNamedValues);
    g_globalNamedValues = nullptr;
}

} // namespace qel
