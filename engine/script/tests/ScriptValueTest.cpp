#include "engine/script/ScriptValue.h"

#include "engine/core/container/WeakRef.h"
#include "engine/script/ScriptDynArrayImpl.h"
#include "engine/script/ScriptMapImpl.h"
#include "engine/script/ScriptRirStructRef.h"
#include "engine/script/Symbol.h"
#include "engine/script/tests/ScriptTestTypes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

using namespace qel;
using scripttest::Ref;

namespace {

class ScriptValueTest : public scripttest::CollectorTest {};

template <class T> T ValueAt(const void* address) {
    T value;
    memcpy(&value, address, sizeof(T));
    return value;
}

// A collected object the tests can reference and root.
class ValueTestObject : public GCObject {};


// Every kind: its size, its default, initialisation from a compiled default, a copy and an assignment that
// read back as the source, and destruction (the sanitizer reports anything a kind leaks or frees twice).
TEST_F(ScriptValueTest, EveryKindInitialisesCopiesAssignsAndDestroys) {
    scripttest::NativeValueType native;
    const ScriptTypeRef intRef = Ref(ScriptKind_Int);
    const ScriptTypeRef stringRef = Ref(ScriptKind_String);
    scripttest::StructType pair({scripttest::Var(stringRef, 0, scripttest::PointerField("field")),
                                 scripttest::Var(intRef, 8, 9)},
                                12, ScriptStructDesc::Flag_NeedsDestruction);
    const int64_t nativeInit = 77;

    struct Case {
        const char* name;
        ScriptTypeRef type;
        uint32_t size;
        uint64_t defaultField;
        // Reads a value as text, so that default, copy and assignment can be compared.
        std::function<std::string(const void*)> show;
    };
    auto showInt = [](const void* a) { return std::to_string(ValueAt<int32_t>(a)); };
    auto showByte = [](const void* a) { return std::to_string(*static_cast<const uint8_t*>(a)); };
    auto showString = [](const void* a) {
        const char* text = ValueAt<const char*>(a);
        return text != nullptr ? std::string(text) : std::string("<null>");
    };
    auto showArray = [](const void* a) {
        const ScriptDynArrayImpl* array = ValueAt<const ScriptDynArrayImpl*>(a);
        std::string text = array != nullptr ? "[" : "<null>";
        for (int32_t i = 0; array != nullptr && i < array->Size(); ++i) {
            text += std::to_string(ValueAt<int32_t>(array->ElementAt(i))) + ",";
        }
        return text;
    };
    auto showMap = [](const void* a) {
        const ScriptMapImpl* map = ValueAt<const ScriptMapImpl*>(a);
        std::string text = map != nullptr ? "{" : "<null>";
        for (uint32_t i = 0; map != nullptr && i < map->Size(); ++i) {
            text += std::string(map->KeyAt(int32_t(i))) + ",";
        }
        return text;
    };
    auto showPair = [](const void* a) {
        const char* text = ValueAt<const char*>(a);
        return std::string(text != nullptr ? text : "<null>") + "/" +
               std::to_string(ValueAt<int32_t>(static_cast<const uint8_t*>(a) + 8));
    };
    auto showInt64 = [](const void* a) { return std::to_string(ValueAt<int64_t>(a)); };
    auto showHolder = [](const void* a) {
        const ScriptRirStructRef* holder = ValueAt<const ScriptRirStructRef*>(a);
        return holder != nullptr ? std::to_string(holder->GetRefCount()) : std::string("<null>");
    };
    auto showNothing = [](const void*) { return std::string(); };

    const ScriptTypeRef stringArray = Ref(ScriptKind_FixedArray, &stringRef, 2);
    const scripttest::DefaultRecord<ScriptDefaultEntry> arrayRecord({{1, 0, scripttest::PointerField("one")}});
    const scripttest::DefaultRecord<ScriptDefaultEntry> dynRecord({{0, 0, 4}, {2, 0, 6}});
    const scripttest::DefaultRecord<ScriptMapDefaultEntry> mapRecord({{"k", 3}});

    const std::vector<Case> cases = {
        {"void", Ref(ScriptKind_Void), 0, 0, showNothing},
        {"bool", Ref(ScriptKind_Bool), 1, 1, showByte},
        {"int", intRef, 4, 0xFFFFFFF9, showInt},
        {"float", Ref(ScriptKind_Float), 4, scripttest::FloatField(2.5f), showInt},
        {"string", stringRef, 8, scripttest::PointerField("text"), showString},
        {"byte", Ref(ScriptKind_Byte), 1, 200, showByte},
        {"fixed array", stringArray, 16, arrayRecord.Field(),
         [&](const void* a) { return showString(a) + "|" + showString(static_cast<const uint8_t*>(a) + 8); }},
        {"dynamic array", Ref(ScriptKind_DynArray, &intRef), 8, dynRecord.Field(), showArray},
        {"map", Ref(ScriptKind_Map, &intRef), 8, mapRecord.Field(), showMap},
        {"generic element", Ref(ScriptKind_GenericElement), 1, 0, showNothing},
        {"native value", native.Ref(), 8, scripttest::PointerField(&nativeInit), showInt64},
        {"object reference", Ref(ScriptKind_ObjectRef), 8, 0, [](const void* a) {
             return std::to_string(ValueAt<uintptr_t>(a));
         }},
        {"struct", Ref(ScriptKind_Struct, pair.Desc()), 12, 0, showPair},
        {"reference holder", Ref(ScriptKind_RefHolder), 8, 0, showHolder},
        {"kind 14", Ref(ScriptKind_Value14), 4, 5, showInt},
        {"kind 15", Ref(ScriptKind_Value15), 4, 6, showInt},
    };
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        // kind: {default, from the default field}
        {"void", {"", ""}},
        {"bool", {"0", "1"}},
        {"int", {"0", "-7"}},
        {"float", {"0", std::to_string(int32_t(scripttest::FloatField(2.5f)))}},
        {"string", {"<null>", "text"}},
        {"byte", {"0", "200"}},
        {"fixed array", {"<null>|<null>", "<null>|one"}},
        {"dynamic array", {"[", "[4,0,6,"}},
        {"map", {"{", "{k,"}},
        {"generic element", {"", ""}},
        {"native value", {"0", "77"}},
        {"object reference", {"0", "0"}},
        {"struct", {"field/9", "field/9"}},
        {"reference holder", {"1", "1"}},
        {"kind 14", {"0", "5"}},
        {"kind 15", {"0", "6"}},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScriptValue::Size(c.type), c.size);
        alignas(16) uint8_t byDefault[32] = {};
        alignas(16) uint8_t fromDefault[32] = {};
        alignas(16) uint8_t copy[32] = {};
        alignas(16) uint8_t assigned[32] = {};
        ScriptValue::DefaultInit(c.type, byDefault);
        ScriptValue::InitFromDefault(c.type, fromDefault, c.defaultField);
        EXPECT_EQ(c.show(byDefault), expected.at(c.name).first);
        EXPECT_EQ(c.show(fromDefault), expected.at(c.name).second);

