#include "engine/script/NativeBuiltIn.h"

#include "engine/script/ScriptDynArrayImpl.h"
#include "engine/script/ScriptMapImpl.h"
#include "engine/script/Symbol.h"

#include <cstring>

namespace qel {

namespace {

// One row of a definition table.
struct BuiltInDefinition {
    const char* name;
    ScriptValueKind result;
    const char* parameterName; // null: no parameter
    ScriptValueKind parameterKind;
    ScriptNativeThunk thunk;
};

void WriteInt(void* result, int32_t value) {
    if (result != nullptr) {
        memcpy(result, &value, 4);
    }
}

void WriteBool(void* result, bool value) {
    if (result != nullptr) {
        *static_cast<uint8_t*>(result) = value ? 1 : 0;
    }
}

// The argument cell's low 4 bytes as an int.
int32_t IntArgument(const uint64_t* arguments) {
    int32_t value;
    memcpy(&value, arguments, 4);
    return value;
}

const char* StringArgument(const uint64_t* arguments) {
    return reinterpret_cast<const char*>(uintptr_t(arguments[0]));
}

bool HasArgument(uint32_t count, const uint64_t* arguments) {
    return count >= 1 && arguments != nullptr;
}

void* MapSize(void* object, uint32_t, uint64_t*, void* result) {
    const ScriptMapImpl* map = static_cast<const ScriptMapImpl*>(object);
    WriteInt(result, map != nullptr ? int32_t(map->Size()) : 0);
    return nullptr;
}

void* MapClear(void* object, uint32_t, uint64_t*, void*) {
    if (ScriptMapImpl* map = static_cast<ScriptMapImpl*>(object)) {
        map->Clear();
    }
    return nullptr;
}

void* MapFind(void* object, uint32_t count, uint64_t* arguments, void* result) {
    const ScriptMapImpl* map = static_cast<const ScriptMapImpl*>(object);
    const bool found =
        map != nullptr && HasArgument(count, arguments) && map->Find(StringArgument(arguments)) != nullptr;
    WriteBool(result, found);
    return nullptr;
}

void* MapErase(void* object, uint32_t count, uint64_t* arguments, void*) {
    ScriptMapImpl* map = static_cast<ScriptMapImpl*>(object);
    if (map != nullptr && HasArgument(count, arguments)) {
        map->Erase(StringArgument(arguments));
    }
    return nullptr;
}

void* ArraySize(void* object, uint32_t, uint64_t*, void* result) {
    const ScriptDynArrayImpl* array = static_cast<const ScriptDynArrayImpl*>(object);
    WriteInt(result, array != nullptr ? array->Size() : 0);
    return nullptr;
}

void* ArrayClear(void* object, uint32_t, uint64_t*, void*) {
    if (ScriptDynArrayImpl* array = static_cast<ScriptDynArrayImpl*>(object)) {
        array->Clear();
    }
    return nullptr;
}

void* ArrayResize(void* object, uint32_t count, uint64_t* arguments, void*) {
    ScriptDynArrayImpl* array = static_cast<ScriptDynArrayImpl*>(object);
    if (array != nullptr && HasArgument(count, arguments)) {
        array->Resize(IntArgument(arguments));
    }
    return nullptr;
}

void* ArrayRemove(void* object, uint32_t count, uint64_t* arguments, void*) {
    ScriptDynArrayImpl* array = static_cast<ScriptDynArrayImpl*>(object);
    if (array != nullptr && HasArgument(count, arguments)) {
        array->Remove(IntArgument(arguments));
    }
    return nullptr;
}

void* ArrayPush(void* object, uint32_t count, uint64_t* arguments, void*) {
    ScriptDynArrayImpl* array = static_cast<ScriptDynArrayImpl*>(object);
    if (array == nullptr || !HasArgument(count, arguments)) {
        return nullptr;
    }
    // Fixed arrays, native values and structs are passed by address; every other kind sits in the cell
    // itself (bool and byte in its low byte, the 4-byte kinds in its low 4 bytes, references whole).
    switch (array->ElementType().Kind()) {
    case ScriptKind_FixedArray:
    case ScriptKind_NativeValue:
    case ScriptKind_Struct: {
        const void* value = reinterpret_cast<const void*>(uintptr_t(arguments[0]));
        if (value != nullptr) {
            array->Push(value);
        }
        break;
    }
    default:
        array->Push(arguments);
        break;
    }
    return nullptr;
}

void* ArrayPop(void* object, uint32_t, uint64_t*, void*) {
    if (ScriptDynArrayImpl* array = static_cast<ScriptDynArrayImpl*>(object)) {
        array->Pop();
    }
    return nullptr;
}

constexpr uint32_t MapCount = 4;
constexpr uint32_t ArrayCount = 6;

const BuiltInDefinition s_mapDefinitions[MapCount] = {
    {"Size", ScriptKind_Int, nullptr, ScriptKind_Void, &MapSize},
    {"Clear", ScriptKind_Void, nullptr, ScriptKind_Void, &MapClear},
    {"Find", ScriptKind_Bool, "key", ScriptKind_String, &MapFind},
    {"Erase", ScriptKind_Void, "key", ScriptKind_String, &MapErase},
};

const BuiltInDefinition s_arrayDefinitions[ArrayCount] = {
    {"Size", ScriptKind_Int, nullptr, ScriptKind_Void, &ArraySize},
    {"Clear", ScriptKind_Void, nullptr, ScriptKind_Void, &ArrayClear},
    {"Resize", ScriptKind_Void, "size", ScriptKind_Int, &ArrayResize},
    {"Remove", ScriptKind_Void, "index", ScriptKind_Int, &ArrayRemove},
    {"Push", ScriptKind_Void, "value", ScriptKind_GenericElement, &ArrayPush},
    {"Pop", ScriptKind_Void, nullptr, ScriptKind_Void, &ArrayPop},
};

} // namespace

// The storage of the built-in natives (named, as the implementation's storage holds it).
namespace nativebuiltin {

// A counted array of N elements: the count sits in the 4 bytes before the first element.
template <class T, uint32_t N> struct CountedBlock {
    uint32_t reserved = 0;
    uint32_t count = N;
    T elements[N] = {};

    ScriptArray<T> AsArray() { return ScriptArray<T>{elements}; }
};

// The parameters of one native: none or one.
struct ParameterBlock {
    uint32_t reserved = 0;
    uint32_t count = 0;
    ScriptVarDesc parameter = {};
};

template <uint32_t N> struct GroupStorage {
    ScriptPrototype prototypes[N] = {};
    ParameterBlock parameters[N] = {};
    CountedBlock<ScriptFunction, N> functions{};

    explicit GroupStorage(const BuiltInDefinition (&definitions)[N]) {
        for (uint32_t i = 0; i < N; ++i) {
            const BuiltInDefinition& definition = definitions[i];
            ScriptPrototype& prototype = prototypes[i];
            prototype.kind = ScriptPrototype::Kind_Ordinary;
            prototype.result.word = definition.result;
            // A function's result address takes the first 8 bytes of its locals, so parameters follow it.
            const uint16_t parameterOffset = definition.result != ScriptKind_Void ? 8 : 0;
            uint16_t localsSize = parameterOffset;
            if (definition.parameterName != nullptr) {
                ParameterBlock& block = parameters[i];
                block.count = 1;
                block.parameter.type.word = definition.parameterKind;
                block.parameter.offset = parameterOffset;
                block.parameter.name = Symbol::FromName(definition.parameterName).index;
                prototype.parameters.data = &block.parameter;
                localsSize = uint16_t(localsSize + 8);
            }
            ScriptFunction& function = functions.elements[i];
            function.prototype = &prototype;
            function.flags = ScriptFunction::Flag_Native;
            function.localsSize = localsSize;
            function.thunk = definition.thunk;
        }
    }

    bool Contains(const ScriptFunction* function, uint32_t* index) const {
        for (uint32_t i = 0; i < N; ++i) {
            if (function == &functions.elements[i]) {
                *index = i;
                return true;
            }
        }
        return false;
    }
};

} // namespace nativebuiltin

struct NativeBuiltInImpl::Storage {
    nativebuiltin::GroupStorage<ArrayCount> arrays{s_arrayDefinitions};
    nativebuiltin::GroupStorage<MapCount> maps{s_mapDefinitions};
};

NativeBuiltInImpl::NativeBuiltInImpl() : m_storage(std::make_unique<Storage>()) {}

NativeBuiltInImpl::~NativeBuiltInImpl() = default;

ScriptArray<ScriptFunction> NativeBuiltInImpl::GetGroup(uint32_t group) const {
    if (group == Group_DynArray) {
        return m_storage->arrays.functions.AsArray();
    }
    if (group == Group_Map) {
        return m_storage->maps.functions.AsArray();
    }
    return ScriptArray<ScriptFunction>{nullptr};
}

bool NativeBuiltInImpl::FindNative(const ScriptFunction* function, uint32_t* group, uint32_t* index) const {
    uint32_t found = 0;
    if (m_storage->maps.Contains(function, &found)) {
        *group = Group_Map;
        *index = found;
        return true;
    }
    if (m_storage->arrays.Contains(function, &found)) {
        *group = Group_DynArray;
        *index = found;
        return true;
    }
    return false;
}

const char* NativeBuiltInImpl::GetNativeName(uint32_t group, uint32_t index) {
    if (group == Group_Map && index < MapCount) {
        return s_mapDefinitions[index].name;
    }
    if (group == Group_DynArray && index < ArrayCount) {
        return s_arrayDefinitions[index].name;
    }
    return nullptr;
}

} // namespace qel
