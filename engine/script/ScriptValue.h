// The operations the script runtime applies to the values of its variables (object members, locals,
// parameters, struct fields, container elements). A value is described by a type reference whose low four
// bits are its kind:
//
//   0 void, 9 generic element         no storage of their own (size 0 and 1); every operation does nothing
//   1 bool, 5 byte                    1 byte, default 0, byte copy
//   2 int, 3 float, 14, 15            4 bytes, default 0, 4-byte copy
//   4 string                          8-byte pointer to a heap copy owned by the variable (null stays null)
//   6 fixed array                     element size x element count, element by element
//   7 dynamic array, 8 map            8-byte reference to a collected container (ScriptDynArrayImpl,
//                                     ScriptMapImpl); initialisation makes a new container, assignment
//                                     copies the elements into the existing one; traced, never destroyed
//   10 native value                   the native type's value size (1 without a native type), handled by
//                                     the native type's ConstructValue/CopyValue/DestroyValue
//   11 object reference               8-byte reference, stored through the collector's write barrier
//   12 struct                         the struct descriptor's size, field by field
//   13 reference holder               8-byte counted ScriptRirStructRef, shared between variables
//
// Addresses need no alignment: values are read and written byte-wise. Strings come from CopyString and go
// back through FreeString; natives that return a string write a CopyString result.
//
// Initialisation from a compiled default takes the descriptor's 8-byte default field: the value itself for
// bool, byte, int, float and kinds 14 and 15; the default text for strings; a default record for fixed
// arrays, containers and structs; the ScriptType of an object to create for object references; the
// initializer handed to ConstructValue for native values. Entries of a default record that name an
// element or field outside the value are ignored, as are entries out of ascending order.
//
// Main thread only.
#pragma once

#include "engine/script/ScriptImage.h"

#include <cstdint>

namespace qel {

class GCObject;
class ScriptObject;

class ScriptValue {
public:
    // Makes and starts a new object of the type for an object-reference default; null when it cannot.
    using ObjectDefaultHook = GCObject* (*)(const ScriptType* type);

    static uint32_t Size(const ScriptTypeRef& type);
    // The value owns something that destroy must release (strings, native values, reference holders,
    // structs flagged so, fixed arrays of such elements).
    static bool NeedsDestruction(const ScriptTypeRef& type);
    // The value holds references the collector must follow (containers, object references, structs
    // flagged so, fixed arrays of such elements).
    static bool IsTraced(const ScriptTypeRef& type);

    // Initialises uninitialised storage with the kind's default.
    static void DefaultInit(const ScriptTypeRef& type, void* address);
    // Initialises uninitialised storage from a compiled default field (see above).
    static void InitFromDefault(const ScriptTypeRef& type, void* address, uint64_t defaultField);
    // Initialises the variable at block + its offset from its descriptor's default.
    static void InitVariable(const ScriptVarDesc& variable, uint8_t* block);
    // Initialises uninitialised storage as a copy of an initialised source value.
    static void CopyInit(const ScriptTypeRef& type, void* destination, const void* source);
    // Assigns an initialised source value to an initialised destination.
    static void Assign(const ScriptTypeRef& type, void* destination, const void* source);
    // Releases what an initialised value owns; the storage is left as it was.
    static void Destroy(const ScriptTypeRef& type, void* address);
    // Greys every collected object the value references (for the Trace of the object holding it).
    static void Trace(const ScriptTypeRef& type, const void* address);

    // Type-reference equality: equal kinds and, by kind, equal element counts and element types (fixed
    // arrays), equal element types (containers), equivalent symbols and equal element types or none on
    // both sides (kind 9), equivalent symbols and equal pair element types when both have one (kinds 10,
    // 11 and 15; a pair on one side only is not equal), equivalent symbols (kinds 12 to 14).
    static bool TypesEqual(const ScriptTypeRef& a, const ScriptTypeRef& b);

    // Owner binding of one value: every native value inside it (also inside fixed arrays, containers and
    // structs) whose native type has the owner-binding flag hears AttachValue(address, owner, function).
    static void Attach(const ScriptTypeRef& type, void* address, ScriptObject* owner, const ScriptFunction* function);
    // Owner binding of a block of variables (member data or locals): every flagged native value inside the
    // variables, and every entry of the native list (its type is the linked native type), which is always
    // attached; a native variable listed there is attached once.
    static void AttachVariables(ScriptArray<ScriptVarDesc> variables, ScriptArray<ScriptNativeEntry> natives,
                                uint8_t* block, ScriptObject* owner, const ScriptFunction* function);

    // A heap copy of the text (null for null); FreeString releases one.
    static char* CopyString(const char* text);
    static void FreeString(char* text);

    // The hook that creates and starts the object of an object-reference default. The script object code
    // installs it; without it such defaults leave the reference null.
    static void SetObjectDefaultHook(ObjectDefaultHook hook);
    static ObjectDefaultHook GetObjectDefaultHook();
};

} // namespace qel
