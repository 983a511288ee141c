#include "engine/stream/MarkerAnchor.h"

#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/stream/ModelMarkerAnchor.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using qel::Vector3;

// Marker 4 of every instance: 5 units above its root.
bool MarkerSource(const Instance*, bool byId, int32_t value, Instance::AttachPoint* out) {
    if (!byId || value != 4) {
        return false;
    }
    out->bone = 0;
    out->local = qel::Matrix::Identity();
    out->local[3] = Vector3{0.0f, 0.0f, 5.0f, 1.0f};
    return true;
}

class MarkerAnchorTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        Instance::SetAttachPointSource(&MarkerSource);
    }
    void TearDown() override {
        Instance::SetAttachPointSource(nullptr);
        InstanceArray& table = InstanceArray::Get();
        for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
            qel::HierarchyComponent::Remove(uint32_t(it->GetHandle()));
        }
        table.Clear();
    }
    Instance* Make(uint64_t uniqueID, const Vector3& position) {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(uniqueID);
        instance->m_position = position;
        instance->m_streamUnitId = 7;
        qel::HierarchyComponent::Create(instance->GetHandle());
        return instance;
    }
};

TEST_F(MarkerAnchorTest, ModelMarkerAnchorFollowsTheMarkerOfItsInstance) {
    Instance* owner = Make(0x500, Vector3{10.0f, 0.0f, 0.0f, 0.0f});
    owner->m_rotation = Vector3{0.0f, 0.0f, 0.5f, 0.0f};
    qel::ModelMarkerAnchor anchor(0x500, 4);
    const Vector3 position = anchor.GetPosition();
    EXPECT_FLOAT_EQ(position.x, 10.0f);
    EXPECT_FLOAT_EQ(position.z, 5.0f);
    EXPECT_NEAR(anchor.GetRotation().z, 0.5f, 1e-5f);
    EXPECT_EQ(anchor.GetStreamUnitId(), 7);

    // An unknown marker leaves the identity: the origin and zero angles, the instance's unit.
    qel::ModelMarkerAnchor unknownMarker(0x500, 9);
    EXPECT_EQ(unknownMarker.GetPosition(), Vector3{});
    EXPECT_EQ(unknownMarker.GetRotation(), Vector3{});

    // Attaching snaps to the marker point; attaching in place does nothing.
    Instance* rider = Make(0x501, Vector3{});
    anchor.AttachInstanceInPlace(rider);
    EXPECT_EQ(rider->m_hierarchy->GetParent(), 0u);
    anchor.AttachInstance(rider);
    EXPECT_EQ(rider->m_hierarchy->GetParent(), owner->GetHandle());
    EXPECT_EQ(rider->m_hierarchy->GetParentKind(), qel::AttachKind_PointId);
    EXPECT_EQ(rider->m_hierarchy->GetParentIndex(), 4);

    // A clone is independent and answers the same; once the instance is gone both answer neutral values.
    std::unique_ptr<qel::IAnchor> clone(anchor.Clone());
    EXPECT_EQ(clone->GetPosition(), position);
    rider->m_hierarchy->Detach();
    owner->ClearUniqueID();
    for (const qel::IAnchor* a :
         {static_cast<const qel::IAnchor*>(&anchor), static_cast<const qel::IAnchor*>(clone.get())}) {
        EXPECT_EQ(a->GetPosition(), Vector3{});
        EXPECT_EQ(a->GetRotation(), Vector3{});
        EXPECT_EQ(a->GetStreamUnitId(), -1);
    }
    anchor.AttachInstance(rider);
    EXPECT_EQ(rider->m_hierarchy->GetParent(), 0u);
}

TEST_F(MarkerAnchorTest, MarkerAnchorIsInert) {
    Instance* rider = Make(0x600, Vector3{1.0f, 2.0f, 3.0f, 0.0f});
    qel::MarkerAnchor anchor(0x1234);
    std::unique_ptr<qel::IAnchor> clone(anchor.Clone());
    EXPECT_EQ(static_cast<qel::MarkerAnchor*>(clone.get())->GetValue(), 0x1234u);
    EXPECT_EQ(clone->GetPosition(), Vector3{});
    EXPECT_EQ(clone->GetRotation(), Vector3{});
    EXPECT_EQ(clone->GetStreamUnitId(), 0);
    clone->AttachInstance(rider);
    clone->AttachInstanceInPlace(rider);
    EXPECT_EQ(rider->m_hierarchy->GetParent(), 0u);
}

} // namespace
