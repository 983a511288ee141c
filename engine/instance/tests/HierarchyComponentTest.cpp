#include "engine/instance/HierarchyComponent.h"

#include "engine/core/math/Euler.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ObjectComponent.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<int32_t> s_removedPoints;

class HierarchyComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        s_removedPoints.clear();
        qel::HierarchyComponent::AttachPointServices services;
        services.remove = [](Instance*, int32_t id) { s_removedPoints.push_back(id); };
        qel::HierarchyComponent::SetAttachPointServices(services);
    }
    void TearDown() override {
        qel::HierarchyComponent::SetAttachPointServices({});
        for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
            qel::TransformComponent::Remove(uint32_t(it->GetHandle()));
            qel::HierarchyComponent::Remove(uint32_t(it->GetHandle()));
        }
        table.Clear();
        qel::HierarchyComponent::ProcessSiblingOrders();
        Instance::ProcessTransformUpdateList();
        Instance::ProcessRootList();
        Instance::FinishTransformJobs();
    }
    Instance* Make(const qel::Vector3& position = qel::Vector3{}) {
        Instance* instance = table.Alloc();
        qel::TransformComponent::Create(instance->GetHandle());
        qel::HierarchyComponent::Create(instance->GetHandle());
        instance->m_position = position;
        instance->BuildInitialBoneMatrices();
        return instance;
    }
    static std::vector<Instance*> Children(const Instance* parent) {
        std::vector<Instance*> children;
        for (Instance* c = parent->m_hierarchy->GetFirstChildInstance(); c != nullptr;
             c = c->m_hierarchy->GetNextSiblingInstance()) {
            children.push_back(c);
        }
        return children;
    }
    InstanceArray& table = InstanceArray::Get();
};

TEST_F(HierarchyComponentTest, AttachingMovesTheChildToTheHeadOfTheNewParentsList) {
    Instance* b = Make();
    Instance* c = Make();
    Instance* a = Make();
    Instance* other = Make();
    other->m_hierarchy->AttachTo(b, 0, 0, 0, 0);
    a->m_hierarchy->AttachTo(c, 0, 0, 0, 0);
    EXPECT_EQ(Children(c), std::vector<Instance*>{a});
    a->m_hierarchy->AttachTo(b, 0, 2, 0, 1);
    EXPECT_TRUE(Children(c).empty());
    EXPECT_EQ(Children(b), (std::vector<Instance*>{a, other}));
    EXPECT_EQ(a->m_hierarchy->GetParentInstance(), b);
    EXPECT_EQ(a->m_hierarchy->GetParentIndex(), 2);
    EXPECT_EQ(a->m_hierarchy->GetChildIndex(), 1);
}

TEST_F(HierarchyComponentTest, DetachingTheMiddleChildKeepsTheOthersInOrder) {
    Instance* parent = Make();
    Instance* first = Make();
    Instance* middle = Make();
    Instance* last = Make();
    for (Instance* child : {last, middle, first}) {
        child->m_hierarchy->AttachTo(parent, 0, 0, 0, 0);
    }
    ASSERT_EQ(Children(parent), (std::vector<Instance*>{first, middle, last}));
    middle->m_hierarchy->Detach();
    EXPECT_EQ(Children(parent), (std::vector<Instance*>{first, last}));
    EXPECT_EQ(middle->m_hierarchy->GetParent(), 0u);
    EXPECT_EQ(middle->m_hierarchy->GetNextSibling(), 0u);
    EXPECT_EQ(middle->m_hierarchy->GetParentIndex(), -1);
    middle->m_hierarchy->Detach(); // a free instance: nothing changes
    parent->m_hierarchy->DetachChildren();
    EXPECT_TRUE(Children(parent).empty());
    EXPECT_EQ(first->m_hierarchy->GetParentInstance(), nullptr);
    EXPECT_EQ(last->m_hierarchy->GetParentInstance(), nullptr);
}