        ScriptValue::CopyInit(c.type, copy, fromDefault);
        EXPECT_EQ(c.show(copy), c.show(fromDefault));
        ScriptValue::DefaultInit(c.type, assigned);
        ScriptValue::Assign(c.type, assigned, fromDefault);
        if (c.type.Kind() == ScriptKind_RefHolder) {
            // The holder is now shared by three variables; the default the assignment replaced is gone.
            EXPECT_EQ(c.show(assigned), "3");
        } else {
            EXPECT_EQ(c.show(assigned), c.show(fromDefault));
        }
        ScriptValue::Destroy(c.type, byDefault);
        ScriptValue::Destroy(c.type, fromDefault);
        ScriptValue::Destroy(c.type, copy);
        ScriptValue::Destroy(c.type, assigned);
    }
    // Native values: construct for each of the four, copies through ConstructValue then CopyValue.
    EXPECT_EQ(native.counts.constructs, 4);
    EXPECT_EQ(native.counts.constructsFromInitializer, 1);
    EXPECT_EQ(native.counts.copies, 2);
    EXPECT_EQ(native.counts.destroys, 4);
}

TEST_F(ScriptValueTest, StringsAreOwnedHeapCopies) {
    const ScriptTypeRef type = Ref(ScriptKind_String);
    char source[] = "hello";
    char* a = nullptr;
    char* b = nullptr;
    char* from = source;
    ScriptValue::CopyInit(type, &a, &from);
    ScriptValue::CopyInit(type, &b, &a);
    ASSERT_NE(a, source);
    ASSERT_NE(a, b);
    source[0] = 'j';
    a[1] = 'a';
    EXPECT_STREQ(a, "hallo");
    EXPECT_STREQ(b, "hello");

    ScriptValue::Assign(type, &a, &a); // assigning a variable to itself keeps its text
    EXPECT_STREQ(a, "hallo");
    char* null = nullptr;
    ScriptValue::Assign(type, &b, &null); // frees the old copy
    EXPECT_EQ(b, nullptr);
    ScriptValue::InitFromDefault(type, &b, 0); // a null default text stays null
    EXPECT_EQ(b, nullptr);
    ScriptValue::Destroy(type, &a);
    ScriptValue::Destroy(type, &b);
}

