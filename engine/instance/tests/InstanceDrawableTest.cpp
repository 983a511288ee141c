#include "engine/instance/InstanceDrawable.h"

#include "engine/instance/DrawableComponent.h"
#include "engine/instance/Instance.h"
#include "engine/render/CommonRenderDevice.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

class DrawableTestModel : public CommonRenderModel {
public:
    DrawableTestModel(uint32_t bones, uint32_t flags) : m_bones(bones), m_flags(flags) {}
    uint32_t GetBoneCount() const override { return m_bones; }
    uint32_t GetModelFlags() const override { return m_flags; }

private:
    uint32_t m_bones;
    uint32_t m_flags;
};

// A mesh reference record and its design data, laid out as the zone section holds them.
struct DrawableTestMeshRef {
    alignas(16) uint8_t record[112] = {};
    alignas(16) uint8_t design[MeshRefData_Size] = {};
    alignas(16) uint8_t constants[MeshConstants_Size] = {};
    alignas(16) uint8_t glow[MeshGlow_Size] = {};

    DrawableTestMeshRef(int32_t modelId, uint8_t flags) {
        const uint8_t* designPointer = design;
        memcpy(record + MeshRefRecord_DesignData, &designPointer, sizeof(designPointer));
        const int32_t key = 5;
        memcpy(record + MeshRefRecord_Key, &key, sizeof(key));
        const uint64_t localId = 77;
        memcpy(record + MeshRefRecord_LocalId, &localId, sizeof(localId));
        memcpy(design + MeshRefData_ModelId, &modelId, sizeof(modelId));
        design[MeshRefData_Flags] = flags;
    }
    template <class T> void Set(uint32_t offset, T value) { memcpy(design + offset, &value, sizeof(T)); }
};

class InstanceDrawableTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_instance.SetComponent(&m_component, ComponentSlotOf<DrawableComponent>::Get());
        RegisterRenderModel(10, &m_model);
        RegisterRenderModel(11, &m_hairModel);
    }
    void TearDown() override {
        for (InstanceDrawable* drawable : m_made) {
            delete drawable;
        }
        InstanceDrawable::ResetPendingList();
        UnregisterRenderModel(10);
        UnregisterRenderModel(11);
    }
    InstanceDrawable* Make() {
        m_made.push_back(new InstanceDrawable());
        return m_made.back();
    }
    // A live drawable that has left the pending list (as after a frame's scene update).
    InstanceDrawable* MakeSettled(CommonRenderModel* model) {
        InstanceDrawable* drawable = Make();
        drawable->Init(&m_instance, 1, model, nullptr);
        Settle();
        return drawable;
    }
    static void Settle() {
        InstanceDrawable::LockPendingList();
        for (InstanceDrawable* d = InstanceDrawable::GetPendingHead(); d != nullptr;) {
            InstanceDrawable* next = d->GetPendingNext();
            d->UnlinkPending();
            d->EndUpdate();
            d = next;
        }
        InstanceDrawable::ResetPendingList();
        InstanceDrawable::UnlockPendingList();
    }
    static std::vector<InstanceDrawable*> PendingList() {
        std::vector<InstanceDrawable*> list;
        for (InstanceDrawable* d = InstanceDrawable::GetPendingHead(); d != nullptr;
             d = d->GetPendingNext()) {
            list.push_back(d);
        }
        return list;
    }

    CommonRenderDevice m_device;
    Instance m_instance;
    DrawableComponent m_component{&m_instance};
    DrawableTestModel m_model{40, 0};
    DrawableTestModel m_hairModel{1, CommonRenderModel::ModelFlag_StrandHair};
    std::vector<InstanceDrawable*> m_made;
};