TEST_F(HierarchyComponentTest, AttachingToItselfOrADescendantIsRefused) {
    Instance* a = Make();
    Instance* b = Make();
    Instance* c = Make();
    a->m_hierarchy->AttachTo(a, 0, 0, 0, 0);
    EXPECT_EQ(a->m_hierarchy->GetParent(), 0u);
    b->m_hierarchy->AttachTo(a, 0, 0, 0, 0);
    c->m_hierarchy->AttachTo(b, 0, 0, 0, 0);
    a->m_hierarchy->AttachTo(c, 0, 0, 0, 0);
    a->m_hierarchy->AttachKeepingOffset(b, 0, 0, 0, 0, false);
    EXPECT_EQ(a->m_hierarchy->GetParent(), 0u);
    EXPECT_EQ(c->FindHierarchyRoot(), a);
    // Moving a subtree elsewhere in the same tree is still allowed.
    c->m_hierarchy->AttachTo(a, 0, 0, 0, 0);
    EXPECT_EQ(Children(a), (std::vector<Instance*>{c, b}));
}

TEST_F(HierarchyComponentTest, DetachGivesBackTheScaleKeptInTheOffset) {
    Instance* parent = Make();
    Instance* child = Make(qel::Vector3{1.0f, 0.0f, 0.0f, 0.0f});
    // A snap attach keeps the proportions of the scale with x at 1.
    child->m_transform->m_scale = qel::Vector3{2.0f, 3.0f, 4.0f, 1.0f};
    child->m_hierarchy->AttachTo(parent, 0, 0, 0, 0);
    EXPECT_FLOAT_EQ(child->m_transform->m_scale.x, 1.0f);
    EXPECT_FLOAT_EQ(child->m_transform->m_scale.z, 2.0f);
    EXPECT_FLOAT_EQ(child->m_transform->m_scale.w, 0.5f);
    child->m_hierarchy->Detach();
    child->m_transform->m_scale = qel::Vector3{2.0f, 3.0f, 4.0f, 1.0f};
    child->BuildInitialBoneMatrices();
    child->m_hierarchy->AttachKeepingOffset(parent, 0, 0, 0, 0, true);
    EXPECT_EQ(child->m_hierarchy->GetAttachFlags(), qel::HierarchyComponent::AF_OFFSET);
    EXPECT_FLOAT_EQ(child->m_transform->m_scale.x, 1.0f);
    child->m_hierarchy->Detach();
    EXPECT_FLOAT_EQ(child->m_transform->m_scale.x, 2.0f);
    EXPECT_FLOAT_EQ(child->m_transform->m_scale.y, 3.0f);
    EXPECT_FLOAT_EQ(child->m_transform->m_scale.z, 4.0f);
    // Without keep-scale the offset carries no scale, and the scale stays 1 after detaching.
    child->m_hierarchy->AttachKeepingOffset(parent, 0, 0, 0, 0, false);
    EXPECT_EQ(child->m_hierarchy->GetAttachFlags(), qel::HierarchyComponent::AF_OFFSET | qel::HierarchyComponent::AF_NO_SCALE);
    child->m_hierarchy->Detach();
    EXPECT_FLOAT_EQ(child->m_transform->m_scale.x, 1.0f);
}

TEST_F(HierarchyComponentTest, BoneReferencesDecode) {
    struct Case {
        uint8_t kind;
        int16_t value;
        bool legacy;
        uint8_t outKind;
        int16_t outIndex;
    };
    const Case cases[] = {
        {1, 5, false, qel::AttachKind_Bone, 5},       {3, 2, false, qel::AttachKind_PointIndex, 2},
        {4, 9, false, qel::AttachKind_PointId, 9},    {0, -3, true, qel::AttachKind_PointId, 3},
        {0, 3, false, qel::AttachKind_PointId, 3},    {0, 3, true, qel::AttachKind_Bone, 3},
        {0, -3, false, qel::AttachKind_PointId, 3},   {9, 4, true, qel::AttachKind_Bone, 4},
        {2, 11, false, qel::AttachKind_Bone, 6},
    };
    qel::BoneRef::SetBoneIdResolver([](const Instance*, int16_t id) { return int16_t(id == 11 ? 6 : 0); });
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.kind) << " " << c.value << " " << c.legacy);
        uint8_t kind = 0xFF;
        int16_t index = -99;
        qel::BoneRef{c.kind, 0, c.value}.Decode(nullptr, c.legacy, &kind, &index);
        EXPECT_EQ(kind, c.outKind);
        EXPECT_EQ(index, c.outIndex);
    }
    qel::BoneRef::SetBoneIdResolver(nullptr);
    // A missing child reference means bone 0.
    Instance* parent = Make();
    Instance* child = Make();
    child->m_hierarchy->AttachToRef(parent, qel::BoneRef{4, 0, 8}, nullptr, false);
    EXPECT_EQ(child->m_hierarchy->GetParentKind(), qel::AttachKind_PointId);
    EXPECT_EQ(child->m_hierarchy->GetParentIndex(), 8);
    EXPECT_EQ(child->m_hierarchy->GetChildKind(), qel::AttachKind_Bone);
    EXPECT_EQ(child->m_hierarchy->GetChildIndex(), 0);
}

