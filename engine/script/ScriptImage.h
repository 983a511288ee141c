// The layout of a compiled script type's image as the runtime reads it after the .drm loader has
// relocated its pointers: the image header, function descriptors and prototypes, variable descriptors,
// type references, struct descriptors and the small lookup records. One definition for the runtime, the
// interpreter and the tools that write images (tools/ashdata's assembler), so that writer and reader can
// never disagree on an offset.
//
// Conventions of the image: little-endian integers; every pointer field holds a 64-bit address after
// relocation (in the file it is a relocation entry of the section); a counted array is a pointer to its
// first element with the element count as a 32-bit unsigned integer in the 4 bytes before it, and a null
// pointer is an empty array; a symbol is a 16-bit symbol index.
//
// The records are overlaid on the image bytes, so each struct below has the exact size and field offsets
// of the image (checked by the static assertions at the end). Nothing here checks that a pointer stays
// inside its image: the loader validates an image once, when it is registered, before anything reads it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

class ScriptType;
class NativeScriptType;

// A counted array field: 8 bytes holding the address of the first element (or null).
template <class T> struct ScriptArray {
    T* data;

    uint32_t Count() const { return data != nullptr ? reinterpret_cast<const uint32_t*>(data)[-1] : 0; }
    T& operator[](uint32_t i) const { return data[i]; }
    T* begin() const { return data; }
    T* end() const { return data + Count(); }
};
static_assert(sizeof(ScriptArray<int>) == 8);

// Value kinds: the low four bits of a type reference's word.
enum ScriptValueKind : uint8_t {
    ScriptKind_Void = 0,
    ScriptKind_Bool = 1,
    ScriptKind_Int = 2,
    ScriptKind_Float = 3,
    ScriptKind_String = 4,
    ScriptKind_Byte = 5,
    ScriptKind_FixedArray = 6,
    ScriptKind_DynArray = 7,
    ScriptKind_Map = 8,
    ScriptKind_GenericElement = 9,
    ScriptKind_NativeValue = 10,
    ScriptKind_ObjectRef = 11,
    ScriptKind_Struct = 12,
    ScriptKind_RefHolder = 13,
    ScriptKind_Value14 = 14,
    ScriptKind_Value15 = 15,
};

// A type reference (16 bytes). word: bits 0-3 the kind, bits 4 and 5 flags kept with the reference, bit 7
// set when the target is a pair {type, element type reference} instead of a type, bits 8-15 the element
// count of a fixed array. symbol: for kinds 9 to 15 the name symbol of the referenced type. target: for
// fixed arrays, dynamic arrays and maps the element (map value) type reference; for native values the
// ScriptType of a value type; for object references the ScriptType of the class; for structs the struct
// descriptor; for kinds 13 and 14 a descriptor of the referenced record type.
struct ScriptTypeRef {
    static constexpr uint32_t Word_KindMask = 0x0F;
    static constexpr uint32_t Word_Flag4 = 0x10;
    static constexpr uint32_t Word_Flag5 = 0x20;
    static constexpr uint32_t Word_PairTarget = 0x80;
    static constexpr uint32_t Word_CountShift = 8;

    uint32_t word;
    uint16_t symbol;
    uint16_t reserved;
    const void* target;

    ScriptValueKind Kind() const { return ScriptValueKind(word & Word_KindMask); }
    bool HasPairTarget() const { return (word & Word_PairTarget) != 0; }
    uint32_t ElementCount() const { return (word >> Word_CountShift) & 0xFF; }
};

// The pair a type reference with bit 7 designates: a type and an element type reference.
struct ScriptTypePair {
    const ScriptType* type;
    ScriptTypeRef element;
};

// A variable descriptor (32 bytes): members, locals, parameters and struct fields. The default field
// holds, by kind: the value itself for bool, int, float, byte and kinds 14 and 15 (1 or 4 bytes, low
// bytes first); the default text pointer (or null) for strings; a default record pointer (or null) for
// fixed arrays, dynamic arrays, maps, object references and structs; for native values a pointer to the
// default handed to the native type's ConstructValue.
struct ScriptVarDesc {
    ScriptTypeRef type;
    uint16_t offset;
    uint16_t name;
    uint32_t reserved;
    uint64_t defaultValue;

    const void* DefaultPointer() const { return reinterpret_cast<const void*>(uintptr_t(defaultValue)); }
};

// A struct descriptor: flags bit 0 the struct contains references (traced), bit 1 it needs destruction.
struct ScriptStructDesc {
    static constexpr uint8_t Flag_HasReferences = 0x01;
    static constexpr uint8_t Flag_NeedsDestruction = 0x02;

    uint8_t reserved0[8];
    uint8_t flags;
    uint8_t reserved1;
    uint16_t size;
    uint32_t reserved2;
    ScriptArray<ScriptVarDesc> fields;
};

