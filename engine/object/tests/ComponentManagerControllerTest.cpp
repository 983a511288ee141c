#include "engine/object/ComponentManagerController.h"

#include "engine/instance/Component.h"
#include "engine/instance/ComponentPool.h"
#include "engine/instance/InstanceArray.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qel {
namespace {

std::vector<std::string>& Calls() {
    static std::vector<std::string> s_calls;
    return s_calls;
}

// A component type that joins through a controller: it records its set-up data, updates and hooks.
struct Lantern : Component, PooledComponent<Lantern> {
    static constexpr uint32_t ComponentTypeHash = TypeName_canopy;
    uint32_t GetState() const { return state; }
    void SetState(uint32_t value) { state = value; }
    void Setup(Instance*, const void* data) { setupByte = data != nullptr ? *static_cast<const uint8_t*>(data) : 0; }
    void Update() { Calls().push_back("lantern update " + std::to_string(setupByte)); }
    void OnDormant() { Calls().push_back("lantern dormant"); }
    uint32_t state = 0;
    uint8_t setupByte = 0;
};

// A type without frame update that is ready only on the second pass.
struct Relic : Component, PooledComponent<Relic> {
    static constexpr uint32_t ComponentTypeHash = TypeName_relic;
    static bool Ready() { return ++readyCalls >= 2; }
    uint32_t GetState() const { return state; }
    void SetState(uint32_t value) { state = value; }
    uint32_t state = 0;
    static inline int readyCalls = 0;
};

// A zone of type "object" with the given type-data entries (kind name, one data byte), filed and loaded.
struct ObjectFixture {
    ashdata::ZoneSectionBuilder builder;
    std::unique_ptr<uint64_t[]> storage;
    explicit ObjectFixture(uint32_t id) : builder(id, "object") {}
    ObjectZone* Load() {
        builder.Build();
        const uint32_t size = builder.BuiltSize();
        storage.reset(new uint64_t[size / 8 + 1]());
        auto* base = reinterpret_cast<uint8_t*>(storage.get());
        builder.RelocateInto(base);
        uint8_t* record = nullptr;
        std::memcpy(&record, base, sizeof(record));
        EXPECT_TRUE(ObjectZoneManager::Get()->OnZoneDataLoaded(record, base, size));
        const uint32_t id = *reinterpret_cast<const uint32_t*>(record);
        ObjectZoneManager::Get()->OnZoneFileLoaded(id);
        return ObjectZoneManager::Get()->FindLoadedZone(id);
    }
};

class ComponentManagerControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ComponentManagerController::ResetForTests();
        ObjectZoneManager::Reset();
        InstanceArray::Get().Setup("InstanceArray");
        Calls().clear();
    }
    void TearDown() override {
        for (Instance* i = InstanceArray::Get().First(); i != nullptr; i = InstanceArray::Get().Next(i)) {
            delete i->m_objectRef;
            i->m_objectRef = nullptr;
        }
        InstanceArray::Get().Clear();
        ComponentManagerController::ResetForTests();
        ObjectZoneManager::Reset();
    }
    Instance* NewInstance(ObjectZoneRef* ref) {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->m_objectRef = ref;
        return instance;
    }
};

// A controller whose readiness and registrations are recorded by name.
struct NamedController : ComponentManagerController {
    NamedController(const char* controllerName, int notReadyPasses)
        : name(controllerName), waits(notReadyPasses) {}
    void RegisterAdd() override { Calls().push_back(name + " add"); }
    void RegisterCallbacks() override {
        Calls().push_back(name + " callbacks");
        RegisterFrameUpdate(frame);
    }
    void RegisterRemove() override { Calls().push_back(name + " remove"); }
    bool Initialise() override {
        Calls().push_back(name + " ready?");
        return waits-- <= 0;
    }
    void Release() override {}
    std::string name;
    int waits;
    FrameUpdateFunction frame = nullptr;
};

