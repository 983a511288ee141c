#include "engine/instance/SharedModelInstance.h"

#include "engine/render/MemoryRenderDevice.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

class SharedTestModel : public CommonRenderModel {
public:
    uint32_t GetBoneCount() const override { return 0; }
    uint32_t GetModelFlags() const override { return 0; }
};

// Material override records {i32 ID, pad, replacement pointer}.
struct OverrideRecords {
    std::vector<uint8_t> bytes;
    void Add(int32_t id, const void* replacement) {
        uint8_t record[24] = {};
        memcpy(record, &id, sizeof(id));
        memcpy(record + 8, &replacement, sizeof(replacement));
        bytes.insert(bytes.end(), record, record + 24);
    }
    uint32_t Count() const { return uint32_t(bytes.size() / 24); }
};

class SharedModelInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterMaterial(1, m_materials[0]);
        RegisterMaterial(2, m_materials[1]);
        m_liveBefore = MemoryRenderDevice::GetLiveModelInstanceCount();
    }
    void TearDown() override {
        UnregisterMaterial(1);
        UnregisterMaterial(2);
        EXPECT_EQ(GetSharedModelInstanceCount(), 0u) << "a test left a cached model instance behind";
    }
    const Material* Mat(int i) const { return m_materials[i]; }
    uint32_t LiveAdded() const { return MemoryRenderDevice::GetLiveModelInstanceCount() - m_liveBefore; }

    MemoryRenderDevice m_device;
    SharedTestModel m_model;
    SharedTestModel m_otherModel;
    // Distinct addresses standing for materials; only their identity matters.
    alignas(8) uint8_t m_materialBytes[4][8] = {};
    const Material* m_materials[4] = {reinterpret_cast<const Material*>(m_materialBytes[0]),
                                      reinterpret_cast<const Material*>(m_materialBytes[1]),
                                      reinterpret_cast<const Material*>(m_materialBytes[2]),
                                      reinterpret_cast<const Material*>(m_materialBytes[3])};
    uint32_t m_liveBefore = 0;
};

TEST_F(SharedModelInstanceTest, EqualDescriptionsShareOneCountedInstanceThatTheLastReleaseDestroys) {
    RenderDescription a(&m_model);
    RenderDescription b(&m_model);
    CommonRenderModelInstance* first = AcquireSharedModelInstance(a);
    CommonRenderModelInstance* second = AcquireSharedModelInstance(b);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(GetSharedModelInstanceRefCount(first), 2);
    EXPECT_EQ(LiveAdded(), 1u);

    EXPECT_TRUE(ReleaseSharedModelInstance(first));
    EXPECT_EQ(GetSharedModelInstanceRefCount(first), 1);
    EXPECT_EQ(LiveAdded(), 1u);
    EXPECT_TRUE(ReleaseSharedModelInstance(second));
    EXPECT_EQ(LiveAdded(), 0u);
    EXPECT_EQ(GetSharedModelInstanceCount(), 0u);

    // A model instance the cache never handed out is left to its owner.
    CommonRenderModelInstance* own = m_device.CreateRenderModelInstance(&m_model);
    EXPECT_FALSE(ReleaseSharedModelInstance(own));
    own->Release();
}