TEST_F(InstanceDrawableTest, ConstructionAndInitSetTheirFlagWordsAndQueueTheDrawableOnce) {
    InstanceDrawable* drawable = Make();
    EXPECT_EQ(drawable->GetFlags(), 0x400008Cu);
    EXPECT_EQ(drawable->GetUpdateClass(), 2);
    EXPECT_EQ(drawable->GetChannelMask(), 4u);
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 0u);

    drawable->Init(&m_instance, 3, &m_model, nullptr);
    ASSERT_NE(drawable->GetModelInstance(), nullptr);
    EXPECT_EQ(drawable->GetModelInstance()->GetModel(), &m_model);
    EXPECT_EQ(drawable->GetUpdateClass(), 3);
    EXPECT_EQ(drawable->GetDrawState(), &m_component.GetDrawState());
    // 0x84, the root-matrix bit (no used-bone mask), every change bit and the pending link.
    EXPECT_EQ(drawable->GetFlags(),
              0x84u | InstanceDrawable::IDF_ROOT_MATRICES | 0x1F000u | InstanceDrawable::IDF_PENDING_LINKED);
    EXPECT_NE(drawable->GetMatrixState(), nullptr) << "a one-bone object draws with its own matrices";
    EXPECT_EQ(PendingList(), std::vector<InstanceDrawable*>{drawable});

    // Without a model: hidden, shown only for effects, still queued once.
    InstanceDrawable* bare = Make();
    bare->Init(&m_instance, 1, nullptr, nullptr);
    EXPECT_EQ(bare->GetModelInstance(), nullptr);
    EXPECT_TRUE(bare->HasFlag(InstanceDrawable::IDF_HIDDEN));
    EXPECT_TRUE(bare->HasFlag(InstanceDrawable::IDF_FX_ONLY));
    EXPECT_EQ(PendingList(), (std::vector<InstanceDrawable*>{drawable, bare}));
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 2u);
}

TEST_F(InstanceDrawableTest, OnlyRealFlagChangesQueueAndADrawableIsLinkedOnce) {
    InstanceDrawable* drawable = MakeSettled(&m_model);
    ASSERT_EQ(InstanceDrawable::GetPendingCount(), 0u);
    drawable->SetFlag(InstanceDrawable::IDF_OPTION_A, true); // already set
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 0u);
    EXPECT_FALSE(drawable->HasFlag(InstanceDrawable::IDF_DIRTY));

    drawable->SetFlag(InstanceDrawable::IDF_HIDDEN, true);
    drawable->SetFlag(InstanceDrawable::IDF_OPTION_C, true);
    drawable->MarkDirty();
    drawable->MarkMatricesDirty();
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 1u);
    EXPECT_TRUE(drawable->HasFlag(InstanceDrawable::IDF_HIDDEN | InstanceDrawable::IDF_DIRTY));
    EXPECT_TRUE(drawable->HasFlag(InstanceDrawable::IDF_MATRICES_DIRTY));

    // After the update the change bits are gone; a matrix change leaves its echo for one more frame.
    Settle();
    drawable->SetFlag(InstanceDrawable::IDF_MATRIX_CHANGED, true);
    Settle();
    EXPECT_EQ(drawable->GetFlags() & 0x1F000u, InstanceDrawable::IDF_MATRIX_CHANGED_PREV);
    drawable->EndUpdate();
    EXPECT_EQ(drawable->GetFlags() & 0x1F000u, 0u);
}

TEST_F(InstanceDrawableTest, ADrawableDestroyedWhileLinkedLeavesTheListConsistent) {
    // Destroy the middle, then the tail, then the head of a list of four.
    InstanceDrawable* d[4];
    for (InstanceDrawable*& drawable : d) {
        drawable = new InstanceDrawable();
        drawable->Init(&m_instance, 1, &m_model, nullptr);
    }
    delete d[1];
    EXPECT_EQ(PendingList(), (std::vector<InstanceDrawable*>{d[0], d[2], d[3]}));
    delete d[3];
    EXPECT_EQ(PendingList(), (std::vector<InstanceDrawable*>{d[0], d[2]}));
    delete d[0];
    EXPECT_EQ(PendingList(), std::vector<InstanceDrawable*>{d[2]});
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 1u);
    // The list still appends behind its tail.
    InstanceDrawable* late = Make();
    late->Init(&m_instance, 1, nullptr, nullptr);
    EXPECT_EQ(PendingList(), (std::vector<InstanceDrawable*>{d[2], late}));
    delete d[2];
    EXPECT_EQ(PendingList(), std::vector<InstanceDrawable*>{late});
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 1u);
}