TEST_F(ComponentManagerControllerTest, RegisterAllMakesPassesNewestFirstAndRetriesControllersThatAreNotReady) {
    NamedController oldest("a", 0);
    NamedController middle("b", 1);
    NamedController newest("c", 0);
    oldest.frame = [] { Calls().push_back("frame a"); };
    middle.frame = [] { Calls().push_back("frame b"); };
    newest.frame = [] { Calls().push_back("frame c"); };
    ComponentManagerController::RegisterAll();
    const std::vector<std::string> expected = {"c ready?", "c add", "c remove", "c callbacks", "b ready?",
                                               "a ready?", "a add",   "a remove", "a callbacks", "b ready?",
                                               "b add",    "b remove", "b callbacks"};
    EXPECT_EQ(Calls(), expected);
    // The list holds them again, newest registered first; the frame updates run in registration order.
    EXPECT_EQ(ComponentManagerController::GetRegistrationList(), &middle);
    EXPECT_EQ(middle.GetNext(), &oldest);
    EXPECT_EQ(oldest.GetNext(), &newest);
    Calls().clear();
    ComponentManagerController::RunFrameUpdates();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"frame c", "frame a", "frame b"}));
    ComponentManagerController::ResetForTests();
}

TEST_F(ComponentManagerControllerTest, RegisterAllTwiceRegistersEachControllerOnceAndLaterOnesOnTheSecondCall) {
    NamedController early("a", 0);
    early.frame = [] { Calls().push_back("frame a"); };
    ComponentManagerController::RegisterAll();
    NamedController late("b", 0);
    late.frame = [] { Calls().push_back("frame b"); };
    ComponentManagerController::RegisterAll();
    ComponentManagerController::RegisterAll();
    const std::vector<std::string> expected = {"a ready?", "a add", "a remove", "a callbacks",
                                               "b ready?", "b add", "b remove", "b callbacks"};
    EXPECT_EQ(Calls(), expected);
    EXPECT_EQ(ComponentManagerController::GetRegistrationList(), &late);
    EXPECT_EQ(late.GetNext(), &early);
    EXPECT_EQ(early.GetNext(), nullptr);
    // One frame-update entry per controller.
    Calls().clear();
    ComponentManagerController::RunFrameUpdates();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"frame a", "frame b"}));
    ComponentManagerController::ResetForTests();
}

// Records each add call with the data byte it was given.
void RecordAdd(Instance*, const void* data) {
    Calls().push_back("add " + std::to_string(*static_cast<const uint8_t*>(data)));
}

TEST_F(ComponentManagerControllerTest, OverrideEntriesReplaceObjectEntriesOfTheirTypeAndUnknownHashesAreSkipped) {
    ObjectFixture fixture(5);
    fixture.builder.AddTypeData("canopy", "\x01");
    fixture.builder.AddTypeData("relic", "\x02");
    fixture.builder.AddTypeData("relic", "\x03");
    fixture.builder.AddTypeData("mesh",
                                std::string(MeshBlock_Size, '\0')); // a whole mesh block, unregistered
    ASSERT_NE(fixture.Load(), nullptr);
    ComponentManagerController::RegisterAddFunction(&RecordAdd, TypeName_canopy);
    ComponentManagerController::RegisterAddFunction(&RecordAdd, TypeName_relic);

    // The placement overrides "canopy" (data 9) and "mesh" (unregistered: hides nothing).
    alignas(8) uint8_t over[0x68] = {};
    alignas(8) uint8_t entries[32] = {};
    const uint8_t canopyData = 9;
    const uint8_t meshData = 8;
    const uint32_t zoneId = 5;
    const uint32_t count = 2;
    const uint8_t* pointers[2] = {&canopyData, &meshData};
    const uint32_t hashes[2] = {TypeName_canopy, TypeName_mesh};
    for (int i = 0; i < 2; ++i) {
        std::memcpy(entries + 16 * i, &hashes[i], 4);
        std::memcpy(entries + 16 * i + 8, &pointers[i], 8);
    }
    const uint8_t* entriesPointer = entries;
    std::memcpy(over + PlacementOverride_ZoneId, &zoneId, 4);
    std::memcpy(over + PlacementOverride_TypeDataCount, &count, 4);
    std::memcpy(over + PlacementOverride_TypeData, &entriesPointer, 8);

    Instance* placed = NewInstance(ObjectZoneRef::CreateForPlacement(over, nullptr));
    placed->RunAddFunctions(placed->m_objectRef);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"add 9", "add 2", "add 3"}));

    Calls().clear();
    Instance* plain = NewInstance(ObjectZoneRef::Create(5));
    plain->RunAddFunctions(plain->m_objectRef);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"add 1", "add 2", "add 3"}));
}

