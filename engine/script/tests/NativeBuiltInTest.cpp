#include "engine/script/NativeBuiltIn.h"

#include "engine/script/ScriptDynArrayImpl.h"
#include "engine/script/ScriptMapImpl.h"
#include "engine/script/Symbol.h"
#include "engine/script/tests/ScriptTestTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace qel;
using scripttest::Ref;

namespace {

class NativeBuiltInTest : public scripttest::CollectorTest {
protected:
    void* Call(uint32_t group, uint32_t index, void* object, uint64_t argument, void* result) {
        uint64_t cell = argument;
        return builtIns.GetGroup(group)[index].thunk(object, 1, &cell, result);
    }
    NativeBuiltInImpl builtIns;
};


TEST_F(NativeBuiltInTest, GroupsListTheNativesInOrder) {
    struct Row {
        uint32_t group;
        uint32_t index;
        const char* name;
        const char* parameter; // null: none
        ScriptValueKind parameterKind;
        ScriptValueKind result;
    };
    const Row rows[] = {
        {8, 0, "Size", nullptr, ScriptKind_Void, ScriptKind_Int},
        {8, 1, "Clear", nullptr, ScriptKind_Void, ScriptKind_Void},
        {8, 2, "Find", "key", ScriptKind_String, ScriptKind_Bool},
        {8, 3, "Erase", "key", ScriptKind_String, ScriptKind_Void},
        {7, 0, "Size", nullptr, ScriptKind_Void, ScriptKind_Int},
        {7, 1, "Clear", nullptr, ScriptKind_Void, ScriptKind_Void},
        {7, 2, "Resize", "size", ScriptKind_Int, ScriptKind_Void},
        {7, 3, "Remove", "index", ScriptKind_Int, ScriptKind_Void},
        {7, 4, "Push", "value", ScriptKind_GenericElement, ScriptKind_Void},
        {7, 5, "Pop", nullptr, ScriptKind_Void, ScriptKind_Void},
    };
    EXPECT_EQ(builtIns.GetGroup(8).Count(), 4u);
    EXPECT_EQ(builtIns.GetGroup(7).Count(), 6u);
    for (uint32_t other : {0u, 1u, 6u, 9u}) {
        EXPECT_EQ(builtIns.GetGroup(other).Count(), 0u) << other;
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.group) + "/" + std::to_string(row.index));
        const ScriptFunction& function = builtIns.GetGroup(row.group)[row.index];
        EXPECT_STREQ(NativeBuiltInImpl::GetNativeName(row.group, row.index), row.name);
        EXPECT_TRUE(function.IsNative());
        EXPECT_NE(function.thunk, nullptr);
        ASSERT_NE(function.prototype, nullptr);
        EXPECT_EQ(function.prototype->kind, ScriptPrototype::Kind_Ordinary);
        EXPECT_EQ(function.prototype->result.Kind(), row.result);
        if (row.parameter == nullptr) {
            EXPECT_EQ(function.prototype->parameters.Count(), 0u);
        } else {
            ASSERT_EQ(function.prototype->parameters.Count(), 1u);
            const ScriptVarDesc& parameter = function.prototype->parameters[0];
            EXPECT_EQ(parameter.type.Kind(), row.parameterKind);
            EXPECT_STREQ(Symbol::FromIndex(parameter.name).GetName(), row.parameter);
            EXPECT_EQ(parameter.offset, row.result != ScriptKind_Void ? 8 : 0); // after the result address
        }
        uint32_t group = 0;
        uint32_t index = 99;
        EXPECT_TRUE(builtIns.FindNative(&function, &group, &index));
        EXPECT_EQ(group, row.group);
        EXPECT_EQ(index, row.index);
    }
    EXPECT_EQ(NativeBuiltInImpl::GetNativeName(7, 6), nullptr);
    ScriptFunction foreign{};
    uint32_t group = 0;
    uint32_t index = 0;
    EXPECT_FALSE(builtIns.FindNative(&foreign, &group, &index));
}

