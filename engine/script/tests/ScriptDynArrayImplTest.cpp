#include "engine/script/ScriptDynArrayImpl.h"

#include "engine/script/ScriptMapImpl.h"
#include "engine/script/ScriptValue.h"
#include "engine/script/tests/ScriptTestTypes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace qel;
using scripttest::Ref;

namespace {

using ScriptDynArrayImplTest = scripttest::ContainerTest;

std::vector<int32_t> IntsOf(const ScriptDynArrayImpl& array) {
    std::vector<int32_t> values;
    for (int32_t i = 0; i < array.Size(); ++i) {
        values.push_back(*static_cast<const int32_t*>(array.ElementAt(i)));
    }
    return values;
}

std::vector<std::string> StringsOf(const ScriptDynArrayImpl& array) {
    std::vector<std::string> values;
    for (int32_t i = 0; i < array.Size(); ++i) {
        const char* text = *static_cast<char* const*>(array.ElementAt(i));
        values.push_back(text != nullptr ? text : "<null>");
    }
    return values;
}

void PushString(ScriptDynArrayImpl& array, const char* text) {
    array.Push(&text);
}

// A rooted holder of one variable, tracing it like a script object's member.
class ArrayTestHolder : public GCObject {
public:
    explicit ArrayTestHolder(const ScriptTypeRef& type) : m_type(type) {
        GetGarbageCollector().SetTraceFlag(this, true);
        ScriptValue::DefaultInit(m_type, &value);
    }
    void Trace() override { ScriptValue::Trace(m_type, &value); }

