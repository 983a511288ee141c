// The shell's connection of instance birth and destruction: the entries that have a service are filled,
// those already set are kept, and an instance's script component goes back to its pool when the instance is
// destroyed through the removal queues.
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceBirthParams.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/script/ScriptComponent.h"
#include "game/shell/ShellConnections.h"

#include <gtest/gtest.h>

namespace {

class ShellInstanceServicesTest : public ::testing::Test {
protected:
    void SetUp() override { InstanceArray::Get().Setup("InstanceArray"); }
    void TearDown() override {
        for (uint32_t i = 0; i < uint32_t(Instance::RemovalStep::Count); ++i) {
            Instance::SetRemovalStep(Instance::RemovalStep(i), nullptr);
        }
        Instance::SetZoneRelease(nullptr);
        Instance::SetRemovalsCompleteCallback(nullptr);
        SetInstanceBirthServices(InstanceBirthServices{});
        InstanceRemovalQueue::GetMain().Clear();
        InstanceArray::Get().Clear();
    }
};

TEST_F(ShellInstanceServicesTest, ConnectingFillsWhatExistsKeepsWhatIsSetAndDestroysTheScriptComponent) {
    InstanceBirthServices installed;
    installed.setupPlayer = [](Instance*, const void*) {};
    installed.releaseScriptObject = [](void*) {};
    SetInstanceBirthServices(installed);
    ConnectInstanceServices();
    const InstanceBirthServices& connected = GetInstanceBirthServices();
    EXPECT_EQ(connected.setupPlayer, installed.setupPlayer);
    EXPECT_EQ(connected.releaseScriptObject, installed.releaseScriptObject);
    ASSERT_NE(connected.isUnitQueuedForUnload, nullptr);
    ASSERT_NE(connected.getUnitOrigin, nullptr);
    ASSERT_NE(connected.isCoopSessionActive, nullptr);
    ASSERT_NE(connected.createScriptComponent, nullptr);
    EXPECT_NE(connected.retainScriptObject, nullptr);
    // Entries of systems that do not exist yet stay empty (the placement queue connects its own).
    EXPECT_EQ(connected.registerWorldState, nullptr);
    EXPECT_EQ(connected.queuePlacementChild, nullptr);
    EXPECT_EQ(connected.createNetInstance, nullptr);
    // No stream unit is loaded: none is being unloaded, none has an origin; no session is running.
    EXPECT_FALSE(connected.isUnitQueuedForUnload(3));
    qel::Vector3 origin{1.0f, 1.0f, 1.0f, 0.0f};
    EXPECT_FALSE(connected.getUnitOrigin(3, &origin));
    EXPECT_FALSE(connected.isCoopSessionActive());

    // The script component takes slot 1 with its instance; destruction through the queue gives it back.
    const uint32_t before = ScriptComponent::GetPool().GetLiveCount();
    Instance* instance = InstanceArray::Get().Alloc();
    connected.createScriptComponent(instance, nullptr);
    ScriptComponent* component = Instance::GetScriptComponent(instance->GetHandle());
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->GetInstance(), instance);
    EXPECT_EQ(component->GetHandle(), instance->GetHandle());
    EXPECT_EQ(ScriptComponent::GetPool().GetLiveCount(), before + 1);
    instance->Kill(false);
    Instance::ProcessRemovalQueues(false, false);
    EXPECT_EQ(InstanceArray::Get().GetCount(), 0u);
    EXPECT_EQ(ScriptComponent::GetPool().GetLiveCount(), before);
}

} // namespace