// A fixed-array default with entries for indexes 1 and 3 of 5 leaves 0, 2 and 4 at the kind's default;
// an entry beyond the array and one out of order are ignored.
TEST_F(ScriptValueTest, FixedArrayDefaultRecordSetsOnlyListedElements) {
    const ScriptTypeRef element = Ref(ScriptKind_Int);
    const ScriptTypeRef type = Ref(ScriptKind_FixedArray, &element, 5);
    const scripttest::DefaultRecord<ScriptDefaultEntry> record({{1, 0, 11}, {3, 0, 33}, {2, 0, 22}, {9, 0, 99}});
    int32_t values[6] = {-1, -1, -1, -1, -1, -1};
    ScriptValue::InitFromDefault(type, values, record.Field());
    EXPECT_EQ(std::vector<int32_t>(values, values + 6), (std::vector<int32_t>{0, 11, 0, 33, 0, -1}));

    // A null record gives every element its default.
    int32_t defaults[5] = {7, 7, 7, 7, 7};
    ScriptValue::InitFromDefault(type, defaults, 0);
    EXPECT_EQ(std::vector<int32_t>(defaults, defaults + 5), (std::vector<int32_t>(5, 0)));
}

// A struct record sets the listed fields; the others, and every field under a null record, take their own
// descriptor's default. A struct nested in a fixed array is initialised the same way.
TEST_F(ScriptValueTest, StructDefaultRecordFallsBackToFieldDefaults) {
    const ScriptTypeRef intRef = Ref(ScriptKind_Int);
    scripttest::StructType desc(
        {scripttest::Var(intRef, 0, 1), scripttest::Var(intRef, 4, 2), scripttest::Var(intRef, 8, 3)}, 12, 0);
    const ScriptTypeRef type = Ref(ScriptKind_Struct, desc.Desc());
    const scripttest::DefaultRecord<ScriptDefaultEntry> record({{1, 0, 20}, {5, 0, 50}});
    int32_t value[3] = {};
    ScriptValue::InitFromDefault(type, value, record.Field());
    EXPECT_EQ(std::vector<int32_t>(value, value + 3), (std::vector<int32_t>{1, 20, 3}));

    const ScriptTypeRef array = Ref(ScriptKind_FixedArray, &type, 2);
    int32_t values[6] = {};
    ScriptValue::DefaultInit(array, values);
    EXPECT_EQ(std::vector<int32_t>(values, values + 6), (std::vector<int32_t>{1, 2, 3, 1, 2, 3}));
}

TEST_F(ScriptValueTest, ReferenceHolderIsSharedAndDeletedWithItsLastVariable) {
    const ScriptTypeRef type = Ref(ScriptKind_RefHolder);
    ScriptRirStructRef* first = nullptr;
    ScriptValue::DefaultInit(type, &first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetData(), nullptr);
    WeakRef watch(first);

    ScriptRirStructRef* second = nullptr;
    ScriptRirStructRef* third = nullptr;
    ScriptValue::CopyInit(type, &second, &first);
    ScriptValue::DefaultInit(type, &third);
    WeakRef replaced(third);
    ScriptValue::Assign(type, &third, &second); // the holder third had goes
    EXPECT_EQ(replaced.Get(), nullptr);
    EXPECT_EQ(second, first);
    EXPECT_EQ(third, first);
    ScriptValue::Assign(type, &third, &third);
    EXPECT_EQ(first->GetRefCount(), 3);

    ScriptValue::Destroy(type, &third);
    ScriptValue::Destroy(type, &first);
    EXPECT_NE(watch.Get(), nullptr);
    ScriptValue::Destroy(type, &second);
    EXPECT_EQ(watch.Get(), nullptr);
}