// One entry of a default record (fixed array, dynamic array, struct): {index, reserved, default field}.
struct ScriptDefaultEntry {
    uint32_t index;
    uint32_t reserved;
    uint64_t value;
};

// One entry of a map's default record: {key text, value default field}.
struct ScriptMapDefaultEntry {
    const char* key;
    uint64_t value;
};

// The header of a default record: {count n, reserved}, then n entries of 16 bytes.
struct ScriptDefaultRecord {
    uint32_t count;
    uint32_t reserved;

    template <class Entry> const Entry* Entries() const { return reinterpret_cast<const Entry*>(this + 1); }
};

// A function prototype (40 bytes; the runtime reads only the kind, the parameters and the result type).
struct ScriptPrototype {
    enum Kind : uint8_t { Kind_Ordinary = 0, Kind_Latent = 1, Kind_LatentWait = 2 };

    uint8_t reserved0[9];
    uint8_t kind;
    uint8_t reserved1[6];
    ScriptArray<ScriptVarDesc> parameters;
    ScriptTypeRef result; // kind 0: no result
};

// A native member or native local entry: {native type (a ScriptType in the file, its native type after
// linking), offset in the member data or locals block, reserved}.
struct ScriptNativeEntry {
    const void* type;
    uint32_t offset;
    uint32_t reserved;
};

struct ScriptFunction;

// The thunk of a native function: (object, argument count, first argument cell, fourth argument). The
// fourth argument is the result address for a synchronous native, the native's function descriptor for a
// latent one and the calling frame for a native started as a thread. A synchronous native returns null; a
// latent one returns its sequence (or null).
using ScriptNativeThunk = void* (*)(void* object, uint32_t argumentCount, uint64_t* arguments, void* fourth);

// A function descriptor (48 bytes).
struct ScriptFunction {
    static constexpr uint8_t Flag_Native = 0x01;

    const ScriptPrototype* prototype;
    uint8_t flags;
    uint8_t reserved0;
    uint16_t localsSize;
    uint16_t reserved1;
    uint16_t maxStack; // in 8-byte cells
    ScriptArray<ScriptVarDesc> locals;
    ScriptArray<ScriptNativeEntry> nativeLocals;
    ScriptNativeThunk thunk; // null in the file; set when the type's natives are bound
    ScriptArray<uint32_t> code;

    bool IsNative() const { return (flags & Flag_Native) != 0; }
};

// A member lookup entry: {name symbol, index of the member's variable descriptor, reserved, name text}.
struct ScriptMemberLookup {
    uint16_t name;
    uint16_t variable;
    uint32_t reserved;
    const char* text;
};

// A function lookup entry: {function symbol, index into the function array}.
struct ScriptFunctionLookup {
    uint16_t name;
    uint16_t function;
};

// An event's handler record: {count n, then n function descriptor pointers at 8-byte steps, one per state}.
struct ScriptEventHandlers {
    uint16_t count;
    uint16_t reserved[3];

    const ScriptFunction* const* Handlers() const {
        return reinterpret_cast<const ScriptFunction* const*>(this + 1);
    }
};

// Records the offline compiler writes and this runtime does not read (offsets 0x38, 0x40, 0x48, 0x68 of
// the header): kept opaque, of their stated sizes.
struct ScriptStateRecord {
    uint8_t bytes[16];
};
struct ScriptOpaque16 {
    uint8_t bytes[16];
};
struct ScriptOpaque24 {
    uint8_t bytes[24];
};
struct ScriptOpaque40 {
    uint8_t bytes[40];
};

// The image header.
struct ScriptImageHeader {
    static constexpr uint32_t Version = 4;
    static constexpr uint8_t Flag_ValueType = 0x04;
    static constexpr uint16_t LinkState_Linked = 0x01;
    static constexpr uint16_t LinkState_NativesBound = 0x02;
    static constexpr uint16_t LinkState_Complete = 0x03;

    uint32_t version;                                  // 0x00
    uint8_t flags;                                     // 0x04
    uint8_t reserved05;                                // 0x05
    uint16_t linkState;                                // 0x06
    uint16_t name;                                     // 0x08
    uint16_t secondName;                               // 0x0A
    uint32_t reserved0C;                               // 0x0C
    const char* nativePackage;                         // 0x10
    const char* nativeType;                            // 0x18
    ScriptType* owner;                                 // 0x20
    ScriptType* parent;                                // 0x28
    uint16_t dataSize;                                 // 0x30
    uint8_t reserved32[6];                             // 0x32
    ScriptArray<ScriptStateRecord> states;             // 0x38
    ScriptArray<ScriptOpaque16> records40;             // 0x40
    ScriptArray<ScriptOpaque24> records48;             // 0x48
    ScriptArray<ScriptVarDesc> members;                // 0x50
    ScriptArray<ScriptMemberLookup> memberLookup;      // 0x58
    ScriptArray<ScriptNativeEntry> nativeMembers;      // 0x60
    ScriptArray<ScriptOpaque40> records68;             // 0x68
    ScriptArray<ScriptFunction> functions;             // 0x70
    ScriptArray<ScriptFunctionLookup> functionLookup;  // 0x78
    uint16_t reserved80;                               // 0x80
    uint8_t stateEntryCount;                           // 0x82
    uint8_t reserved83[5];                             // 0x83
    const ScriptFunction* const* stateEntries;         // 0x88
    const ScriptEventHandlers* const* eventHandlers;   // 0x90 (a counted array: see EventHandlerCount)
    ScriptArray<ScriptType*> dependencies;             // 0x98 (count read as its low 16 bits)
    uint8_t linkOrder;                                 // 0xA0
    uint8_t reservedA1;                                // 0xA1
    uint16_t package;                                  // 0xA2
    uint32_t reservedA4;                               // 0xA4