// The parallel walk's hand-over: the list is taken out whole, drawables queued meanwhile start a new list,
// and the chain that stays queued goes back in front of them with consistent links.
TEST_F(InstanceDrawableTest, ATakenListLeavesTheListEmptyAndItsKeptChainGoesBackInFront) {
    InstanceDrawable* d[4];
    for (InstanceDrawable*& drawable : d) {
        drawable = Make();
        drawable->Init(&m_instance, 1, &m_model, nullptr);
    }
    uint32_t count = 0;
    EXPECT_EQ(InstanceDrawable::TakePendingList(&count), d[0]);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(InstanceDrawable::GetPendingHead(), nullptr);
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 0u);
    EXPECT_TRUE(d[1]->HasFlag(InstanceDrawable::IDF_PENDING_LINKED)) << "the walk still holds it";

    InstanceDrawable* late = Make();
    late->Init(&m_instance, 1, nullptr, nullptr);
    // d[0] and d[2] stay queued, d[1] and d[3] leave.
    d[0]->KeepPendingAfter(nullptr);
    d[2]->KeepPendingAfter(d[0]);
    d[1]->UnlinkPending();
    d[3]->UnlinkPending();
    InstanceDrawable::RequeuePendingFront(d[0], d[2], 2);
    EXPECT_EQ(PendingList(), (std::vector<InstanceDrawable*>{d[0], d[2], late}));
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 3u);

    // The links hold both ways: destroying the drawable queued meanwhile, then appending, keeps the order.
    m_made.erase(std::find(m_made.begin(), m_made.end(), late));
    delete late;
    EXPECT_EQ(PendingList(), (std::vector<InstanceDrawable*>{d[0], d[2]}));
    d[1]->AddToPendingList();
    EXPECT_EQ(PendingList(), (std::vector<InstanceDrawable*>{d[0], d[2], d[1]}));
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 3u);

    // Into an empty list the chain becomes the whole list; an empty chain changes nothing.
    Settle();
    InstanceDrawable::RequeuePendingFront(nullptr, nullptr, 0);
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 0u);
    d[3]->AddToPendingList();
    EXPECT_EQ(InstanceDrawable::TakePendingList(&count), d[3]);
    d[3]->KeepPendingAfter(nullptr);
    InstanceDrawable::RequeuePendingFront(d[3], d[3], 1);
    d[2]->AddToPendingList();
    EXPECT_EQ(PendingList(), (std::vector<InstanceDrawable*>{d[3], d[2]}));
    EXPECT_EQ(InstanceDrawable::GetPendingCount(), 2u);
}

