// The shell's connection of dynamic hair: the world update runs the hair pass, and the hair component's
// hooks reach the real instance life (attachment through the hierarchy, disposal through the removal
// queues, the frame inputs' steps, the world matrix); entries already set are kept.
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceRemovalQueue.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/DynamicHairComponent.h"
#include "game/shell/ShellConnections.h"
#include "game/shell/WorldServices.h"

#include <gtest/gtest.h>

namespace {

class ShellDynamicHairTest : public ::testing::Test {
protected:
    void SetUp() override { table.Setup("InstanceArray"); }
    void TearDown() override {
        for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
            qel::TransformComponent::Remove(uint32_t(it->GetHandle()));
            qel::HierarchyComponent::Remove(uint32_t(it->GetHandle()));
        }
        InstanceRemovalQueue::GetObject().Clear();
        table.Clear();
        DynamicHairComponent::SetInstanceHooks({});
        SetWorldServices(saved);
        Instance::SetFrameInputs(Instance::FrameInputs{});
    }
    Instance* Make(const qel::Vector3& position) {
        Instance* instance = table.Alloc();
        qel::TransformComponent::Create(instance->GetHandle());
        qel::HierarchyComponent::Create(instance->GetHandle());
        instance->m_position = position;
        instance->BuildInitialBoneMatrices();
        return instance;
    }
    InstanceArray& table = InstanceArray::Get();
    WorldServices saved = GetWorldServices();
};

TEST_F(ShellDynamicHairTest, TheHairPassAndTheHairHooksReachTheInstanceLife) {
    DynamicHairComponent::InstanceHooks installed;
    installed.isClothPending = [](const Instance*) { return true; };
    DynamicHairComponent::SetInstanceHooks(installed);
    WorldServices world = GetWorldServices();
    world.dynamicHairDrawables = nullptr;
    SetWorldServices(world);
    ConnectDynamicHair();
    EXPECT_EQ(GetWorldServices().dynamicHairDrawables, &DynamicHairComponent::UpdateAll);
    const DynamicHairComponent::InstanceHooks& hooks = DynamicHairComponent::GetInstanceHooks();
    EXPECT_EQ(hooks.isClothPending, installed.isClothPending) << "an entry already set is kept";
    ASSERT_NE(hooks.birthHairObject, nullptr);
    ASSERT_NE(hooks.attachHairObject, nullptr);
    ASSERT_NE(hooks.killHairObject, nullptr);
    ASSERT_NE(hooks.frameStep, nullptr);
    ASSERT_NE(hooks.worldMatrix, nullptr);
    ASSERT_NE(hooks.scene, nullptr);
    EXPECT_EQ(hooks.playerHairState, nullptr) << "the player's side comes with its subsystem";

    // The steps in frames: the game's and the players'.
    Instance::FrameInputs inputs;
    inputs.stepSeconds = 1.0f / 60.0f;
    inputs.playerStepSeconds = 1.0f / 15.0f;
    Instance::SetFrameInputs(inputs);
    EXPECT_FLOAT_EQ(hooks.frameStep(false), 0.5f);
    EXPECT_FLOAT_EQ(hooks.frameStep(true), 2.0f);

    // The hair instance hangs on its owner and follows it.
    Instance* owner = Make({10.0f, 0.0f, 0.0f, 0.0f});
    Instance* hair = Make({0.0f, 0.0f, 0.0f, 0.0f});
    hooks.attachHairObject(hair, owner, 0, 0);
    EXPECT_EQ(hair->m_hierarchy->GetParentInstance(), owner);
    EXPECT_EQ(owner->m_hierarchy->GetFirstChildInstance(), hair);
    qel::Matrix placed;
    hooks.worldMatrix(hair, &placed);
    EXPECT_FLOAT_EQ(placed[3].x, 10.0f);

    // Disposal detaches it and queues its removal.
    hooks.killHairObject(hair);
    EXPECT_EQ(hair->m_hierarchy->GetParentInstance(), nullptr);
    EXPECT_EQ(owner->m_hierarchy->GetFirstChildInstance(), nullptr);
    EXPECT_NE(hair->m_flags & Instance::IF_REMOVED, 0u);
}

} // namespace