TEST_F(SharedModelInstanceTest, DescriptionsThatDifferInAnyPartDoNotShare) {
    alignas(16) uint8_t constants[68] = {};
    constants[0] = 1;
    const uint8_t glow[8] = {1, 0, 0, 0, 0, 0, 0x80, 0x3F};
    OverrideRecords overrides;
    overrides.Add(1, Mat(2));
    struct Case {
        const char* name;
        void (*change)(RenderDescription&, const uint8_t*, const uint8_t*, const OverrideRecords&);
    };
    const Case cases[] = {
        {"mask only", [](RenderDescription& d, const uint8_t*, const uint8_t*, const OverrideRecords&) {
             d.SetMask(8);
         }},
        {"constants", [](RenderDescription& d, const uint8_t* c, const uint8_t*, const OverrideRecords&) {
             d.SetConstants(c);
         }},
        {"glow", [](RenderDescription& d, const uint8_t*, const uint8_t* g, const OverrideRecords&) {
             d.SetGlowRecord(g);
         }},
        {"overrides", [](RenderDescription& d, const uint8_t*, const uint8_t*, const OverrideRecords& o) {
             d.AddOverrides(o.bytes.data(), o.Count());
         }},
        {"optional value", [](RenderDescription& d, const uint8_t*, const uint8_t*, const OverrideRecords&) {
             d.SetOptionalValue(5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenderDescription plain(&m_model);
        plain.SetMask(4);
        plain.SetOptionalValue(9);
        RenderDescription changed(&m_model);
        changed.SetMask(4);
        changed.SetOptionalValue(9);
        c.change(changed, constants, glow, overrides);
        CommonRenderModelInstance* x = AcquireSharedModelInstance(plain);
        CommonRenderModelInstance* y = AcquireSharedModelInstance(changed);
        EXPECT_NE(x, y);
        EXPECT_EQ(GetSharedModelInstanceRefCount(x), 1);
        EXPECT_TRUE(ReleaseSharedModelInstance(x));
        EXPECT_TRUE(ReleaseSharedModelInstance(y));
    }
    // Another model never shares either.
    CommonRenderModelInstance* x = AcquireSharedModelInstance(RenderDescription(&m_model));
    CommonRenderModelInstance* y = AcquireSharedModelInstance(RenderDescription(&m_otherModel));
    EXPECT_NE(x, y);
    EXPECT_EQ(y->GetModel(), &m_otherModel);
    ReleaseSharedModelInstance(x);
    ReleaseSharedModelInstance(y);
}

TEST_F(SharedModelInstanceTest, OverridesAreSortedTheLaterReplacementWinsAndUnknownMaterialsAreDropped) {
    OverrideRecords forward;
    forward.Add(1, Mat(2));
    forward.Add(2, Mat(3));
    OverrideRecords backward;
    backward.Add(2, Mat(3));
    backward.Add(99, Mat(3)); // not loaded: dropped
    backward.Add(1, Mat(3));
    backward.Add(1, Mat(2)); // the later record for material 1 wins
    backward.Add(0, Mat(3)); // every material: first place
    backward.Add(0, Mat(2));
    forward.Add(0, Mat(2));

    RenderDescription a(&m_model);
    a.AddOverrides(forward.bytes.data(), forward.Count());
    RenderDescription b(&m_model);
    b.AddOverrides(backward.bytes.data(), backward.Count());
    ASSERT_EQ(b.GetOverrides().GetCount(), 3u);
    EXPECT_EQ(b.GetOverrides()[0].material, 0u);
    EXPECT_LT(b.GetOverrides()[1].material, b.GetOverrides()[2].material);
    EXPECT_EQ(a.Hash(), b.Hash());

    CommonRenderModelInstance* shared = AcquireSharedModelInstance(a);
    EXPECT_EQ(AcquireSharedModelInstance(b), shared);
    EXPECT_EQ(shared->GetMaterialOverride(), Mat(2));
    EXPECT_EQ(shared->FindReplacement(Mat(0)), Mat(2));
    EXPECT_EQ(shared->FindReplacement(Mat(1)), Mat(3));
    ReleaseSharedModelInstance(shared);
    ReleaseSharedModelInstance(shared);
}

TEST_F(SharedModelInstanceTest, SetConstantsWithNullZeroesOnlyWhatIsThere) {
    RenderDescription fresh(&m_model);
    fresh.SetConstants(nullptr);
    EXPECT_EQ(fresh.GetContentFlags() & RenderDescription::Content_Constants, 0);

    alignas(16) uint8_t constants[68] = {};
    const float value = 2.0f;
    memcpy(constants + 20, &value, sizeof(value));
    RenderDescription set(&m_model);
    set.SetConstants(constants);
    const uint64_t before = set.Hash();
    set.SetConstants(nullptr);
    EXPECT_NE(set.Hash(), before) << "the setter drops the cached hash";
    EXPECT_NE(set.GetContentFlags() & RenderDescription::Content_Constants, 0);
    for (uint32_t i = 0; i < 68; ++i) {
        ASSERT_EQ(set.GetConstants()[i], 0) << i;
    }
}

TEST_F(SharedModelInstanceTest, ApplyToWritesConstantsMaskGlowAndOverrides) {
    alignas(16) float constants[17] = {};
    for (int i = 0; i < 16; ++i) {
        constants[i] = float(i + 1);
    }
    constants[16] = 42.0f;
    uint8_t glow[8] = {1};
    const float strength = 2.0f;
    memcpy(glow + 4, &strength, sizeof(strength));
    RenderDescription d(&m_model);
    d.SetConstants(reinterpret_cast<const uint8_t*>(constants));
    d.SetGlowRecord(glow);
    d.SetMask(0x1234);

    CommonRenderModelInstance* mi = m_device.CreateRenderModelInstance(&m_model);
    mi->SetShaderConstant(8, Vector3{0.0f, 7.0f, 8.0f, 9.0f});
    mi->SetShaderConstant(4, Vector3{5.0f, 6.0f, 7.0f, 0.0f});
    d.ApplyTo(mi);
    EXPECT_EQ(mi->GetShaderConstant(0).x, 1.0f);
    EXPECT_EQ(mi->GetShaderConstant(3).w, 16.0f);
    const Vector3 c4 = mi->GetShaderConstant(4);
    EXPECT_EQ(c4.x, 5.0f) << "constant 4 keeps its first three components";
    EXPECT_EQ(c4.w, 42.0f);
    const Vector3 c8 = mi->GetShaderConstant(8);
    uint32_t maskBits = 0;
    memcpy(&maskBits, &c8.x, sizeof(maskBits));
    EXPECT_EQ(maskBits, 0x1234u);
    EXPECT_EQ(c8.y, 7.0f);
    EXPECT_EQ(c8.w, 9.0f);
    EXPECT_EQ(mi->GetShaderConstant(5).x, 1300.0f);
    EXPECT_EQ(mi->GetShaderConstant(5).y, 300.0f);

    // Without constants or glow, constants 4 and 5 become zero.
    RenderDescription bare(&m_model);
    bare.ApplyTo(mi);
    EXPECT_EQ(mi->GetShaderConstant(4), Vector3{});
    EXPECT_EQ(mi->GetShaderConstant(4).w, 0.0f);
    EXPECT_EQ(mi->GetShaderConstant(5), Vector3{});
    mi->Release();
}

} // namespace
} // namespace qel