TEST_F(ScriptValueTest, TypeReferenceEquality) {
    const uint16_t alpha = Symbol::FromName("valuetest_alpha").index;
    const uint16_t beta = Symbol::FromName("valuetest_beta").index;
    const ScriptTypeRef intRef = Ref(ScriptKind_Int);
    const ScriptTypeRef floatRef = Ref(ScriptKind_Float);
    const ScriptTypeRef intRef2 = Ref(ScriptKind_Int, nullptr, 0, beta); // symbols do not matter for ints
    auto paired = [](ScriptValueKind kind, uint16_t symbol, const ScriptTypePair* pair) {
        ScriptTypeRef ref = Ref(kind, pair, 0, symbol);
        ref.word |= ScriptTypeRef::Word_PairTarget;
        return ref;
    };
    const ScriptTypePair pairInt{nullptr, Ref(ScriptKind_Int)};
    const ScriptTypePair pairInt2{nullptr, Ref(ScriptKind_Int)};
    const ScriptTypePair pairFloat{nullptr, Ref(ScriptKind_Float)};

    struct Case {
        const char* name;
        ScriptTypeRef a;
        ScriptTypeRef b;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"different kinds", intRef, floatRef, false},
        {"plain kinds by kind alone", intRef, intRef2, true},
        {"fixed arrays: equal counts and elements", Ref(ScriptKind_FixedArray, &intRef, 3),
         Ref(ScriptKind_FixedArray, &intRef2, 3), true},
        {"fixed arrays: different counts", Ref(ScriptKind_FixedArray, &intRef, 3),
         Ref(ScriptKind_FixedArray, &intRef, 4), false},
        {"fixed arrays: different elements", Ref(ScriptKind_FixedArray, &intRef, 3),
         Ref(ScriptKind_FixedArray, &floatRef, 3), false},
        {"dynamic arrays: element types", Ref(ScriptKind_DynArray, &intRef), Ref(ScriptKind_DynArray, &floatRef),
         false},
        {"maps: equal value types", Ref(ScriptKind_Map, &intRef), Ref(ScriptKind_Map, &intRef2), true},
        {"generic: symbols and no element", Ref(ScriptKind_GenericElement, nullptr, 0, alpha),
         Ref(ScriptKind_GenericElement, nullptr, 0, alpha), true},
        {"generic: element on one side", Ref(ScriptKind_GenericElement, &intRef, 0, alpha),
         Ref(ScriptKind_GenericElement, nullptr, 0, alpha), false},
        {"native: different symbols", Ref(ScriptKind_NativeValue, nullptr, 0, alpha),
         Ref(ScriptKind_NativeValue, nullptr, 0, beta), false},
        {"object: same symbol", Ref(ScriptKind_ObjectRef, nullptr, 0, alpha),
         Ref(ScriptKind_ObjectRef, nullptr, 0, alpha), true},
        {"object: pair on one side", paired(ScriptKind_ObjectRef, alpha, &pairInt),
         Ref(ScriptKind_ObjectRef, nullptr, 0, alpha), false},
        {"kind 15: equal pair elements", paired(ScriptKind_Value15, alpha, &pairInt),
         paired(ScriptKind_Value15, alpha, &pairInt2), true},
        {"native: different pair elements", paired(ScriptKind_NativeValue, alpha, &pairInt),
         paired(ScriptKind_NativeValue, alpha, &pairFloat), false},
        {"struct: symbols only", Ref(ScriptKind_Struct, &intRef, 0, alpha), Ref(ScriptKind_Struct, &floatRef, 0, alpha),
         true},
        {"holder: different symbols", Ref(ScriptKind_RefHolder, nullptr, 0, alpha),
         Ref(ScriptKind_RefHolder, nullptr, 0, beta), false},
        {"kind 14: same symbol", Ref(ScriptKind_Value14, nullptr, 0, beta), Ref(ScriptKind_Value14, nullptr, 0, beta),
         true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScriptValue::TypesEqual(c.a, c.b), c.equal) << c.name;
        EXPECT_EQ(ScriptValue::TypesEqual(c.b, c.a), c.equal) << c.name << " (swapped)";
    }
}