TEST_F(HierarchyComponentTest, RotationLocksAndTheParentRootAngles) {
    Instance* parent = Make();
    qel::EulerXYZToMatrix(parent->m_transform->Bones()[0], qel::Vector3{0.4f, 0.2f, 0.9f, 0.0f});
    Instance* child = Make();
    child->m_hierarchy->AttachTo(parent, 0, 0, 0, 0);
    struct Case {
        uint8_t flags;
        qel::Vector3 angles;
    };
    const Case cases[] = {
        {qel::HierarchyComponent::AF_LOCK_X, {0.0f, 0.2f, 0.9f, 0.0f}},
        {qel::HierarchyComponent::AF_LOCK_X | qel::HierarchyComponent::AF_LOCK_Z, {0.0f, 0.2f, 0.0f, 0.0f}},
        {qel::HierarchyComponent::AF_ROOT_X | qel::HierarchyComponent::AF_LOCK_X, {0.0f, 0.2f, 0.9f, 0.0f}},
        {qel::HierarchyComponent::AF_ROOT_Y, {0.4f, 0.2f, 0.9f, 0.0f}},
    };
    for (const Case& c : cases) {
        child->m_hierarchy->SetAttachFlags(c.flags);
        qel::Matrix bones[1];
        child->m_hierarchy->ApplyAttachment(child, bones, 1);
        qel::Vector3 angles;
        qel::MatrixToEulerXYZ(angles, bones[0]);
        EXPECT_NEAR(angles.x, c.angles.x, 1e-4f) << int(c.flags);
        EXPECT_NEAR(angles.y, c.angles.y, 1e-4f) << int(c.flags);
        EXPECT_NEAR(angles.z, c.angles.z, 1e-4f) << int(c.flags);
    }
}

TEST_F(HierarchyComponentTest, ApplyAttachmentLeavesBonesForBadIndicesAndLinkedParents) {
    Instance* parent = Make(qel::Vector3{5.0f, 0.0f, 0.0f, 0.0f});
    Instance* child = Make();
    const struct {
        uint8_t parentKind;
        int16_t parentIndex;
        int16_t childIndex;
        bool moves;
    } cases[] = {{0, 0, 0, true}, {0, 1, 0, false}, {0, 0, 1, false}, {0, -1, 0, false}, {3, 0, 0, false}};
    for (const auto& c : cases) {
        child->m_hierarchy->AttachTo(parent, c.parentKind, c.parentIndex, 0, c.childIndex);
        qel::Matrix bones[1];
        child->m_hierarchy->ApplyAttachment(child, bones, 1);
        EXPECT_FLOAT_EQ(bones[0][3].x, c.moves ? 5.0f : 0.0f) << int(c.parentKind) << " " << c.parentIndex;
    }
}

TEST_F(HierarchyComponentTest, DetachingFromAPlayersDynamicPointRemovesThePoint) {
    Instance* player = Make();
    player->m_flags |= Instance::IF_PLAYER;
    Instance* held = Make();
    Instance* other = Make();
    held->m_hierarchy->AttachTo(player, qel::AttachKind_PointId, 12, 0, 0);
    other->m_hierarchy->AttachTo(player, qel::AttachKind_Bone, 3, 0, 0);
    held->m_hierarchy->Detach();
    other->m_hierarchy->Detach();
    EXPECT_EQ(s_removedPoints, std::vector<int32_t>{12});
    held->m_hierarchy->AttachTo(player, qel::AttachKind_PointId, 13, 0, 0);
    player->m_hierarchy->DetachChildren();
    EXPECT_EQ(s_removedPoints, (std::vector<int32_t>{12, 13}));
}