// Push reads the argument cell by the element kind: bool in the cell's low byte, int in its low 4 bytes,
// a string pointer in the whole cell, a struct by the address the cell holds.
TEST_F(NativeBuiltInTest, PushReadsTheCellByElementKind) {
    const ScriptTypeRef boolRef = Ref(ScriptKind_Bool);
    const ScriptTypeRef intRef = Ref(ScriptKind_Int);
    const ScriptTypeRef stringRef = Ref(ScriptKind_String);
    scripttest::StructType pair({scripttest::Var(intRef, 0), scripttest::Var(intRef, 4)}, 8, 0);
    const ScriptTypeRef structRef = Ref(ScriptKind_Struct, pair.Desc());

    ScriptDynArrayImpl* bools = new ScriptDynArrayImpl(boolRef);
    Call(7, 4, bools, 0xFFFFFF01u, nullptr);
    ScriptDynArrayImpl* ints = new ScriptDynArrayImpl(intRef);
    Call(7, 4, ints, 0xAAAAAAAA00000007u, nullptr);
    ScriptDynArrayImpl* strings = new ScriptDynArrayImpl(stringRef);
    char text[] = "pushed";
    Call(7, 4, strings, scripttest::PointerField(text), nullptr);
    ScriptDynArrayImpl* structs = new ScriptDynArrayImpl(structRef);
    const int32_t value[2] = {5, 6};
    Call(7, 4, structs, scripttest::PointerField(value), nullptr);

    EXPECT_EQ(*static_cast<uint8_t*>(bools->ElementAt(0)), 1);
    EXPECT_EQ(*static_cast<int32_t*>(ints->ElementAt(0)), 7);
    char* copy = *static_cast<char**>(strings->ElementAt(0));
    EXPECT_STREQ(copy, "pushed");
    EXPECT_NE(copy, text);
    EXPECT_EQ(memcmp(structs->ElementAt(0), value, 8), 0);

    int32_t size = -1;
    Call(7, 0, ints, 0, &size);
    EXPECT_EQ(size, 1);
    Call(7, 2, ints, 4, nullptr); // Resize
    Call(7, 3, ints, uint64_t(-1), nullptr); // Remove(-1): nothing
    Call(7, 0, ints, 0, &size);
    EXPECT_EQ(size, 4);
    Call(7, 5, ints, 0, nullptr); // Pop
    Call(7, 3, ints, 0, nullptr); // Remove(0)
    Call(7, 0, ints, 0, &size);
    EXPECT_EQ(size, 2);
    Call(7, 1, ints, 0, nullptr); // Clear
    EXPECT_EQ(ints->Capacity(), 0);
}

TEST_F(NativeBuiltInTest, MapNativesAndNullContainers) {
    const ScriptTypeRef intRef = Ref(ScriptKind_Int);
    ScriptMapImpl* map = new ScriptMapImpl(intRef);
    map->FindOrInsert("k");
    uint8_t found = 0;
    Call(8, 2, map, scripttest::PointerField("k"), &found);
    EXPECT_EQ(found, 1);
    Call(8, 2, map, scripttest::PointerField("x"), &found);
    EXPECT_EQ(found, 0);
    int32_t size = -1;
    Call(8, 0, map, 0, &size);
    EXPECT_EQ(size, 1);
    Call(8, 3, map, scripttest::PointerField("k"), nullptr); // Erase
    Call(8, 0, map, 0, &size);
    EXPECT_EQ(size, 0);
    map->FindOrInsert("a");
    Call(8, 1, map, 0, nullptr); // Clear
    EXPECT_EQ(map->Size(), 0u);

    // A null container: results are 0 or false, nothing else happens.
    for (uint32_t group : {7u, 8u}) {
        for (uint32_t index = 0; index < builtIns.GetGroup(group).Count(); ++index) {
            uint64_t result = ~0ull;
            EXPECT_EQ(Call(group, index, nullptr, 3, &result), nullptr);
            if (index == 0) {
                EXPECT_EQ(uint32_t(result), 0u) << group; // Size: an int
            } else if (group == 8 && index == 2) {
                EXPECT_EQ(result & 0xFF, 0u); // Find: a bool, one byte written
                EXPECT_EQ(result >> 8, ~0ull >> 8);
            } else {
                EXPECT_EQ(result, ~0ull) << group << "/" << index;
            }
        }
    }
}

} // namespace