// Native values without a native type are one byte and nothing is called; object-reference defaults go
// through the installed hook, and a stored reference is greyed by the write barrier while marking.
TEST_F(ScriptValueTest, ObjectReferencesUseTheDefaultHookAndTheWriteBarrier) {
    ScriptType* unbound = new ScriptType(sizeof(ScriptImageHeader));
    unbound->AddRef();
    EXPECT_EQ(ScriptValue::Size(Ref(ScriptKind_NativeValue, unbound)), 1u);

    static const ScriptType* s_requested = nullptr;
    ScriptValue::SetObjectDefaultHook([](const ScriptType* type) -> GCObject* {
        s_requested = type;
        return new ValueTestObject;
    });
    const ScriptTypeRef type = Ref(ScriptKind_ObjectRef);
    GCObject* made = nullptr;
    ScriptValue::InitFromDefault(type, &made, scripttest::PointerField(unbound));
    ScriptValue::SetObjectDefaultHook(nullptr);
    EXPECT_EQ(s_requested, unbound);
    ASSERT_NE(made, nullptr);
    GCObject* none = reinterpret_cast<GCObject*>(1);
    ScriptValue::InitFromDefault(type, &none, scripttest::PointerField(unbound)); // no hook: null
    EXPECT_EQ(none, nullptr);

    GCObject* object = new ValueTestObject;
    gc.StartCycle();
    EXPECT_FALSE(object->IsMarked());
    GCObject* stored = nullptr;
    ScriptValue::CopyInit(type, &stored, &object);
    EXPECT_EQ(stored, object);
    EXPECT_TRUE(object->IsMarked());
    gc.FullCollect();
    unbound->Release();
}

// Owner binding reaches flagged native values inside fixed arrays, structs, dynamic arrays and maps; a
// type without the flag is not attached, and a listed native member is attached once.
TEST_F(ScriptValueTest, OwnerBindingWalksNestedValues) {
    scripttest::NativeValueType flagged(true);
    scripttest::NativeValueType plain(false);
    const ScriptTypeRef flaggedRef = flagged.Ref();
    const ScriptTypeRef plainRef = plain.Ref();
    const ScriptTypeRef fixed = Ref(ScriptKind_FixedArray, &flaggedRef, 2);
    scripttest::StructType desc({scripttest::Var(flaggedRef, 0), scripttest::Var(plainRef, 8)}, 16,
                                ScriptStructDesc::Flag_NeedsDestruction);
    const ScriptTypeRef structRef = Ref(ScriptKind_Struct, desc.Desc());
    const ScriptTypeRef dyn = Ref(ScriptKind_DynArray, &flaggedRef);
    const ScriptTypeRef map = Ref(ScriptKind_Map, &structRef);

    // Member block: fixed array at 0 (16), struct at 16 (16), dyn array at 32, map at 40, listed native at 48.
    const scripttest::CountedArray<ScriptVarDesc> members(
        {scripttest::Var(fixed, 0), scripttest::Var(structRef, 16), scripttest::Var(dyn, 32),
         scripttest::Var(map, 40), scripttest::Var(plainRef, 48)});
    ScriptNativeEntry listed{plain.Native(), 48, 0};
    const scripttest::CountedArray<ScriptNativeEntry> natives({listed});
    alignas(16) uint8_t block[56] = {};
    for (const ScriptVarDesc& member : members.Array()) {
        ScriptValue::InitVariable(member, block);
    }
    ValueAt<ScriptDynArrayImpl*>(block + 32)->Resize(3);
    ValueAt<ScriptMapImpl*>(block + 40)->FindOrInsert("a");

    ScriptObject* owner = reinterpret_cast<ScriptObject*>(block); // only compared, never used
    ScriptValue::AttachVariables(members.Array(), natives.Array(), block, owner, nullptr);
    // 2 fixed-array elements + 1 struct field + 3 array elements + 1 map value's field.
    EXPECT_EQ(flagged.counts.attaches, 7);
    EXPECT_EQ(flagged.counts.lastOwner, owner);
    ASSERT_EQ(plain.counts.attaches, 1);
    EXPECT_EQ(plain.counts.attached[0], block + 48);

    for (const ScriptVarDesc& member : members.Array()) {
        ScriptValue::Destroy(member.type, block + member.offset);
    }
    gc.FullCollect(); // the containers destroy their native values while the native types live
    EXPECT_EQ(flagged.counts.destroys, flagged.counts.constructs);
}

} // namespace
