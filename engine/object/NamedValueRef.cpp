#include "engine/object/NamedValueRef.h"

#include "engine/core/net/NetObject.h"
#include "engine/instance/Instance.h"
#include "engine/object/NamedValue.h"
#include "engine/object/NamedValueComponent.h"

#include <cstring>
#include <strings.h>

namespace qel {

namespace {

// The rest of the text after a prefix matched without regard to case, or null.
const char* NamedValueAfterPrefix(const char* text, const char* prefix) {
    const size_t length = std::strlen(prefix);
    return strncasecmp(text, prefix, length) == 0 ? text + length : nullptr;
}

template <typename T> T NamedValueReadOperand(const void* operand, uint32_t offset) {
    T value{};
    if (operand != nullptr) {
        std::memcpy(&value, static_cast<const uint8_t*>(operand) + offset, sizeof(T));
    }
    return value;
}

template <typename T> bool NamedValueCompare(T value, T operand, int32_t comparison) {
    switch (comparison) {
    case 0:
        return value < operand;
    case 1:
        return value <= operand;
    case 2:
        return value == operand;
    case 3:
        return value != operand;
    case 4:
        return value > operand;
    case 5:
        return value >= operand;
    default:
        return false;
    }
}

// Within 50 units: the squared distance below 2500.
constexpr float NamedValuePositionRadiusSquared = 2500.0f;

} // namespace

NamedValueRef& NamedValueRef::Parse(const char* text) {
    symbol = Symbol();
    if (text == nullptr) {
        return *this;
    }
    if (const char* rest = NamedValueAfterPrefix(text, "global.")) {
        kind = Kind_Global;
        symbol = Symbol::FromName(rest);
    } else if (NamedValueAfterPrefix(text, "intro.") != nullptr) {
        kind = Kind_Intro;
    } else if (NamedValueAfterPrefix(text, "instance.") != nullptr) {
        kind = Kind_Instance;
    } else if (const char* rest = NamedValueAfterPrefix(text, "option.")) {
        kind = Kind_Option;
        symbol = Symbol::FromName(rest);
    }
    return *this;
}

NamedValueRef& NamedValueRef::Init(int32_t newKind, Symbol newSymbol, uint64_t newOwner) {
    kind = newKind;
    switch (newKind) {
    case Kind_Global:
    case Kind_Option:
        symbol = newSymbol;
        break;
    case Kind_Instance:
    case Kind_InstanceLocal:
        symbol = newSymbol;
        owner = newOwner;
        break;
    default:
        break;
    }
    return *this;
}

NamedValueRef& NamedValueRef::InitFromDesignScope(int32_t scope, const char* name, uint64_t newOwner) {
    switch (scope) {
    case 0:
        return Init(Kind_Global, Symbol::FromName(name), newOwner);
    case 1:
        return Init(Kind_Intro, Symbol(), newOwner);
    case 2:
        return Init(Kind_Instance, Symbol::FromName(name), newOwner);
    case 3:
        return Init(Kind_Option, Symbol::FromName(name), newOwner);
    default:
        return Parse("");
    }
}

NamedValueComponent* NamedValueRef::GetInstanceNamedValues() const {
    return Instance::GetNamedValueComponent(owner);
}

const NamedValue* NamedValueRef::Resolve() const {
    switch (kind) {
    case Kind_Global: {
        const NamedValueMap* global = NamedValueMap::GetGlobal();
        return global != nullptr ? global->Find(symbol) : nullptr;
    }
    case Kind_Instance:
    case Kind_InstanceLocal: {
        const NamedValueComponent* component = GetInstanceNamedValues();
        return component != nullptr ? component->FindValue(symbol) : nullptr;
    }
    default:
        return nullptr;
    }
}

Vector3 NamedValueRef::GetVector() const {
    const NamedValue* value = Resolve();
    return value != nullptr ? value->GetVector() : Vector3{};
}

Vector3 NamedValueRef::GetVector4() const {
    const NamedValue* value = Resolve();
    return value != nullptr ? value->GetVector4() : Vector3{};
}

bool NamedValueRef::GetBool() const {
    const NamedValue* value = Resolve();
    return value != nullptr && value->GetBool();
}

float NamedValueRef::GetFloat() const {
    const NamedValue* value = Resolve();
    return value != nullptr ? value->GetFloat() : 0.0f;
}

int32_t NamedValueRef::GetInt() const {
    const NamedValue* value = Resolve();
    return value != nullptr ? value->GetInt() : 0;
}

bool NamedValueRef::CanWrite() const {
    if (kind != Kind_Instance) {
        return true;
    }
    const NamedValueComponent* component = GetInstanceNamedValues();
    return component == nullptr || component->CanWrite(symbol);
}

void NamedValueRef::Write(const NamedValue& incoming) {
    NamedValueMap* map = nullptr;
    NamedValueComponent* component = nullptr;
    if (kind == Kind_Global) {
        map = NamedValueMap::GetGlobal();
    } else if (kind == Kind_Instance || kind == Kind_InstanceLocal) {
        component = GetInstanceNamedValues();
        if (component == nullptr) {
            // Only a live owner gets a component: a stale handle's slot belongs to another instance.
            component = NamedValueComponent::CreateAndAttach(owner);
        }
        map = component != nullptr ? &component->GetValues() : nullptr;
    }
    if (map == nullptr) {
        return;
    }
    NamedValue* value = map->FindOrAdd(symbol);
    if (value == nullptr) {
        return;
    }
    if (!NetHasSession()) {
        value->Store(incoming);
        return;
    }
    if (!CanWrite()) {
        return;
    }
    if (value->Store(incoming) && kind == Kind_Instance) {
        component->ReplicateChange(symbol, *value);
    }
}

NamedValueRef& NamedValueRef::SetVector3(float x, float y, float z) {
    NamedValue incoming;
    incoming.SetVector3(x, y, z);
    Write(incoming);
    return *this;
}

NamedValueRef& NamedValueRef::SetVector4(float x, float y, float z, float w) {
    NamedValue incoming;
    incoming.SetVector4(x, y, z, w);
    Write(incoming);
    return *this;
}

NamedValueRef& NamedValueRef::SetFloat(float v) {
    NamedValue incoming;
    incoming.SetFloat(v);
    Write(incoming);
    return *this;
}

NamedValueRef& NamedValueRef::SetBool(bool v) {
    NamedValue incoming;
    incoming.SetBool(v);
    Write(incoming);
    return *this;
}

NamedValueRef& NamedValueRef::SetInt(int32_t v) {
    NamedValue incoming;
    incoming.SetInt(v);
    Write(incoming);
    return *this;
}

void NamedValueRef::Erase() const {
    if (kind == Kind_Global) {
        if (NamedValueMap* global = NamedValueMap::GetGlobal()) {
            NamedValueComponent::EraseValue(*global, symbol);
        }
    } else if (kind == Kind_Instance || kind == Kind_InstanceLocal) {
        if (NamedValueComponent* component = GetInstanceNamedValues()) {
            NamedValueComponent::EraseValue(component->GetValues(), symbol);
        }
    }
}

// Design data ------------------------------------------------------------------------------------------

namespace {

// The reference of a condition or an assignment: the record's scope kind goes to Init as it is. The intro
// scope reads nothing, so its name is not resolved.
NamedValueRef NamedValueDesignRef(int32_t scopeKind, const char* name, const Instance* instance) {
    NamedValueRef ref;
    const Symbol symbol = scopeKind != NamedValueRef::Kind_Intro ? Symbol::FromName(name) : Symbol();
    ref.Init(scopeKind, symbol, instance != nullptr ? instance->GetHandle() : 0);
    return ref;
}

} // namespace

bool NamedValueCondition::Evaluate(int32_t scopeKind, const char* name, const void* operand, int32_t valueKind,
                                   int32_t comparison, const Instance* instance) {
    if (valueKind < 0 || valueKind > 3) {
        return false;
    }
    const NamedValueRef ref = NamedValueDesignRef(scopeKind, name, instance);
    const NamedValue* value = ref.Resolve();
    switch (valueKind) {
    case 0: {
        const bool current = value != nullptr && value->GetBool();
        const bool expected = NamedValueReadOperand<uint8_t>(operand, 0) != 0;
        return NamedValueCompare<int32_t>(current ? 1 : 0, expected ? 1 : 0, comparison);
    }
    case 1: {
        const int32_t current =
            value == nullptr ? 0 : (value->tag == NamedValue::Tag_Int ? value->value.i : value->GetInt());
        return NamedValueCompare<int32_t>(current, NamedValueReadOperand<int32_t>(operand, 0), comparison);
    }
    case 2: {
        const float current = value != nullptr ? value->GetFloat() : 0.0f;
        return NamedValueCompare<float>(current, NamedValueReadOperand<float>(operand, 0), comparison);
    }
    default: {
        const Vector3 current = ref.GetVector();
        const float dx = current.x - float(NamedValueReadOperand<int32_t>(operand, 0));
        const float dy = current.y - float(NamedValueReadOperand<int32_t>(operand, 4));
        const float dz = current.z - float(NamedValueReadOperand<int32_t>(operand, 8));
        const bool near = dx * dx + dy * dy + dz * dz < NamedValuePositionRadiusSquared;
        return comparison == 2 ? near : (comparison == 3 ? !near : false);
    }
    }
}

void NamedValueAssignment::Apply(const NamedValueAssignment& assignment, Instance* instance, bool invert) {
    NamedValueRef ref = NamedValueDesignRef(assignment.scopeKind, assignment.name, instance);
    switch (assignment.type) {
    case Type_Bool:
        ref.SetBool((assignment.value.b != 0) != invert);
        break;
    case Type_Int:
        ref.SetInt(invert ? (assignment.value.i == 0 ? 1 : 0) : assignment.value.i);
        break;
    case Type_Float:
        ref.SetFloat(invert ? (assignment.value.f == 0.0f ? 1.0f : 0.0f) : assignment.value.f);
        break;
    case Type_Position:
        ref.SetVector3(float(assignment.value.position[0]), float(assignment.value.position[1]),
                       float(assignment.value.position[2]));
        break;
    default:
        break;
    }
}

} // namespace qel