TEST_F(InstanceDrawableTest, AMeshReferenceSetsUpItsModelInstanceAndFlagsFromItsDesignData) {
    DrawableTestMeshRef mesh(10, 0x02 | 0x04 | 0x40 | 0x01); // visible, option A, E kept, option F
    mesh.Set<float>(MeshRefData_Lod, 5.0f);
    mesh.Set<float>(MeshRefData_Lod + 4, 6.0f);
    mesh.Set<float>(MeshRefData_Lod + 8, 7.0f);
    mesh.Set<float>(MeshRefData_Lod + 12, 8.0f);
    mesh.Set<uint32_t>(MeshRefData_Mask, 0x30);
    mesh.Set<int8_t>(MeshRefData_RenderGroup, 2);
    mesh.Set<uint8_t>(MeshRefData_Flags2, 0x02);
    const float constants[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 42};
    memcpy(mesh.constants, constants, sizeof(constants));
    mesh.Set<const uint8_t*>(MeshRefData_Constants, mesh.constants);
    mesh.glow[0] = 1;
    const float strength = 0.5f;
    memcpy(mesh.glow + 4, &strength, 4);
    mesh.Set<const uint8_t*>(MeshRefData_Glow, mesh.glow);

    m_instance.m_uniqueID = 1234;
    InstanceDrawable* drawable = Make();
    drawable->InitFromMeshRef(&m_instance, 1, mesh.record, nullptr);
    CommonRenderModelInstance* model = drawable->GetModelInstance();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(drawable->GetKey(), 5);
    EXPECT_EQ(drawable->GetId(), Instance::Combine(1234, 77));
    EXPECT_EQ(drawable->GetChannelMask(), 0x30u);
    EXPECT_EQ(model->GetRenderGroup(), 2);
    EXPECT_TRUE(model->GetSecondaryFlag());
    // LOD values are taken from 56, 52, 60 and 64.
    EXPECT_EQ(model->GetLODDistances()[0], 6.0f);
    EXPECT_EQ(model->GetLODDistances()[1], 5.0f);
    EXPECT_EQ(model->GetLODDistances()[2], 7.0f);
    EXPECT_EQ(model->GetLODDistances()[3], 8.0f);
    EXPECT_EQ(model->GetShaderConstant(2).x, 9.0f);
    EXPECT_EQ(model->GetShaderConstant(4).w, 42.0f) << "slot 4 takes the record's word at 64 as its w";
    EXPECT_EQ(model->GetShaderConstant(5).x, 325.0f);
    EXPECT_EQ(model->GetShaderConstant(5).y, 75.0f);
    uint32_t maskBits = 0;
    const Vector3 slot8 = model->GetShaderConstant(8);
    memcpy(&maskBits, &slot8.x, 4);
    EXPECT_EQ(maskBits, 0x30u);
    EXPECT_FALSE(drawable->HasFlag(InstanceDrawable::IDF_HIDDEN));
    EXPECT_TRUE(drawable->HasFlag(InstanceDrawable::IDF_OPTION_A));
    EXPECT_FALSE(drawable->HasFlag(InstanceDrawable::IDF_OPTION_B));
    EXPECT_TRUE(drawable->HasFlag(InstanceDrawable::IDF_OPTION_E));
    EXPECT_TRUE(drawable->HasFlag(InstanceDrawable::IDF_OPTION_F));
}

TEST_F(InstanceDrawableTest, MeshReferencesWithoutALoadedModelOrVisibleBitAreHidden) {
    struct Case {
        int32_t modelId;
        uint8_t flags;
        bool hasModel;
        bool fxOnly;
    };
    const Case cases[] = {
        {99, 0x02, false, true}, // the render model is not loaded
        {-1, 0x02, false, true}, // no render model
        {10, 0x00, true, false}, // no visible bit
    };
    for (const Case& c : cases) {
        DrawableTestMeshRef mesh(c.modelId, c.flags);
        InstanceDrawable* drawable = Make();
        drawable->InitFromMeshRef(&m_instance, 1, mesh.record, nullptr);
        EXPECT_EQ(drawable->GetModelInstance() != nullptr, c.hasModel) << c.modelId;
        EXPECT_TRUE(drawable->HasFlag(InstanceDrawable::IDF_HIDDEN)) << c.modelId;
        EXPECT_EQ(drawable->HasFlag(InstanceDrawable::IDF_FX_ONLY), c.fxOnly) << c.modelId;
        // Setting the visible bit later does not unhide it through the model set-up.
        mesh.design[MeshRefData_Flags] |= 0x02;
        InstanceDrawable::SetupModelInstance(drawable->GetModelInstance(), &m_instance, mesh.design, nullptr,
                                             drawable);
        EXPECT_TRUE(drawable->HasFlag(InstanceDrawable::IDF_HIDDEN)) << c.modelId;
    }
}

