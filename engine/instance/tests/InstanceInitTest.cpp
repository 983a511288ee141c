#include "engine/instance/Instance.h"

#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/object/ComponentManagerController.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectComponent.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/HealthDataWriter.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& InitCalls() {
    static std::vector<std::string> s_calls;
    return s_calls;
}

const float InitIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class InstanceInitTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        qel::ObjectZoneManager::Reset();
        Instance::ResetInitRegistries();
        qel::ComponentManagerController::ResetForTests();
        SetInstanceBirthServices({});
        InitCalls().clear();
    }
    void TearDown() override {
        for (Instance* i = InstanceArray::Get().First(); i != nullptr; i = InstanceArray::Get().Next(i)) {
            i->UnregisterFromActivation();
            delete i->m_objectRef;
            i->m_objectRef = nullptr;
        }
        InstanceArray::Get().Clear();
        Instance::ResetInitRegistries();
        qel::ComponentManagerController::ResetForTests();
        SetInstanceBirthServices({});
        qel::ObjectZoneManager::Reset();
    }
    // Files a built object zone and answers it.
    void Load(ashdata::ZoneSectionBuilder& builder) {
        builder.Build();
        const uint32_t size = builder.BuiltSize();
        m_storage.reset(new uint64_t[size / 8 + 1]());
        auto* base = reinterpret_cast<uint8_t*>(m_storage.get());
        builder.RelocateInto(base);
        uint8_t* record = nullptr;
        std::memcpy(&record, base, sizeof(record));
        ASSERT_TRUE(qel::ObjectZoneManager::Get()->OnZoneDataLoaded(record, base, size));
        qel::ObjectZoneManager::Get()->OnZoneFileLoaded(*reinterpret_cast<const uint32_t*>(record));
    }
    std::unique_ptr<uint64_t[]> m_storage;
};

// Recording creation operations, one per type name.
template <int N> void* Record(Instance*, const void*) {
    static const char* const names[] = {"drawable", "health", "spawn", "controller", "buff", "progressionstate",
                                        "mesh (unordered)", "markup", "lightinstance"};
    InitCalls().push_back(names[N]);
    return nullptr;
}

TEST_F(InstanceInitTest, InitCreatesTypeDataComponentsInTheFixedOrderThenTheAddFunctionsListsAndHooks) {
    ashdata::ZoneSectionBuilder builder(11, "object");
    // Stored in an order unlike the fixed one; "canopy" has an add function, "mesh" nothing at all.
    builder.AddTypeData("progressionstate", "\1");
    builder.AddTypeData("buff", "\1");
    builder.AddTypeData("canopy", "\1");
    builder.AddTypeData("controller", "\1");
    builder.AddTypeData("spawn", "\1");
    ashdata::HealthDataWriter().AddTo(builder);
    builder.AddTypeData("mesh", std::string(qel::MeshBlock_Size, '\0')); // a whole mesh block
    for (const char* kind : {"markup", "lightinstance"}) {
        builder.AddBlock(kind);
        builder.AddEntry(InitIdentity, 0, 0, std::string(8, '\0'));
    }
    Load(builder);
    Instance::SetTypeDataCreator(qel::TypeName_drawable, &Record<0>);
    Instance::SetTypeDataCreator(qel::TypeName_health, &Record<1>);
    Instance::SetTypeDataCreator(qel::TypeName_spawn, &Record<2>);
    Instance::SetTypeDataCreator(qel::TypeName_controller, &Record<3>);
    Instance::SetTypeDataCreator(qel::TypeName_buff, &Record<4>);
    Instance::SetTypeDataCreator(qel::TypeName_progressionstate, &Record<5>);
    Instance::SetListCreator(qel::TypeName_markup, &Record<7>);
    Instance::SetListCreator(qel::TypeName_lightinstance, &Record<8>);
    qel::ComponentManagerController::RegisterAddFunction([](Instance*, const void*) { InitCalls().push_back("add canopy"); },
                                                         qel::TypeName_canopy);
    Instance::SetComponentInitHook(0, [](Instance*, InstanceBirthParams* params) {
        InitCalls().push_back(params != nullptr ? "hook state control" : "hook without parameters");
    });
    Instance::SetComponentInitHook(2, [](Instance*, InstanceBirthParams*) { InitCalls().push_back("hook npc"); });
    qel::ObjectTypeHandlers handlers;
    handlers.init = [](Instance*, uint32_t*) { InitCalls().push_back("object init"); };
    InstanceBirthServices services;
    services.registerPlacements = [](Instance*) { InitCalls().push_back("placements"); };
    SetInstanceBirthServices(services);

    ObjectInstanceBirthParams params(11u, 2);
    params.objectFlags = ObjectInstanceBirthParams::OBF_NO_HOLD;
    // The object component is bound to type 3 at birth; its handlers come from the test.
    Instance* instance = nullptr;
    {
        qel::ObjectList::RegisterObjectType(3, handlers);
        instance = params.Birth();
        qel::ObjectList::RegisterObjectType(3, qel::ObjectTypeHandlers{});
    }
    ASSERT_NE(instance, nullptr);
    const std::vector<std::string> order = {"drawable",     "health",      "spawn",        "controller",
                                            "buff",         "add canopy",  "progressionstate", "object init",
                                            "placements",   "lightinstance", "markup",     "hook state control"};
    EXPECT_EQ(InitCalls(), order);
    EXPECT_EQ(instance->GetLifecycleState(), Instance::LIFECYCLE_LIVE);
    EXPECT_NE(instance->GetStateFlags() & Instance::ISF_INITIALISED, 0u);
    EXPECT_NE(instance->m_userData, nullptr);
}

