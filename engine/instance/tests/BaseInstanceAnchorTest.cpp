#include "engine/instance/BaseInstanceAnchor.h"

#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"

#include <gtest/gtest.h>
#include <memory>

namespace qel {
namespace {

class BaseInstanceAnchorTest : public ::testing::Test {
protected:
    void SetUp() override { InstanceArray::Get().Setup("InstanceArray"); }
    void TearDown() override {
        InstanceArray& table = InstanceArray::Get();
        for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
            HierarchyComponent::Remove(uint32_t(it->GetHandle()));
            TransformComponent::Remove(uint32_t(it->GetHandle()));
        }
        table.Clear();
    }
    // An instance with a hierarchy component and, when bones > 0, that many current bone matrices whose
    // bone i is translated by (i - 2, i - 1, i).
    Instance* Make(uint64_t uniqueId, uint32_t bones) {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(uniqueId);
        instance->m_position = Vector3{4.0f, 5.0f, 6.0f, 0.0f};
        instance->m_rotation = Vector3{0.0f, 0.0f, 0.25f, 0.0f};
        instance->m_streamUnitId = 9;
        HierarchyComponent::Create(instance->GetHandle());
        if (bones > 0) {
            TransformComponent* transform = TransformComponent::Create(instance->GetHandle());
            transform->SetLayout(bones, false);
            transform->EnsureArrays();
            for (uint32_t i = 0; i < bones; ++i) {
                transform->Bones()[i][3] = Vector3{float(i) - 2.0f, float(i) - 1.0f, float(i), 1.0f};
            }
        }
        return instance;
    }
    void RemoveInstance(Instance* instance) {
        HierarchyComponent::Remove(uint32_t(instance->GetHandle()));
        TransformComponent::Remove(uint32_t(instance->GetHandle()));
        InstanceArray::Get().Free(instance);
    }
};

TEST_F(BaseInstanceAnchorTest, AnchorsFollowTheirInstanceAndAnswerNeutrallyOnceItIsGone) {
    Instance* instance = Make(0x700, 5);
    BaseInstanceAnchor anchor(0x700);
    BaseInstanceBoneAnchor bone(0x700, 3);
    std::unique_ptr<IAnchor> clone(bone.Clone());
    EXPECT_EQ(static_cast<BaseInstanceBoneAnchor*>(clone.get())->GetBone(), 3);

    EXPECT_EQ(anchor.GetPosition(), (Vector3{4.0f, 5.0f, 6.0f}));
    EXPECT_FLOAT_EQ(anchor.GetRotation().z, 0.25f);
    EXPECT_EQ(anchor.GetStreamUnitId(), 9);
    for (const IAnchor* a : {static_cast<const IAnchor*>(&bone), static_cast<const IAnchor*>(clone.get())}) {
        const Vector3 p = a->GetPosition();
        EXPECT_EQ(p, (Vector3{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(p.w, 1.0f) << "the translation row as it stands";
        EXPECT_EQ(a->GetRotation(), Vector3{});
        EXPECT_EQ(a->GetStreamUnitId(), 9);
    }

    RemoveInstance(instance);
    for (const IAnchor* a : {static_cast<const IAnchor*>(&anchor), static_cast<const IAnchor*>(&bone)}) {
        EXPECT_EQ(a->GetPosition(), Vector3{});
        EXPECT_EQ(a->GetPosition().w, 0.0f);
        EXPECT_EQ(a->GetRotation(), Vector3{});
        EXPECT_EQ(a->GetStreamUnitId(), 0);
    }
}

TEST_F(BaseInstanceAnchorTest, ABoneAnchorWithoutItsBoneReadsNothing) {
    Make(0x710, 4);
    Make(0x711, 0); // no bone matrices
    struct Case {
        const char* name;
        uint64_t uniqueId;
        int32_t bone;
    };
    const Case cases[] = {{"bone at the count", 0x710, 4}, {"bone far past it", 0x710, 1000},
                          {"negative bone", 0x710, -1}, {"no bone matrices", 0x711, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseInstanceBoneAnchor anchor(c.uniqueId, c.bone);
        EXPECT_EQ(anchor.GetPosition(), Vector3{});
        EXPECT_EQ(anchor.GetRotation(), Vector3{});
        EXPECT_EQ(anchor.GetStreamUnitId(), 9) << "the instance itself is there";
    }
}

TEST_F(BaseInstanceAnchorTest, AttachingNeedsBoneMatricesOnBothAndUsesTheAnchoredBone) {
    Instance* parent = Make(0x720, 5);
    Instance* rider = Make(0x721, 1);
    Instance* bare = Make(0x722, 0);

    BaseInstanceBoneAnchor bone(0x720, 3);
    bone.AttachInstance(bare);
    EXPECT_EQ(bare->m_hierarchy->GetParent(), 0u) << "no bone matrices: nothing attached";
    bone.AttachInstance(rider);
    EXPECT_EQ(rider->m_hierarchy->GetParent(), parent->GetHandle());
    EXPECT_EQ(rider->m_hierarchy->GetParentIndex(), 3);
    rider->m_hierarchy->Detach();

    BaseInstanceAnchor whole(0x720);
    whole.AttachInstanceInPlace(rider);
    EXPECT_EQ(rider->m_hierarchy->GetParent(), parent->GetHandle());
    EXPECT_EQ(rider->m_hierarchy->GetParentIndex(), 0);
    rider->m_hierarchy->Detach();

    BaseInstanceAnchor gone(0x7FF);
    gone.AttachInstance(rider);
    EXPECT_EQ(rider->m_hierarchy->GetParent(), 0u);
}

} // namespace
} // namespace qel