TEST_F(ComponentManagerControllerTest, ImplementationAddsOncePerInstanceUpdatesActiveOwnersAndRemoves) {
    ObjectFixture fixture(6);
    fixture.builder.AddTypeData("canopy", "\x07");
    fixture.builder.AddTypeData("canopy", "\x08");
    ASSERT_NE(fixture.Load(), nullptr);
    ComponentManagerControllerImplemenation<Lantern> controller;
    ComponentManagerController::RegisterAll();

    Instance* active = NewInstance(ObjectZoneRef::Create(6));
    Instance* inactive = NewInstance(ObjectZoneRef::Create(6));
    Instance* bare = NewInstance(nullptr);
    inactive->m_activationState = 0;
    for (Instance* i : {active, inactive, bare}) {
        i->RunAddFunctions(i->m_objectRef);
    }
    // Two entries of one type: the second call finds the component and does nothing.
    Lantern* lantern = Instance::GetComponentUnchecked<Lantern>(active);
    ASSERT_NE(lantern, nullptr);
    EXPECT_EQ(lantern->setupByte, 7);
    EXPECT_EQ(lantern->state, 2u);
    EXPECT_EQ(Instance::GetComponentUnchecked<Lantern>(bare), nullptr);
    EXPECT_EQ(Lantern::GetPool().GetLiveCount(), 2u);

    ComponentManagerController::RunFrameUpdates();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"lantern update 7"}));

    Calls().clear();
    lantern->state = 1;
    active->RunLevel1Hooks();
    // Each of the object's two entries runs the hook.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"lantern dormant", "lantern dormant"}));

    for (Instance* i : {active, inactive}) {
        i->RunRemoveFunctions();
        EXPECT_EQ(Instance::GetComponentUnchecked<Lantern>(i), nullptr);
    }
    EXPECT_EQ(Lantern::GetPool().GetLiveCount(), 0u);
    ComponentManagerController::ResetForTests();
}

TEST_F(ComponentManagerControllerTest, PhasesRunEveryInstanceListsInTheirOrderAlsoWithoutDesignData) {
    ObjectFixture fixture(7);
    fixture.builder.AddTypeData("relic", "\x01");
    ASSERT_NE(fixture.Load(), nullptr);
    ComponentManagerControllerImplemenation<Relic> controller;
    Relic::readyCalls = 0;
    ComponentManagerController::RegisterAll();
    EXPECT_EQ(Relic::readyCalls, 2);
    ComponentManagerController::RegisterEveryInstanceDestroy([](Instance*) { Calls().push_back("every destroy"); });
    ComponentManagerController::RegisterRemoveFunction([](Instance*) { Calls().push_back("relic remove"); },
                                                       TypeName_relic);
    ComponentManagerController::RegisterEveryInstanceLevel2([](Instance*) { Calls().push_back("every 2"); });
    ComponentManagerController::RegisterLevel2Function([](Instance*) { Calls().push_back("relic 2"); }, TypeName_relic);
    ComponentManagerController::RegisterEveryInstanceLevel0([](Instance*) { Calls().push_back("every 0"); });
    ComponentManagerController::RegisterLevel0Function([](Instance*) { Calls().push_back("relic 0"); }, TypeName_relic);
    ComponentManagerController::RegisterEveryInstanceAdd(
        [](Instance*, ObjectZoneRef* ref) { Calls().push_back(ref != nullptr ? "every add" : "every add bare"); });

    Instance* designed = NewInstance(ObjectZoneRef::Create(7));
    designed->RunLevel2Hooks();
    designed->RunLevel0Hooks();
    designed->RunRemoveFunctions();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"relic 2", "every 2", "every 0", "relic 0", "every destroy",
                                                 "relic remove"}));
    Calls().clear();
    Instance* bare = NewInstance(nullptr);
    bare->RunAddFunctions(nullptr);
    bare->RunLevel2Hooks();
    bare->RunRemoveFunctions();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"every add bare", "every 2", "every destroy"}));
    ComponentManagerController::ResetForTests();
}

} // namespace
} // namespace qel