    void* value = nullptr;

private:
    ScriptTypeRef m_type;
};


TEST_F(ScriptDynArrayImplTest, CapacityGrowsByDoublingThenBy128) {
    const std::vector<std::pair<int32_t, int32_t>> growth = {{0, 1}, {1, 2}, {64, 128}, {128, 256},
                                                             {129, 257}, {200, 328}, {256, 384}};
    for (const auto& [from, to] : growth) {
        EXPECT_EQ(ScriptDynArrayImpl::GrowCapacity(from), to) << from;
    }
    ScriptDynArrayImpl* array = new ScriptDynArrayImpl(intRef);
    for (int32_t i = 0; i < 128; ++i) {
        array->Push(&i);
    }
    EXPECT_EQ(array->Capacity(), 128);
    int32_t next = 128;
    array->Push(&next);
    EXPECT_EQ(array->Capacity(), 256);
    for (next = 129; next < 256; ++next) {
        array->Push(&next);
    }
    EXPECT_EQ(array->Capacity(), 256);
    array->Push(&next);
    EXPECT_EQ(array->Capacity(), 384);
    ASSERT_EQ(array->Size(), 257);
    const std::vector<int32_t> values = IntsOf(*array);
    for (int32_t i = 0; i < 257; ++i) {
        ASSERT_EQ(values[size_t(i)], i);
    }
}

TEST_F(ScriptDynArrayImplTest, ResizeGrowsWithDefaultsAndShrinksByDestroying) {
    ScriptDynArrayImpl* array = new ScriptDynArrayImpl(stringRef);
    array->Resize(3);
    EXPECT_EQ(array->Capacity(), 3);
    EXPECT_EQ(StringsOf(*array), (std::vector<std::string>{"<null>", "<null>", "<null>"}));
    const char* text = "x";
    array->SetAt(0, &text);
    array->SetAt(1, &text);
    array->Resize(1); // destroys the copy at 1
    EXPECT_EQ(StringsOf(*array), (std::vector<std::string>{"x"}));
    array->Resize(-1); // refused
    EXPECT_EQ(array->Size(), 1);
    array->Resize(5); // capacity 3 grows to the larger of 5 and 6
    EXPECT_EQ(array->Capacity(), 6);
    EXPECT_EQ(array->Size(), 5);
    array->Pop();
    EXPECT_EQ(array->Size(), 4);
    array->Clear();
    EXPECT_EQ(array->Size(), 0);
    EXPECT_EQ(array->Capacity(), 0);
    EXPECT_EQ(array->Data(), nullptr);
    array->Pop(); // nothing to pop
    EXPECT_EQ(array->Size(), 0);
}

TEST_F(ScriptDynArrayImplTest, RemoveMovesLaterElementsDownAndIgnoresOutOfRange) {
    ScriptDynArrayImpl* array = new ScriptDynArrayImpl(stringRef);
    for (const char* text : {"a", "b", "c", "d"}) {
        PushString(*array, text);
    }
    array->Remove(-1);
    array->Remove(4);
    EXPECT_EQ(StringsOf(*array), (std::vector<std::string>{"a", "b", "c", "d"}));
    array->Remove(1);
    EXPECT_EQ(StringsOf(*array), (std::vector<std::string>{"a", "c", "d"}));
    array->Remove(2);
    EXPECT_EQ(StringsOf(*array), (std::vector<std::string>{"a", "c"}));
}

// Pushing or setting an element of the array itself while the storage moves copies the right value.
TEST_F(ScriptDynArrayImplTest, OwnElementSurvivesTheStorageMoving) {
    ScriptDynArrayImpl* array = new ScriptDynArrayImpl(stringRef);
    PushString(*array, "first");
    PushString(*array, "second");
    ASSERT_EQ(array->Size(), array->Capacity());
    array->Push(array->ElementAt(0));
    array->SetAt(6, array->ElementAt(1));
    EXPECT_EQ(StringsOf(*array),
              (std::vector<std::string>{"first", "second", "first", "<null>", "<null>", "<null>", "second"}));
}

TEST_F(ScriptDynArrayImplTest, SetElementFillsTheGapWithDefaults) {
    ScriptDynArrayImpl* array = new ScriptDynArrayImpl(intRef);
    array->SetElement(1, 10);
    array->SetElement(4, 40);
    EXPECT_EQ(IntsOf(*array), (std::vector<int32_t>{0, 10, 0, 0, 40}));
    array->SetElement(1, 11); // an index listed again replaces the value, the count stays
    EXPECT_EQ(IntsOf(*array), (std::vector<int32_t>{0, 11, 0, 0, 40}));
}

TEST_F(ScriptDynArrayImplTest, AssignCopiesCompatibleArraysOnly) {
    const ScriptTypeRef floatRef = Ref(ScriptKind_Float);
    ScriptDynArrayImpl* ints = new ScriptDynArrayImpl(intRef);
    for (int32_t i : {1, 2, 3}) {
        ints->Push(&i);
    }
    ScriptDynArrayImpl* floats = new ScriptDynArrayImpl(floatRef);
    const float half = 0.5f;
    floats->Push(&half);
    floats->Assign(*ints);
    ASSERT_EQ(floats->Size(), 1);
    EXPECT_EQ(*static_cast<float*>(floats->ElementAt(0)), 0.5f);

    ScriptDynArrayImpl* untyped = new ScriptDynArrayImpl(Ref(ScriptKind_Void));
    untyped->Assign(*ints);
    EXPECT_EQ(untyped->ElementType().Kind(), ScriptKind_Int);
    EXPECT_EQ(untyped->ElementSize(), 4u);
    EXPECT_EQ(IntsOf(*untyped), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(untyped->Capacity(), 3);

    ScriptDynArrayImpl* copy = ScriptDynArrayImpl::CreateCopy(*ints);
    int32_t four = 4;
    ints->Push(&four);
    EXPECT_EQ(IntsOf(*copy), (std::vector<int32_t>{1, 2, 3}));
    copy->Assign(*ints); // a typed destination is cleared and refilled
    EXPECT_EQ(IntsOf(*copy), (std::vector<int32_t>{1, 2, 3, 4}));
}

// Containers that reference each other in a cycle (through object-reference elements: container values
// themselves copy) live while a rooted holder reaches them and are reclaimed, cleared first, once it no
// longer does.
TEST_F(ScriptDynArrayImplTest, CyclesOfContainersAreReclaimedThroughTrace) {
    const ScriptTypeRef objectRef = Ref(ScriptKind_ObjectRef);
    const ScriptTypeRef mapOfReferences = Ref(ScriptKind_Map, &objectRef);
    ArrayTestHolder* holder = new ArrayTestHolder(mapOfReferences);
    gc.AddRoot(holder);

    ScriptMapImpl* map = static_cast<ScriptMapImpl*>(holder->value);
    ScriptDynArrayImpl* first = new ScriptDynArrayImpl(objectRef);
    ScriptDynArrayImpl* second = new ScriptDynArrayImpl(objectRef);
    ScriptDynArrayImpl* strings = new ScriptDynArrayImpl(stringRef);
    PushString(*strings, "owned by a collected array"); // freed when its array goes
    *static_cast<ScriptDynArrayImpl**>(map->FindOrInsert("first")) = first;
    first->Push(&second);
    second->Push(&first); // first -> second -> first
    second->Push(&strings);
    ASSERT_EQ(gc.LiveCount(), 5u);

    gc.FullCollect();
    EXPECT_EQ(gc.LiveCount(), 5u);
    EXPECT_EQ(strings->Size(), 1);

    map->Erase("first");
    gc.FullCollect();
    EXPECT_EQ(gc.LiveCount(), 2u); // the holder and its map
    gc.RemoveRoot(holder);
}

TEST_F(ScriptDynArrayImplTest, AttachmentIsReleasedWithTheArray) {
    RCObject* attachment = new RCObject;
    attachment->AddRef();
    ScriptDynArrayImpl* array = new ScriptDynArrayImpl(intRef);
    array->SetAttachment(attachment);
    EXPECT_EQ(attachment->GetRefCount(), 2);
    gc.FullCollect();
    EXPECT_EQ(attachment->GetRefCount(), 1);
    attachment->Release();
}

} // namespace