TEST_F(InstanceDrawableTest, BoneParametersAreCappedKeptAtTheirSizeAndChangeOnlyTheSelectedComponents) {
    m_component.SetBoneParamCount(2);
    m_component.GetBoneParams()[1] = Vector3{7.0f, 7.0f, 7.0f, 7.0f};
    InstanceDrawable* drawable = MakeSettled(&m_model); // 40 bones
    drawable->EnsureBoneParams(5000);
    ASSERT_EQ(drawable->GetBoneParamCount(), InstanceDrawable::BoneParamLimit);
    EXPECT_EQ(drawable->GetBoneParams()[1].x, 7.0f) << "filled from the component's array";
    EXPECT_EQ(drawable->GetBoneParams()[2].x, 0.0f) << "zero past the component's array";
    // A range reaching past the end is cut there and keeps the size.
    const Vector3* before = drawable->GetBoneParams();
    drawable->BlendBoneParams(Vector3{2.0f, 2.0f, 2.0f, 2.0f}, 15, 1020, 10, nullptr);
    drawable->EnsureBoneParams(5000);
    EXPECT_EQ(drawable->GetBoneParams(), before) << "the second call keeps the array and its values";
    EXPECT_EQ(drawable->GetBoneParamCount(), InstanceDrawable::BoneParamLimit);
    EXPECT_EQ(drawable->GetBoneParams()[1022].x, 2.0f);
    EXPECT_EQ(drawable->GetBoneParams()[1019].x, 0.0f);
    // A resize to another size starts again from the component's array, also when it shrinks.
    drawable->EnsureBoneParams(50);
    ASSERT_EQ(drawable->GetBoneParamCount(), 50u);
    EXPECT_EQ(drawable->GetBoneParams()[1].x, 7.0f);

    // Mask 15 copies; mask 1 changes x only.
    InstanceDrawable* small = MakeSettled(&m_model);
    std::vector<Vector3> values(40, Vector3{3.0f, 4.0f, 5.0f, 6.0f});
    small->SetBoneParams(values.data(), 15, 0);
    ASSERT_EQ(small->GetBoneParamCount(), 40u) << "at least the model's bone count";
    EXPECT_EQ(small->GetBoneParams()[39], (Vector3{3.0f, 4.0f, 5.0f, 6.0f}));
    std::vector<Vector3> xs(40, Vector3{-9.0f, -9.0f, -9.0f, -9.0f});
    small->SetBoneParams(xs.data(), 1, 0);
    EXPECT_EQ(small->GetBoneParams()[0].x, -9.0f);
    EXPECT_EQ(small->GetBoneParams()[0].y, 4.0f);
    small->AbsBoneParams(1, 0, 1);
    EXPECT_EQ(small->GetBoneParams()[0].x, 9.0f);
    EXPECT_EQ(small->GetBoneParams()[1].x, -9.0f);
    // Add: values above the limit move by the delta but not below it; values at the limit stay.
    small->AddBoneParams(Vector3{-10.0f, 1.0f, 0, 0}, Vector3{2.0f, 4.0f, 0, 0}, 3, 0, 1);
    EXPECT_EQ(small->GetBoneParams()[0].x, 2.0f);
    EXPECT_EQ(small->GetBoneParams()[0].y, 4.0f);
    const float weight = 0.5f;
    small->BlendBoneParams(Vector3{1.0f, 0, 0, 0}, 1, 2, 1, &weight);
    EXPECT_EQ(small->GetBoneParams()[2].x, -4.0f);
}

TEST_F(InstanceDrawableTest, HairDrawablesJoinTheHairListOnceAndLeaveItWhenDestroyed) {
    InstanceDrawable* hair = new InstanceDrawable();
    hair->Init(&m_instance, 1, &m_hairModel, nullptr);
    EXPECT_TRUE(hair->HasFlag(InstanceDrawable::IDF_HAIR));
    EXPECT_EQ(hair->GetPrepareCode(), 1);
    hair->RefreshHair();
    ASSERT_EQ(InstanceDrawable::GetHairDrawables().GetCount(), 1u);
    EXPECT_EQ(InstanceDrawable::GetHairDrawables()[0], hair);
    delete hair;
    EXPECT_EQ(InstanceDrawable::GetHairDrawables().GetCount(), 0u);
}

} // namespace
} // namespace qel
