// qel::NamedValueRef: how code and design data address one named value: a scope kind, the value's symbol
// and, for the instance scopes, the owner's handle. References are cheap values, rebuilt freely and
// registered nowhere.
//
//   kind 0  global          "global."    the global table             never replicated
//   kind 1  intro           "intro."     no map: reads give defaults  -
//   kind 2  instance        "instance."  the owner's component        replicated from the owner's master
//   kind 3  instance, local (code only)  the owner's component        never replicated; writable everywhere
//   kind 4  option          "option."    no map: reads give defaults  -
//
// Reads never fail and never create anything: what cannot be resolved reads as false, 0, 0.0 or the zero
// vector. The first write through an instance reference of a live instance without a component creates
// one; a write through a kind-1 or kind-4 reference, or through an owner handle that is not live, changes
// nothing and creates nothing. In a session a write the machine may not make is dropped silently; a change
// through a kind-2 reference is queued for replication.
//
// Design data names a scope by number. Most records use 0 global, 1 intro, 2 instance (the record's own
// instance), 3 option (InitFromDesignScope). Condition and assignment records hold the scope kind itself,
// so there 3 is the instance-local scope and 4 the option scope.
#pragma once

#include "engine/core/math/Vector3.h"
#include "engine/script/Symbol.h"

#include <cstdint>

class Instance;

namespace qel {

class NamedValueComponent;
class NamedValueMap;
struct NamedValue;

struct NamedValueRef {
    enum Kind : int32_t {
        Kind_Global = 0,
        Kind_Intro = 1,
        Kind_Instance = 2,
        Kind_InstanceLocal = 3,
        Kind_Option = 4,
    };

    int32_t kind = Kind_Global;
    Symbol symbol;
    uint64_t owner = 0; // kinds 2 and 3 only

    // Kind and symbol from a scoped name: the prefix is matched without regard to case, the name after it
    // keeps its case and is added to the symbol table when new. "global." and "option." take the rest as
    // the symbol; "intro." and "instance." leave the symbol 0; text without a prefix keeps the kind and
    // gives symbol 0. The owner is not touched.
    NamedValueRef& Parse(const char* text);
    // Stores the kind; kinds 0, 2, 3 and 4 also the symbol; kinds 2 and 3 also the owner.
    NamedValueRef& Init(int32_t kind, Symbol symbol, uint64_t owner);
    // From a design-data scope number (0 global, 1 intro, 2 instance of `owner`, 3 option) and a name; a
    // number outside 0 to 3 keeps the kind and gives symbol 0.
    NamedValueRef& InitFromDesignScope(int32_t scope, const char* name, uint64_t owner);

    // The owner's component, or null (owner not live, or without one); never creates one.
    NamedValueComponent* GetInstanceNamedValues() const;
    // The value the reference reads, or null.
    const NamedValue* Resolve() const;

    Vector3 GetVector() const;
    Vector3 GetVector4() const;
    bool GetBool() const;
    float GetFloat() const;
    int32_t GetInt() const;

    NamedValueRef& SetVector3(float x, float y, float z);
    NamedValueRef& SetVector4(float x, float y, float z, float w);
    NamedValueRef& SetFloat(float v);
    NamedValueRef& SetBool(bool v);
    NamedValueRef& SetInt(int32_t v);

    // Removes the value (never replicated); nothing for kinds that address no map.
    void Erase() const;
    // Whether this machine may write through the reference: every kind but 2 may; a kind-2 reference may
    // unless its live owner's component refuses (see NamedValueComponent::CanWrite).
    bool CanWrite() const;

private:
    void Write(const NamedValue& incoming);
};

// A design-data condition on a named value. Value kinds: 0 bool (operand: its first byte), 1 int (a 32-bit
// integer), 2 float, 3 position (three 32-bit integer coordinates). Comparisons, value on the left: 0 <,
// 1 <=, 2 ==, 3 !=, 4 >, 5 >=; float equality is exact. A position is "equal" within 50 units; only
// comparisons 2 and 3 answer for positions. A negative or unknown value kind gives false.
struct NamedValueCondition {
    static bool Evaluate(int32_t scopeKind, const char* name, const void* operand, int32_t valueKind,
                         int32_t comparison, const Instance* instance);
};

// A design-data assignment of a named value; `invert` negates a bool, writes the logical negation of an
// int and 1.0 or 0.0 for a float (1.0 when the stored float is 0.0); a position ignores it.
struct NamedValueAssignment {
    enum Type : int32_t { Type_Bool = 0, Type_Int = 1, Type_Float = 2, Type_Position = 3 };

    const char* name = nullptr;
    int32_t scopeKind = 0;
    int32_t type = Type_Bool;
    union {
        uint8_t b;
        int32_t i;
        float f;
        int32_t position[3];
    } value{};

    static void Apply(const NamedValueAssignment& assignment, Instance* instance, bool invert);
};

} // namespace qel