    bool IsValueType() const { return (flags & Flag_ValueType) != 0; }
    // The event handler table is stored as a counted array (its entry count in the 4 bytes before it), so
    // that an event index beyond the table is never read.
    uint32_t EventHandlerCount() const {
        return eventHandlers != nullptr ? reinterpret_cast<const uint32_t*>(eventHandlers)[-1] : 0;
    }
    uint32_t DependencyCount() const { return dependencies.Count() & 0xFFFF; }
};

static_assert(sizeof(void*) == 8, "script images hold 64-bit pointers");
static_assert(sizeof(ScriptTypeRef) == 16);
static_assert(sizeof(ScriptVarDesc) == 32 && offsetof(ScriptVarDesc, offset) == 0x10 &&
              offsetof(ScriptVarDesc, name) == 0x12 && offsetof(ScriptVarDesc, defaultValue) == 0x18);
static_assert(offsetof(ScriptStructDesc, flags) == 0x08 && offsetof(ScriptStructDesc, size) == 0x0A &&
              offsetof(ScriptStructDesc, fields) == 0x10);
static_assert(sizeof(ScriptDefaultEntry) == 16 && sizeof(ScriptMapDefaultEntry) == 16 &&
              sizeof(ScriptDefaultRecord) == 8);
static_assert(sizeof(ScriptPrototype) == 40 && offsetof(ScriptPrototype, kind) == 0x09 &&
              offsetof(ScriptPrototype, parameters) == 0x10 && offsetof(ScriptPrototype, result) == 0x18);
static_assert(sizeof(ScriptNativeEntry) == 16);
static_assert(sizeof(ScriptFunction) == 48 && offsetof(ScriptFunction, flags) == 0x08 &&
              offsetof(ScriptFunction, localsSize) == 0x0A && offsetof(ScriptFunction, maxStack) == 0x0E &&
              offsetof(ScriptFunction, locals) == 0x10 && offsetof(ScriptFunction, nativeLocals) == 0x18 &&
              offsetof(ScriptFunction, thunk) == 0x20 && offsetof(ScriptFunction, code) == 0x28);
static_assert(sizeof(ScriptMemberLookup) == 16 && sizeof(ScriptFunctionLookup) == 4);
static_assert(sizeof(ScriptEventHandlers) == 8);
static_assert(offsetof(ScriptImageHeader, flags) == 0x04 && offsetof(ScriptImageHeader, linkState) == 0x06 &&
              offsetof(ScriptImageHeader, name) == 0x08 && offsetof(ScriptImageHeader, secondName) == 0x0A &&
              offsetof(ScriptImageHeader, nativePackage) == 0x10 &&
              offsetof(ScriptImageHeader, nativeType) == 0x18 && offsetof(ScriptImageHeader, owner) == 0x20 &&
              offsetof(ScriptImageHeader, parent) == 0x28 && offsetof(ScriptImageHeader, dataSize) == 0x30 &&
              offsetof(ScriptImageHeader, states) == 0x38 && offsetof(ScriptImageHeader, members) == 0x50 &&
              offsetof(ScriptImageHeader, memberLookup) == 0x58 &&
              offsetof(ScriptImageHeader, nativeMembers) == 0x60 &&
              offsetof(ScriptImageHeader, functions) == 0x70 &&
              offsetof(ScriptImageHeader, functionLookup) == 0x78 &&
              offsetof(ScriptImageHeader, stateEntryCount) == 0x82 &&
              offsetof(ScriptImageHeader, stateEntries) == 0x88 &&
              offsetof(ScriptImageHeader, eventHandlers) == 0x90 &&
              offsetof(ScriptImageHeader, dependencies) == 0x98 &&
              offsetof(ScriptImageHeader, linkOrder) == 0xA0 && offsetof(ScriptImageHeader, package) == 0xA2 &&
              sizeof(ScriptImageHeader) == 0xA8);

} // namespace qel