TEST_F(InstanceInitTest, TheStateStreamRoundTripsAndAShortStreamLeavesTheRestUnread) {
    ObjectInstanceBirthParams params(0u, 2);
    Instance* instance = params.Birth();
    ASSERT_NE(instance, nullptr);
    qel::ObjectComponent* object = Instance::GetObjectComponent(instance);
    ASSERT_NE(object, nullptr);
    object->SetObjectFlags(0xA5A5);
    instance->m_flags = 0x00012345;
    qel::Matrix offset;
    offset[3] = {4.0f, 5.0f, 6.0f, 1.0f};
    instance->m_hierarchy->SetOffset(offset);

    Instance::StateStream measure;
    instance->WriteState(measure);
    // has-rigid-body, flags, parts, object state, offset matrix and its byte.
    ASSERT_EQ(measure.position, 1u + 4u + 1u + 4u + 64u + 1u);
    std::vector<uint8_t> bytes(measure.position);
    Instance::StateStream out{bytes.data(), uint32_t(bytes.size())};
    instance->WriteState(out);
    EXPECT_EQ(out.position, bytes.size());

    object->SetObjectFlags(0);
    instance->m_flags = 0;
    instance->m_hierarchy->SetOffset(qel::Matrix{});
    Instance::StateStream in{bytes.data(), uint32_t(bytes.size())};
    instance->ReadState(in);
    EXPECT_EQ(object->GetObjectFlags(), 0xA5A5u);
    EXPECT_EQ(instance->m_flags, 0x00012345u);
    EXPECT_EQ(instance->m_hierarchy->GetOffset()[3].y, 5.0f);

    // Cut inside the object state: flags are read, the object state and the hierarchy are not.
    object->SetObjectFlags(0x1);
    instance->m_flags = 0;
    instance->m_hierarchy->SetOffset(qel::Matrix{});
    Instance::StateStream shortStream{bytes.data(), 8};
    instance->ReadState(shortStream);
    EXPECT_EQ(instance->m_flags, 0x00012345u);
    EXPECT_EQ(object->GetObjectFlags(), 0x1u);
    EXPECT_EQ(instance->m_hierarchy->GetOffset()[3].y, 0.0f);
    EXPECT_LE(shortStream.position, 8u);
}

TEST_F(InstanceInitTest, ASavedStateBlockWhoseLengthsRunPastItsEndIsRefusedThroughTheFatalPath) {
    ash::testing::FatalErrorRecorder recorder;
    alignas(8) uint8_t block[64] = {};
    const uint32_t words = uint32_t(sizeof(block) / 4) << 8;
    std::memcpy(block + InstanceSavedState::Header, &words, 4);
    const uint32_t message = 0x20;
    std::memcpy(block + InstanceSavedState::MessageLength, &message, 4);
    ObjectInstanceBirthParams params(0u, 2);
    EXPECT_FALSE(params.SetSavedState(block, sizeof(block)));
    EXPECT_EQ(params.GetSavedState(), nullptr);
    EXPECT_FALSE(params.SetSavedState(block, 16)) << "shorter than the header";
    bool reported = false;
    for (const auto& line : recorder.Lines()) {
        reported = reported || line.text.find("Instance saved state") != std::string::npos;
    }
    EXPECT_TRUE(reported);
    const uint32_t fits = 0x8;
    std::memcpy(block + InstanceSavedState::MessageLength, &fits, 4);
    EXPECT_TRUE(params.SetSavedState(block, sizeof(block)));
    EXPECT_EQ(params.GetSavedMessageLength(), 8u);
}

} // namespace