TEST_F(HierarchyComponentTest, ProviderTableKeepsOneEntryPerIdAndDropsStaleHandles) {
    Instance* owner = Make();
    Instance* a = Make();
    Instance* b = Make();
    Instance* gone = Make();
    const uint64_t goneHandle = gone->GetHandle();
    qel::HierarchyComponent* h = owner->m_hierarchy;
    h->SetAttachPointProvider(1, a->GetHandle());
    h->SetAttachPointProvider(2, goneHandle);
    h->SetAttachPointProvider(3, b->GetHandle());
    h->SetAttachPointProvider(1, b->GetHandle());
    ASSERT_EQ(h->GetProviders().GetCount(), 3u);
    EXPECT_EQ(h->GetProviders()[0].handle, b->GetHandle());
    qel::TransformComponent::Remove(uint32_t(goneHandle));
    qel::HierarchyComponent::Remove(uint32_t(goneHandle));
    table.Free(gone);
    EXPECT_EQ(h->RemoveAttachPointProviders(a), a->GetHandle());
    ASSERT_EQ(h->GetProviders().GetCount(), 2u); // the stale entry went, a had none
    EXPECT_EQ(h->RemoveAttachPointProviders(b), b->GetHandle());
    EXPECT_EQ(h->GetProviders().GetCount(), 0u);
}

TEST_F(HierarchyComponentTest, SiblingOrdersMoveTheProviderBeforeItsReader) {
    Instance* parent = Make();
    Instance* x = Make();
    Instance* provider = Make();
    Instance* y = Make();
    Instance* reader = Make();
    for (Instance* child : {provider, y, reader, x}) {
        child->m_hierarchy->AttachTo(parent, 0, 0, 0, 0);
    }
    ASSERT_EQ(Children(parent), (std::vector<Instance*>{x, reader, y, provider}));
    qel::HierarchyComponent::QueueSiblingOrder(provider, reader);
    qel::HierarchyComponent::QueueSiblingOrder(x, reader); // already first: nothing changes
    qel::HierarchyComponent::QueueSiblingOrder(parent, reader); // not siblings: ignored
    qel::HierarchyComponent::ProcessSiblingOrders();
    EXPECT_EQ(Children(parent), (std::vector<Instance*>{x, provider, reader, y}));
    EXPECT_EQ(qel::HierarchyComponent::GetSiblingOrderCount(), 0u);
    qel::HierarchyComponent::QueueSiblingOrder(y, x); // the reader first in the list
    qel::HierarchyComponent::ProcessSiblingOrders();
    EXPECT_EQ(Children(parent), (std::vector<Instance*>{y, x, provider, reader}));
}

TEST_F(HierarchyComponentTest, WriteStateWritesTheOffsetAndTheFrozenByte) {
    Instance* instance = Make();
    instance->m_hierarchy->GetOffset()[3] = qel::Vector3{1.0f, 2.0f, 3.0f, 1.0f};
    instance->m_transform->m_flags |= qel::TransformComponent::TF_LOCKED;
    qel::SaveStream measure;
    measure.measureOnly = true;
    instance->m_hierarchy->WriteState(&measure);
    EXPECT_EQ(measure.position, 65u);
    uint8_t buffer[80] = {};
    qel::SaveStream full{0, sizeof(buffer), buffer, false};
    instance->m_hierarchy->WriteState(&full);
    EXPECT_EQ(full.position, 65u);
    float x = 0.0f;
    std::memcpy(&x, buffer + 48, 4);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(buffer[64], 1);
    // Room for the frozen byte only: the matrix is skipped, the byte is written.
    uint8_t small[4] = {};
    qel::SaveStream shortStream{0, 1, small, false};
    instance->m_hierarchy->WriteState(&shortStream);
    EXPECT_EQ(shortStream.position, 1u);
    EXPECT_EQ(small[0], 1);
}

} // namespace
