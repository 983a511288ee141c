// Named-value references: parsing scoped names, the scopes of design data, reads that cannot resolve, the
// setters' change and write rules, erasure, and the design-data conditions and assignments.
#include "engine/object/NamedValueRef.h"

#include "engine/object/NamedValueComponent.h"
#include "engine/object/tests/NamedValueTestSupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using qel::NamedValue;
using qel::NamedValueAssignment;
using qel::NamedValueComponent;
using qel::NamedValueCondition;
using qel::NamedValueMap;
using qel::NamedValueRef;
using qel::Symbol;

class NamedValueRefTest : public namedvalue_test::NamedValueFixture {};

TEST_F(NamedValueRefTest, ParseTakesTheScopeFromThePrefix) {
    const struct {
        const char* text;
        int32_t kindBefore;
        int32_t kind;
        const char* symbol; // "" for symbol 0
    } rows[] = {
        {"global.skipfasttravel", 3, 0, "skipfasttravel"},
        {"GLOBAL.Alarm", 2, 0, "Alarm"},
        {"intro.seen", 0, 1, ""},
        {"Instance.door_open", 0, 2, ""},
        {"option.Subtitles", 0, 4, "Subtitles"},
        {"noprefix", 2, 2, ""},
        {"global.", 4, 0, ""},
        {"", 3, 3, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        NamedValueRef ref;
        ref.kind = row.kindBefore;
        ref.symbol = Symbol::FromName("previous");
        ref.owner = 0xABCDull << 32;
        EXPECT_EQ(&ref.Parse(row.text), &ref);
        EXPECT_EQ(ref.kind, row.kind);
        EXPECT_STREQ(ref.symbol.GetName(), row.symbol);
        EXPECT_EQ(ref.owner, 0xABCDull << 32);
    }
    // The name keeps its case.
    NamedValueRef alarm;
    alarm.Parse("GLOBAL.Alarm");
    EXPECT_NE(alarm.symbol.index, Symbol::FromName("alarm").index);
}

TEST_F(NamedValueRefTest, InitStoresWhatEachKindUses) {
    const Symbol name = Symbol::FromName("name");
    const uint64_t owner = 0x5ull << 32 | 9;
    const struct {
        int32_t kind;
        bool symbolStored;
        bool ownerStored;
    } rows[] = {{0, true, false}, {1, false, false}, {2, true, true}, {3, true, true}, {4, true, false},
                {9, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        NamedValueRef ref;
        ref.Init(row.kind, name, owner);
        EXPECT_EQ(ref.kind, row.kind);
        EXPECT_EQ(ref.symbol.index, row.symbolStored ? name.index : 0);
        EXPECT_EQ(ref.owner, row.ownerStored ? owner : 0);
    }
}

TEST_F(NamedValueRefTest, DesignDataScopesAddressTheirMaps) {
    Instance* instance = MakeInstance(10);
    const uint64_t handle = instance->GetHandle();
    const struct {
        const char* source;
        int32_t scope;
        int32_t kind;
        bool written; // a write lands where a read of the same reference finds it
    } rows[] = {
        {"design scope 0: global", 0, 0, true},
        {"design scope 1: intro", 1, 1, false},
        {"design scope 2: instance", 2, 2, true},
        {"design scope 3: option", 3, 4, false},
        {"design scope 5: none", 5, 6, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        NamedValueRef ref;
        ref.kind = 6;
        ref.InitFromDesignScope(row.scope, "door_state", handle);
        EXPECT_EQ(ref.kind, row.kind);
        ref.SetInt(41);
        EXPECT_EQ(ref.GetInt(), row.written ? 41 : 0);
    }

    // Condition and assignment records hold the scope kind itself: 3 is the instance-local scope, 4 the
    // option scope.
    const int32_t operand = 7;
    NamedValueAssignment assign;
    assign.name = "crafting_percent";
    assign.type = NamedValueAssignment::Type_Int;
    assign.value.i = 7;
    assign.scopeKind = 3;
    NamedValueAssignment::Apply(assign, instance, false);
    NamedValueComponent* component = Instance::GetNamedValueComponent(handle);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->FindValue(Symbol::FromName("crafting_percent"))->GetInt(), 7);
    EXPECT_TRUE(NamedValueCondition::Evaluate(3, "crafting_percent", &operand, 1, 2, instance));
    assign.scopeKind = 4;
    assign.value.i = 9;
    NamedValueAssignment::Apply(assign, instance, false);
    EXPECT_EQ(component->FindValue(Symbol::FromName("crafting_percent"))->GetInt(), 7);
    EXPECT_FALSE(NamedValueCondition::Evaluate(4, "crafting_percent", &operand, 1, 2, instance));
}

TEST_F(NamedValueRefTest, ReadsThatCannotResolveGiveTheDefaults) {
    Instance* live = MakeInstance(20);
    Instance* gone = MakeInstance(21);
    const uint64_t goneHandle = gone->GetHandle();
    const Symbol name = Symbol::FromName("value");
    NamedValueComponent::CreateAndAttach(goneHandle)->SetInt(name, 5);
    FreeInstance(gone);
    MakeInstance(22); // takes the freed slot under a new handle
    NamedValueMap::GetGlobal()->FindOrAdd(Symbol::FromName("other"))->SetInt(3);

    NamedValueRef refs[6];
    refs[0].Init(NamedValueRef::Kind_Global, name, 0);        // missing global value
    refs[1].Init(NamedValueRef::Kind_Intro, name, 0);         // addresses no map
    refs[2].Init(NamedValueRef::Kind_Option, name, 0);        // addresses no map
    refs[3].Init(NamedValueRef::Kind_Instance, name, live->GetHandle()); // no component
    refs[4].Init(NamedValueRef::Kind_InstanceLocal, name, goneHandle);   // destroyed owner
    refs[5].Init(NamedValueRef::Kind_Instance, name, 0);     // no owner
    for (const NamedValueRef& ref : refs) {
        SCOPED_TRACE(ref.kind);
        EXPECT_FALSE(ref.GetBool());
        EXPECT_EQ(ref.GetFloat(), 0.0f);
        EXPECT_EQ(ref.GetInt(), 0);
        const qel::Vector3 v = ref.GetVector4();
        EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0 && v.w == 0);
    }
    // Reads never create a component.
    EXPECT_EQ(Instance::GetNamedValueComponent(live->GetHandle()), nullptr);
    // A global read without a global table gives the default too.
    NamedValueMap::DestroyGlobal();
    NamedValueRef global;
    global.Init(NamedValueRef::Kind_Global, Symbol::FromName("other"), 0);
    EXPECT_EQ(global.GetInt(), 0);
    global.SetInt(4);
    EXPECT_EQ(global.GetInt(), 0);
}

TEST_F(NamedValueRefTest, WritesWithoutASessionStoreForEveryMapKind) {
    Instance* instance = MakeInstance(30);
    const uint64_t handle = instance->GetHandle();
    const Symbol name = Symbol::FromName("jump_angle");
    NamedValueRef global;
    global.Init(NamedValueRef::Kind_Global, name, 0).SetFloat(0.25f);
    EXPECT_FLOAT_EQ(NamedValueMap::GetGlobal()->Find(name)->GetFloat(), 0.25f);

    NamedValueRef local;
    local.Init(NamedValueRef::Kind_InstanceLocal, name, handle);
    EXPECT_EQ(Instance::GetNamedValueComponent(handle), nullptr);
    local.SetVector4(1, 2, 3, 4);
    NamedValueComponent* component = Instance::GetNamedValueComponent(handle);
    ASSERT_NE(component, nullptr);
    EXPECT_TRUE(component->IsAttached()); // the created component joins replication
    local.SetVector3(5, 6, 7);
    const NamedValue* stored = component->FindValue(name);
    EXPECT_EQ(stored->tag, NamedValue::Tag_Vector3);
    const qel::Vector3 v = local.GetVector4();
    EXPECT_EQ(v.x, 5);
    EXPECT_EQ(v.z, 7);
    EXPECT_EQ(v.w, 4); // the fourth float stays
    EXPECT_EQ(local.GetVector().w, 0);
    EXPECT_EQ(component->GetOperations().GetPendingCount(), 0u);

    // Kinds 1 and 4 address no map: nothing is written anywhere.
    NamedValueRef intro;
    intro.Init(NamedValueRef::Kind_Intro, name, 0).SetBool(true);
    NamedValueRef option;
    option.Init(NamedValueRef::Kind_Option, name, 0).SetInt(3);
    EXPECT_FLOAT_EQ(NamedValueMap::GetGlobal()->Find(name)->GetFloat(), 0.25f);
    EXPECT_EQ(NamedValueMap::GetGlobal()->GetCount(), 1u);
}

TEST_F(NamedValueRefTest, WritesThroughADeadOwnerCreateNothing) {
    Instance* gone = MakeInstance(40);
    const uint64_t goneHandle = gone->GetHandle();
    FreeInstance(gone);
    Instance* successor = MakeInstance(41);
    ASSERT_EQ(uint32_t(successor->GetHandle()), uint32_t(goneHandle));
    NamedValueRef ref;
    ref.Init(NamedValueRef::Kind_Instance, Symbol::FromName("team"), goneHandle).SetInt(2);
    ref.Init(NamedValueRef::Kind_InstanceLocal, Symbol::FromName("team"), goneHandle).SetInt(2);
    ref.Init(NamedValueRef::Kind_Instance, Symbol::FromName("team"), uint32_t(goneHandle)).SetInt(2);
    EXPECT_EQ(Instance::GetNamedValueComponent(successor->GetHandle()), nullptr);
    EXPECT_EQ(NamedValueComponent::GetPool().GetLiveCount(), 0u);
}

TEST_F(NamedValueRefTest, InASessionOnlyChangesOfInstanceValuesAreQueued) {
    Instance* master = MakeInstance(50, Instance::IF_NET_LOCAL);
    const uint64_t handle = master->GetHandle();
    const Symbol grip = Symbol::FromName("grip");
    NamedValueRef ref;
    ref.Init(NamedValueRef::Kind_Instance, grip, handle).SetFloat(1.0f); // no session yet: nothing queued
    NamedValueComponent* component = Instance::GetNamedValueComponent(handle);
    qel::NamedValueComponent::OperationList_DS& operations = component->GetOperations();
    W().session = true;

    // SetFloat within 0.001 stores the value and queues nothing; by 0.002 it queues.
    ref.SetFloat(1.0005f);
    EXPECT_FLOAT_EQ(ref.GetFloat(), 1.0005f);
    EXPECT_EQ(operations.GetPendingCount(), 0u);
    ref.SetFloat(1.002f);
    ASSERT_EQ(operations.GetPendingCount(), 1u);
    EXPECT_FLOAT_EQ(operations.FindPending(grip)->GetFloat(), 1.002f);

    // SetInt over the float 3.0 with 3 is a change (the tag differs).
    const Symbol count = Symbol::FromName("count");
    component->GetValues().FindOrAdd(count)->SetFloat(3.0f);
    NamedValueRef counter;
    counter.Init(NamedValueRef::Kind_Instance, count, handle).SetInt(3);
    ASSERT_NE(operations.FindPending(count), nullptr);
    EXPECT_EQ(operations.FindPending(count)->tag, NamedValue::Tag_Int);

    // The instance-local and global scopes are never queued.
    NamedValueRef local;
    local.Init(NamedValueRef::Kind_InstanceLocal, Symbol::FromName("random"), handle).SetInt(8);
    NamedValueRef global;
    global.Init(NamedValueRef::Kind_Global, Symbol::FromName("random"), 0).SetInt(8);
    EXPECT_EQ(local.GetInt(), 8);
    EXPECT_EQ(global.GetInt(), 8);
    EXPECT_EQ(operations.GetPendingCount(), 2u);
}

TEST_F(NamedValueRefTest, ADuplicateRefusesReplicatedNamesButWritesLocalOnlyOnes) {
    Instance* duplicate = MakeInstance(60, Instance::IF_NET_REMOTE);
    const uint64_t handle = duplicate->GetHandle();
    const Symbol shared = Symbol::FromName("npc_alert_level");
    const Symbol local = Symbol::FromName("headtrack_yaw");
    W().localOnly.insert(local.index);
    NamedValueComponent* component = NamedValueComponent::CreateAndAttach(handle);
    W().session = true;

    NamedValueRef sharedRef;
    sharedRef.Init(NamedValueRef::Kind_Instance, shared, handle);
    EXPECT_FALSE(sharedRef.CanWrite());
    sharedRef.SetInt(2);
    ASSERT_NE(component->FindValue(shared), nullptr); // the entry is made, then the write refused
    EXPECT_EQ(component->FindValue(shared)->tag, NamedValue::Tag_Float);
    EXPECT_EQ(sharedRef.GetInt(), 0);

    NamedValueRef localRef;
    localRef.Init(NamedValueRef::Kind_Instance, local, handle);
    EXPECT_TRUE(localRef.CanWrite());
    localRef.SetFloat(12.5f);
    EXPECT_FLOAT_EQ(localRef.GetFloat(), 12.5f);

    // Kind 3 writes everywhere; so does any reference while the owner has no component.
    NamedValueRef localScope;
    localScope.Init(NamedValueRef::Kind_InstanceLocal, shared, handle);
    EXPECT_TRUE(localScope.CanWrite());
    localScope.SetInt(6);
    EXPECT_EQ(localScope.GetInt(), 6);
    NamedValueRef other;
    other.Init(NamedValueRef::Kind_Instance, shared, MakeInstance(61, Instance::IF_NET_REMOTE)->GetHandle());
    EXPECT_TRUE(other.CanWrite());
    EXPECT_EQ(component->GetOperations().GetPendingCount(), 0u);
}

TEST_F(NamedValueRefTest, EraseRemovesFromTheAddressedMapOnly) {
    Instance* instance = MakeInstance(70);
    const Symbol name = Symbol::FromName("carryingobject");
    NamedValueRef global;
    global.Init(NamedValueRef::Kind_Global, name, 0).SetBool(true);
    NamedValueRef own;
    own.Init(NamedValueRef::Kind_Instance, name, instance->GetHandle()).SetBool(true);
    NamedValueRef option;
    option.Init(NamedValueRef::Kind_Option, name, 0).Erase();
    EXPECT_TRUE(global.GetBool());
    own.Erase();
    EXPECT_FALSE(own.GetBool());
    EXPECT_TRUE(global.GetBool());
    global.Erase();
    EXPECT_EQ(NamedValueMap::GetGlobal()->Find(name), nullptr);
}

TEST_F(NamedValueRefTest, ConditionsCompareTheValueWithTheOperand) {
    Instance* instance = MakeInstance(80);
    NamedValueRef ref;
    ref.Init(NamedValueRef::Kind_Instance, Symbol::FromName("level"), instance->GetHandle()).SetInt(5);
    ref.Init(NamedValueRef::Kind_Instance, Symbol::FromName("speed"), instance->GetHandle()).SetFloat(2.5f);
    ref.Init(NamedValueRef::Kind_Global, Symbol::FromName("open"), 0).SetBool(true);
    ref.Init(NamedValueRef::Kind_Instance, Symbol::FromName("spot"), instance->GetHandle()).SetVector3(100, 0, 0);

    struct Operand {
        int32_t words[3];
    };
    auto intOperand = [](int32_t v) { return Operand{{v, 0, 0}}; };
    auto floatOperand = [](float v) {
        Operand o{};
        std::memcpy(&o, &v, sizeof(v));
        return o;
    };
    const struct {
        const char* what;
        int32_t scope;
        const char* name;
        Operand operand;
        int32_t valueKind;
        int32_t comparison;
        bool result;
    } rows[] = {
        {"int 5 < 6", 2, "level", intOperand(6), 1, 0, true},
        {"int 5 <= 5", 2, "level", intOperand(5), 1, 1, true},
        {"int 5 == 4", 2, "level", intOperand(4), 1, 2, false},
        {"int 5 != 4", 2, "level", intOperand(4), 1, 3, true},
        {"int 5 > 5", 2, "level", intOperand(5), 1, 4, false},
        {"int 5 >= 5", 2, "level", intOperand(5), 1, 5, true},
        {"int comparison 6", 2, "level", intOperand(5), 1, 6, false},
        {"missing int reads 0", 2, "absent", intOperand(0), 1, 2, true},
        {"float 2.5 == 2.5", 2, "speed", floatOperand(2.5f), 2, 2, true},
        {"float 2.5 > 2.4", 2, "speed", floatOperand(2.4f), 2, 4, true},
        {"float as int", 2, "speed", intOperand(2), 1, 2, true},
        {"bool true == 1", 0, "open", intOperand(1), 0, 2, true},
        {"bool true < 1", 0, "open", intOperand(1), 0, 0, false},
        {"intro reads missing", 1, "open", intOperand(0), 0, 2, true},
        {"position 49 away is equal", 2, "spot", Operand{{149, 0, 0}}, 3, 2, true},
        {"position 51 away is not", 2, "spot", Operand{{49, 0, 0}}, 3, 2, false},
        {"position 51 away differs", 2, "spot", Operand{{49, 0, 0}}, 3, 3, true},
        {"position with comparison 0", 2, "spot", Operand{{100, 0, 0}}, 3, 0, false},
        {"negative value kind", 2, "level", intOperand(5), -1, 2, false},
        {"value kind 4", 2, "level", intOperand(5), 4, 2, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(NamedValueCondition::Evaluate(row.scope, row.name, &row.operand, row.valueKind, row.comparison,
                                                instance),
                  row.result);
    }
}

TEST_F(NamedValueRefTest, AssignmentsWriteTheirValueOrItsInversion) {
    Instance* instance = MakeInstance(90);
    NamedValueAssignment assignment;
    assignment.name = "ui_permitted";
    assignment.scopeKind = 0;
    NamedValueRef read;
    read.Init(NamedValueRef::Kind_Global, Symbol::FromName("ui_permitted"), 0);

    const struct {
        const char* what;
        int32_t type;
        float f;
        int32_t i;
        bool invert;
        float expected;
    } rows[] = {
        {"float 0 inverted", NamedValueAssignment::Type_Float, 0.0f, 0, true, 1.0f},
        {"float 2.5 inverted", NamedValueAssignment::Type_Float, 2.5f, 0, true, 0.0f},
        {"float 2.5", NamedValueAssignment::Type_Float, 2.5f, 0, false, 2.5f},
        {"int 0 inverted", NamedValueAssignment::Type_Int, 0, 0, true, 1.0f},
        {"int 7 inverted", NamedValueAssignment::Type_Int, 0, 7, true, 0.0f},
        {"int 7", NamedValueAssignment::Type_Int, 0, 7, false, 7.0f},
        {"bool true inverted", NamedValueAssignment::Type_Bool, 0, 1, true, 0.0f},
        {"bool false inverted", NamedValueAssignment::Type_Bool, 0, 0, true, 1.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        assignment.type = row.type;
        if (row.type == NamedValueAssignment::Type_Float) {
            assignment.value.f = row.f;
        } else if (row.type == NamedValueAssignment::Type_Int) {
            assignment.value.i = row.i;
        } else {
            assignment.value.b = uint8_t(row.i);
        }
        NamedValueAssignment::Apply(assignment, instance, row.invert);
        EXPECT_FLOAT_EQ(read.GetFloat(), row.expected);
    }
    // Positions ignore invert.
    assignment.type = NamedValueAssignment::Type_Position;
    assignment.value.position[0] = 1;
    assignment.value.position[1] = -2;
    assignment.value.position[2] = 3;
    NamedValueAssignment::Apply(assignment, instance, true);
    const qel::Vector3 v = read.GetVector();
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.0f);
    EXPECT_EQ(v.z, 3.0f);
}

} // namespace
