#include "engine/script/ScriptValue.h"

#include "engine/script/GarbageCollector.h"
#include "engine/script/NativeScriptType.h"
#include "engine/script/ScriptDynArrayImpl.h"
#include "engine/script/ScriptMapImpl.h"
#include "engine/script/ScriptRirStructRef.h"
#include "engine/script/ScriptType.h"
#include "engine/script/Symbol.h"

#include <cstring>
#include <new>

namespace qel {

namespace {

ScriptValue::ObjectDefaultHook s_objectDefaultHook = nullptr;

template <class T> T LoadValue(const void* address) {
    T value;
    memcpy(&value, address, sizeof(T));
    return value;
}

template <class T> void StoreValue(void* address, T value) {
    memcpy(address, &value, sizeof(T));
}

const void* AsPointer(uint64_t field) {
    return reinterpret_cast<const void*>(uintptr_t(field));
}

// The element type of a fixed array or a container (null when the reference names none).
const ScriptTypeRef* ElementOf(const ScriptTypeRef& type) {
    return static_cast<const ScriptTypeRef*>(type.target);
}

const ScriptStructDesc* StructOf(const ScriptTypeRef& type) {
    return static_cast<const ScriptStructDesc*>(type.target);
}

// The native type of a native value's script type (the target, or the pair's type when bit 7 is set).
NativeScriptType* NativeOf(const ScriptTypeRef& type) {
    const ScriptType* scriptType = static_cast<const ScriptType*>(type.target);
    if (type.HasPairTarget() && type.target != nullptr) {
        scriptType = static_cast<const ScriptTypePair*>(type.target)->type;
    }
    return scriptType != nullptr ? scriptType->GetNativeType() : nullptr;
}

uint32_t FixedCount(const ScriptTypeRef& type) {
    return ElementOf(type) != nullptr ? type.ElementCount() : 0;
}

// Calls op(index, entry) for each of `count` slots, where entry is the record's default field for that
// slot, or null when the record (if any) has none. Entries are matched in rising index order; ones out of
// order or repeated are ignored.
template <class Op> void ForEachSlotDefault(uint32_t count, const ScriptDefaultRecord* record, Op op) {
    const uint32_t entryCount = record != nullptr ? record->count : 0;
    const ScriptDefaultEntry* entries = record != nullptr ? record->Entries<ScriptDefaultEntry>() : nullptr;
    uint32_t next = 0;
    for (uint32_t i = 0; i < count; ++i) {
        while (next < entryCount && entries[next].index < i) {
            ++next; // out of order or duplicate: ignored
        }
        if (next < entryCount && entries[next].index == i) {
            op(i, &entries[next].value);
            ++next;
        } else {
            op(i, static_cast<const uint64_t*>(nullptr));
        }
    }
}

// Calls op(element type, byte offset) for each element of a fixed array; nothing when it names no element
// type.
template <class Op> void ForEachElement(const ScriptTypeRef& type, Op op) {
    const uint32_t count = FixedCount(type);
    if (count == 0) {
        return;
    }
    const ScriptTypeRef& element = *ElementOf(type);
    const uint32_t size = ScriptValue::Size(element);
    for (uint32_t i = 0; i < count; ++i) {
        op(element, size * i);
    }
}

// Calls op(field type, byte offset) for each field of a struct; nothing when it names no descriptor.
template <class Op> void ForEachField(const ScriptTypeRef& type, Op op) {
    if (const ScriptStructDesc* desc = StructOf(type)) {
        for (const ScriptVarDesc& field : desc->fields) {
            op(field.type, field.offset);
        }
    }
}

// Initialises every field: from the record's entry when it has one, else from the field's own descriptor.
void InitStructFields(const ScriptStructDesc* desc, uint8_t* base, const ScriptDefaultRecord* record) {
    if (desc == nullptr) {
        return;
    }
    ForEachSlotDefault(desc->fields.Count(), record, [&](uint32_t i, const uint64_t* entry) {
        const ScriptVarDesc& field = desc->fields[i];
        if (entry != nullptr) {
            ScriptValue::InitFromDefault(field.type, base + field.offset, *entry);
        } else {
            ScriptValue::InitVariable(field, base);
        }
    });
}

// Initialises every element: from the record's entry when it has one, else with the kind's default.
void InitFixedArray(const ScriptTypeRef& type, uint8_t* base, const ScriptDefaultRecord* record) {
    const ScriptTypeRef* element = ElementOf(type);
    if (element == nullptr) {
        return;
    }
    const uint32_t size = ScriptValue::Size(*element);
    ForEachSlotDefault(FixedCount(type), record, [&](uint32_t i, const uint64_t* entry) {
        if (entry != nullptr) {
            ScriptValue::InitFromDefault(*element, base + size * i, *entry);
        } else {
            ScriptValue::DefaultInit(*element, base + size * i);
        }
    });
}

void StoreReference(void* address, GCObject* object) {
    if (object != nullptr) {
        GetGarbageCollector().WriteBarrier(object);
    }
    StoreValue(address, object);
}

void MarkReference(const void* address) {
    if (GCObject* object = LoadValue<GCObject*>(address)) {
        GetGarbageCollector().MarkGrey(object);
    }
}

} // namespace

uint32_t ScriptValue::Size(const ScriptTypeRef& type) {
    switch (type.Kind()) {
    case ScriptKind_Void:
        return 0;
    case ScriptKind_Bool:
    case ScriptKind_Byte:
    case ScriptKind_GenericElement:
        return 1;
    case ScriptKind_Int:
    case ScriptKind_Float:
    case ScriptKind_Value14:
    case ScriptKind_Value15:
        return 4;
    case ScriptKind_String:
    case ScriptKind_DynArray:
    case ScriptKind_Map:
    case ScriptKind_ObjectRef:
    case ScriptKind_RefHolder:
        return 8;
    case ScriptKind_FixedArray: {
        const ScriptTypeRef* element = ElementOf(type);
        return element != nullptr ? Size(*element) * type.ElementCount() : 0;
    }
    case ScriptKind_NativeValue: {
        NativeScriptType* native = NativeOf(type);
        return native != nullptr ? uint32_t(native->GetValueSize()) : 1;
    }
    case ScriptKind_Struct: {
        const ScriptStructDesc* desc = StructOf(type);
        return desc != nullptr ? desc->size : 0;
    }
    }
    return 0;
}

bool ScriptValue::NeedsDestruction(const ScriptTypeRef& type) {
    switch (type.Kind()) {
    case ScriptKind_String:
    case ScriptKind_NativeValue:
    case ScriptKind_RefHolder:
        return true;
    case ScriptKind_FixedArray:
        return FixedCount(type) != 0 && NeedsDestruction(*ElementOf(type));
    case ScriptKind_Struct:
        return StructOf(type) != nullptr &&
               (StructOf(type)->flags & ScriptStructDesc::Flag_NeedsDestruction) != 0;
    default:
        return false;
    }
}

bool ScriptValue::IsTraced(const ScriptTypeRef& type) {
    switch (type.Kind()) {
    case ScriptKind_DynArray:
    case ScriptKind_Map:
    case ScriptKind_ObjectRef:
        return true;
    case ScriptKind_FixedArray:
        return FixedCount(type) != 0 && IsTraced(*ElementOf(type));
    case ScriptKind_Struct:
        return StructOf(type) != nullptr &&
               (StructOf(type)->flags & ScriptStructDesc::Flag_HasReferences) != 0;
    default:
        return false;
    }
}

void ScriptValue::DefaultInit(const ScriptTypeRef& type, void* address) {
    uint8_t* bytes = static_cast<uint8_t*>(address);
    switch (type.Kind()) {
    case ScriptKind_Void:
    case ScriptKind_GenericElement:
        return;
    case ScriptKind_Bool:
    case ScriptKind_Byte:
        *bytes = 0;
        return;
    case ScriptKind_Int:
    case ScriptKind_Float:
    case ScriptKind_Value14:
    case ScriptKind_Value15:
        StoreValue<uint32_t>(address, 0);
        return;
    case ScriptKind_String:
    case ScriptKind_ObjectRef:
        StoreValue<void*>(address, nullptr);
        return;
    case ScriptKind_FixedArray:
        InitFixedArray(type, bytes, nullptr);
        return;
    case ScriptKind_DynArray: {
        const ScriptTypeRef* element = ElementOf(type);
        StoreReference(address, new ScriptDynArrayImpl(element != nullptr ? *element : ScriptTypeRef{}));
        return;
    }
    case ScriptKind_Map: {
        const ScriptTypeRef* element = ElementOf(type);
        StoreReference(address, new ScriptMapImpl(element != nullptr ? *element : ScriptTypeRef{}));
        return;
    }
    case ScriptKind_NativeValue:
        if (NativeScriptType* native = NativeOf(type)) {
            native->ConstructValue(address, nullptr);
        }
        return;
    case ScriptKind_Struct:
        InitStructFields(StructOf(type), bytes, nullptr);
        return;
    case ScriptKind_RefHolder: {
        ScriptRirStructRef* holder = new ScriptRirStructRef;
        holder->AddRef();
        StoreValue(address, holder);
        return;
    }
    }
}

void ScriptValue::InitFromDefault(const ScriptTypeRef& type, void* address, uint64_t defaultField) {
    const void* pointer = AsPointer(defaultField);
    switch (type.Kind()) {
    case ScriptKind_Bool:
    case ScriptKind_Byte:
        *static_cast<uint8_t*>(address) = uint8_t(defaultField);
        return;
    case ScriptKind_Int:
    case ScriptKind_Float:
    case ScriptKind_Value14:
    case ScriptKind_Value15:
        StoreValue<uint32_t>(address, uint32_t(defaultField));
        return;
    case ScriptKind_String:
        StoreValue(address, CopyString(static_cast<const char*>(pointer)));
        return;
    case ScriptKind_FixedArray:
        InitFixedArray(type, static_cast<uint8_t*>(address),
                       static_cast<const ScriptDefaultRecord*>(pointer));
        return;
    case ScriptKind_DynArray: {
        DefaultInit(type, address);
        const ScriptDefaultRecord* record = static_cast<const ScriptDefaultRecord*>(pointer);
        ScriptDynArrayImpl* array = LoadValue<ScriptDynArrayImpl*>(address);
        if (record != nullptr) {
            const ScriptDefaultEntry* entries = record->Entries<ScriptDefaultEntry>();
            for (uint32_t i = 0; i < record->count; ++i) {
                if (entries[i].index <= uint32_t(INT32_MAX)) {
                    array->SetElement(int32_t(entries[i].index), entries[i].value);
                }
            }
        }
        return;
    }
    case ScriptKind_Map: {
        DefaultInit(type, address);
        const ScriptDefaultRecord* record = static_cast<const ScriptDefaultRecord*>(pointer);
        ScriptMapImpl* map = LoadValue<ScriptMapImpl*>(address);
        if (record != nullptr) {
            const ScriptMapDefaultEntry* entries = record->Entries<ScriptMapDefaultEntry>();
            for (uint32_t i = 0; i < record->count; ++i) {
                map->SetFromDefault(entries[i].key, entries[i].value);
            }
        }
        return;
    }
    case ScriptKind_ObjectRef: {
        const ScriptType* objectType = static_cast<const ScriptType*>(pointer);
        GCObject* object = nullptr;
        if (objectType != nullptr && s_objectDefaultHook != nullptr) {
            object = s_objectDefaultHook(objectType);
        }
        StoreReference(address, object);
        return;
    }
    case ScriptKind_NativeValue:
        if (NativeScriptType* native = NativeOf(type)) {
            native->ConstructValue(address, pointer);
        }
        return;
    case ScriptKind_Struct:
        InitStructFields(StructOf(type), static_cast<uint8_t*>(address),
                         static_cast<const ScriptDefaultRecord*>(pointer));
        return;
    case ScriptKind_Void:
    case ScriptKind_GenericElement:
    case ScriptKind_RefHolder:
        DefaultInit(type, address);
        return;
    }
}

void ScriptValue::InitVariable(const ScriptVarDesc& variable, uint8_t* block) {
    InitFromDefault(variable.type, block + variable.offset, variable.defaultValue);
}

void ScriptValue::CopyInit(const ScriptTypeRef& type, void* destination, const void* source) {
    switch (type.Kind()) {
    case ScriptKind_Void:
    case ScriptKind_GenericElement:
        return;
    case ScriptKind_Bool:
    case ScriptKind_Byte:
        *static_cast<uint8_t*>(destination) = *static_cast<const uint8_t*>(source);
        return;
    case ScriptKind_Int:
    case ScriptKind_Float:
    case ScriptKind_Value14:
    case ScriptKind_Value15:
        memmove(destination, source, 4);
        return;
    case ScriptKind_String:
        StoreValue(destination, CopyString(LoadValue<const char*>(source)));
        return;
    case ScriptKind_FixedArray:
        ForEachElement(type, [&](const ScriptTypeRef& element, uint32_t offset) {
            CopyInit(element, static_cast<uint8_t*>(destination) + offset,
                     static_cast<const uint8_t*>(source) + offset);
        });
        return;
    case ScriptKind_DynArray: {
        const ScriptDynArrayImpl* from = LoadValue<const ScriptDynArrayImpl*>(source);
        if (from == nullptr) {
            DefaultInit(type, destination);
        } else {
            StoreReference(destination, ScriptDynArrayImpl::CreateCopy(*from));
        }
        return;
    }
    case ScriptKind_Map: {
        const ScriptMapImpl* from = LoadValue<const ScriptMapImpl*>(source);
        if (from == nullptr) {
            DefaultInit(type, destination);
        } else {
            StoreReference(destination, ScriptMapImpl::CreateCopy(*from));
        }
        return;
    }
    case ScriptKind_NativeValue:
        if (NativeScriptType* native = NativeOf(type)) {
            native->ConstructValue(destination, nullptr);
            native->CopyValue(destination, source);
        }
        return;
    case ScriptKind_ObjectRef:
        StoreReference(destination, LoadValue<GCObject*>(source));
        return;
    case ScriptKind_Struct:
        ForEachField(type, [&](const ScriptTypeRef& field, uint32_t offset) {
            CopyInit(field, static_cast<uint8_t*>(destination) + offset,
                     static_cast<const uint8_t*>(source) + offset);
        });
        return;
    case ScriptKind_RefHolder: {
        ScriptRirStructRef* holder = LoadValue<ScriptRirStructRef*>(source);
        if (holder != nullptr) {
            holder->AddRef();
        }
        StoreValue(destination, holder);
        return;
    }
    }
}

void ScriptValue::Assign(const ScriptTypeRef& type, void* destination, const void* source) {
    switch (type.Kind()) {
    case ScriptKind_String: {
        char* old = LoadValue<char*>(destination);
        const char* text = LoadValue<const char*>(source);
        if (old == text) {
            return; // assigning a string to itself
        }
        char* copy = CopyString(text);
        FreeString(old);
        StoreValue(destination, copy);
        return;
    }
    case ScriptKind_FixedArray:
        ForEachElement(type, [&](const ScriptTypeRef& element, uint32_t offset) {
            Assign(element, static_cast<uint8_t*>(destination) + offset,
                   static_cast<const uint8_t*>(source) + offset);
        });
        return;
    case ScriptKind_DynArray: {
        ScriptDynArrayImpl* to = LoadValue<ScriptDynArrayImpl*>(destination);
        const ScriptDynArrayImpl* from = LoadValue<const ScriptDynArrayImpl*>(source);
        if (to == nullptr) {
            CopyInit(type, destination, source);
        } else if (from == nullptr) {
            to->Clear();
        } else {
            to->Assign(*from);
        }
        return;
    }
    case ScriptKind_Map: {
        ScriptMapImpl* to = LoadValue<ScriptMapImpl*>(destination);
        const ScriptMapImpl* from = LoadValue<const ScriptMapImpl*>(source);
        if (to == nullptr) {
            CopyInit(type, destination, source);
        } else if (from == nullptr) {
            to->Clear();
        } else {
            to->Assign(*from);
        }
        return;
    }
    case ScriptKind_NativeValue:
        if (NativeScriptType* native = NativeOf(type)) {
            native->CopyValue(destination, source);
        }
        return;
    case ScriptKind_Struct:
        ForEachField(type, [&](const ScriptTypeRef& field, uint32_t offset) {
            Assign(field, static_cast<uint8_t*>(destination) + offset,
                   static_cast<const uint8_t*>(source) + offset);
        });
        return;
    case ScriptKind_RefHolder: {
        ScriptRirStructRef* old = LoadValue<ScriptRirStructRef*>(destination);
        ScriptRirStructRef* holder = LoadValue<ScriptRirStructRef*>(source);
        if (holder != nullptr) {
            holder->AddRef(); // before the release, so a holder assigned to itself survives
        }
        StoreValue(destination, holder);
        if (old != nullptr) {
            old->Release();
        }
        return;
    }
    default:
        // Plain values and object references copy exactly as they initialise.
        CopyInit(type, destination, source);
        return;
    }
}

void ScriptValue::Destroy(const ScriptTypeRef& type, void* address) {
    switch (type.Kind()) {
    case ScriptKind_String:
        FreeString(LoadValue<char*>(address));
        return;
    case ScriptKind_FixedArray:
        if (NeedsDestruction(type)) {
            ForEachElement(type, [&](const ScriptTypeRef& element, uint32_t offset) {
                Destroy(element, static_cast<uint8_t*>(address) + offset);
            });
        }
        return;
    case ScriptKind_NativeValue:
        if (NativeScriptType* native = NativeOf(type)) {
            native->DestroyValue(address);
        }
        return;
    case ScriptKind_Struct:
        if (NeedsDestruction(type)) {
            ForEachField(type, [&](const ScriptTypeRef& field, uint32_t offset) {
                Destroy(field, static_cast<uint8_t*>(address) + offset);
            });
        }
        return;
    case ScriptKind_RefHolder:
        if (ScriptRirStructRef* holder = LoadValue<ScriptRirStructRef*>(address)) {
            holder->Release();
        }
        return;
    default:
        return; // containers are collected; plain values own nothing
    }
}

void ScriptValue::Trace(const ScriptTypeRef& type, const void* address) {
    switch (type.Kind()) {
    case ScriptKind_DynArray:
    case ScriptKind_Map:
    case ScriptKind_ObjectRef:
        MarkReference(address);
        return;
    case ScriptKind_FixedArray:
        if (IsTraced(type)) {
            ForEachElement(type, [&](const ScriptTypeRef& element, uint32_t offset) {
                Trace(element, static_cast<const uint8_t*>(address) + offset);
            });
        }
        return;
    case ScriptKind_Struct:
        if (IsTraced(type)) {
            ForEachField(type, [&](const ScriptTypeRef& field, uint32_t offset) {
                Trace(field, static_cast<const uint8_t*>(address) + offset);
            });
        }
        return;
    default:
        return;
    }
}

bool ScriptValue::TypesEqual(const ScriptTypeRef& a, const ScriptTypeRef& b) {
    if (a.Kind() != b.Kind()) {
        return false;
    }
    // Element types: equal when both are absent or both present and equal.
    auto elementsEqual = [](const ScriptTypeRef* x, const ScriptTypeRef* y) {
        if (x == nullptr || y == nullptr) {
            return x == y;
        }
        return x == y || TypesEqual(*x, *y);
    };
    auto symbolsEqual = [&]() {
        return Symbol::FromIndex(a.symbol).IsEquivalent(Symbol::FromIndex(b.symbol));
    };
    switch (a.Kind()) {
    case ScriptKind_FixedArray:
        return a.ElementCount() == b.ElementCount() && elementsEqual(ElementOf(a), ElementOf(b));
    case ScriptKind_DynArray:
    case ScriptKind_Map:
        return elementsEqual(ElementOf(a), ElementOf(b));
    case ScriptKind_GenericElement:
        return symbolsEqual() && elementsEqual(ElementOf(a), ElementOf(b));
    case ScriptKind_NativeValue:
    case ScriptKind_ObjectRef:
    case ScriptKind_Value15: {
        if (!symbolsEqual() || a.HasPairTarget() != b.HasPairTarget()) {
            return false;
        }
        if (!a.HasPairTarget()) {
            return true;
        }
        const ScriptTypePair* pa = static_cast<const ScriptTypePair*>(a.target);
        const ScriptTypePair* pb = static_cast<const ScriptTypePair*>(b.target);
        return elementsEqual(pa != nullptr ? &pa->element : nullptr, pb != nullptr ? &pb->element : nullptr);
    }
    case ScriptKind_Struct:
    case ScriptKind_RefHolder:
    case ScriptKind_Value14:
        return symbolsEqual();
    default:
        return true;
    }
}

void ScriptValue::Attach(const ScriptTypeRef& type, void* address, ScriptObject* owner,
                         const ScriptFunction* function) {
    switch (type.Kind()) {
    case ScriptKind_NativeValue: {
        NativeScriptType* native = NativeOf(type);
        if (native != nullptr && native->IsAttached()) {
            native->AttachValue(address, owner, function);
        }
        return;
    }
    case ScriptKind_FixedArray:
        ForEachElement(type, [&](const ScriptTypeRef& element, uint32_t offset) {
            Attach(element, static_cast<uint8_t*>(address) + offset, owner, function);
        });
        return;
    case ScriptKind_DynArray:
        if (ScriptDynArrayImpl* array = LoadValue<ScriptDynArrayImpl*>(address)) {
            for (int32_t i = 0; i < array->Size(); ++i) {
                Attach(array->ElementType(), array->ElementAt(i), owner, function);
            }
        }
        return;
    case ScriptKind_Map:
        if (ScriptMapImpl* map = LoadValue<ScriptMapImpl*>(address)) {
            for (uint32_t i = 0; i < map->Size(); ++i) {
                Attach(map->ValueType(), map->ValueAt(int32_t(i)), owner, function);
            }
        }
        return;
    case ScriptKind_Struct:
        ForEachField(type, [&](const ScriptTypeRef& field, uint32_t offset) {
            Attach(field, static_cast<uint8_t*>(address) + offset, owner, function);
        });
        return;
    default:
        return;
    }
}

void ScriptValue::AttachVariables(ScriptArray<ScriptVarDesc> variables,
                                  ScriptArray<ScriptNativeEntry> natives, uint8_t* block, ScriptObject* owner,
                                  const ScriptFunction* function) {
    for (const ScriptVarDesc& variable : variables) {
        bool listed = false;
        if (variable.type.Kind() == ScriptKind_NativeValue) {
            for (const ScriptNativeEntry& entry : natives) {
                listed = listed || entry.offset == variable.offset;
            }
        }
        if (!listed) {
            Attach(variable.type, block + variable.offset, owner, function);
        }
    }
    for (const ScriptNativeEntry& entry : natives) {
        NativeScriptType* native = static_cast<NativeScriptType*>(const_cast<void*>(entry.type));
        if (native != nullptr) {
            native->AttachValue(block + entry.offset, owner, function);
        }
    }
}

char* ScriptValue::CopyString(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    const size_t length = strlen(text) + 1;
    char* copy = static_cast<char*>(::operator new(length));
    memcpy(copy, text, length);
    return copy;
}

void ScriptValue::FreeString(char* text) {
    ::operator delete(text);
}

void ScriptValue::SetObjectDefaultHook(ObjectDefaultHook hook) {
    s_objectDefaultHook = hook;
}

ScriptValue::ObjectDefaultHook ScriptValue::GetObjectDefaultHook() {
    return s_objectDefaultHook;
}

} // namespace qel
