#include "engine/instance/DrawableComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceDrawable.h"
#include "engine/instance/TransformComponent.h"
#include "engine/instance/tests/DrawableTestSupport.h"
#include "engine/render/MemoryRenderDevice.h"
#include "engine/scene/Scene.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace qel {
namespace {

constexpr uint32_t MainView = DrawPassInfo::Flag_MainView;

MemoryModelInstance* Recorded(CommonRenderModelInstance* instance) {
    return static_cast<MemoryModelInstance*>(instance);
}

// The recorded calls of one kind, in order.
std::vector<ModelInstanceCall> CallsOf(CommonRenderModelInstance* instance, ModelInstanceCall::Op op) {
    std::vector<ModelInstanceCall> calls;
    for (const ModelInstanceCall& call : Recorded(instance)->GetCalls()) {
        if (call.op == op) {
            calls.push_back(call);
        }
    }
    return calls;
}

DrawPassRecord Pass(uint8_t flags, int32_t mask, uint64_t groups = 0, float tag = 0.0f,
                    const Material* material = nullptr) {
    DrawPassRecord pass;
    pass.block = Vector3{0.0f, tag, 0.0f, 0.0f};
    memcpy(&pass.block.x, &flags, 1);
    pass.passMask = mask;
    pass.groupMask = groups;
    pass.material = material;
    return pass;
}

class InstanceDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRenderModel(BonedModel, &m_boned);
        DrawableComponent::SetEntityScene(&m_scene);
        SetInstanceDrawServices(InstanceDrawServices{});
        m_device.BeginFrame(0, 0, 0, 0);
    }
    void TearDown() override {
        m_device.EndFrame(false);
        m_components.clear();
        m_instances.clear();
        SetInstanceDrawServices(InstanceDrawServices{});
        DrawableComponent::SetEntityScene(nullptr);
        InstanceDrawable::ResetPendingList();
        UnregisterRenderModel(BonedModel);
    }
    // An instance of the zone's object (moving, so that its models become drawables) with its component.
    DrawableComponent* Make(TestObjectZone& zone, uint32_t instanceFlags = 0) {
        m_instances.push_back(std::make_unique<Instance>());
        Instance* instance = m_instances.back().get();
        instance->SetObjectZone(zone.Zone());
        instance->m_flags |= (3u << 27) | instanceFlags;
        m_components.push_back(std::make_unique<DrawableComponent>(instance));
        instance->SetComponent(m_components.back().get(), ComponentSlotOf<DrawableComponent>::Get());
        m_components.back()->Init(instance);
        return m_components.back().get();
    }
    // The drawable of an object whose main model is the boned test model.
    InstanceDrawable* MakeMain(TestObjectZone& zone, uint32_t instanceFlags = 0) {
        zone.SetModels(&m_boned, nullptr);
        return Make(zone, instanceFlags)->FindDrawable(DrawableComponent::MainModelKey);
    }

    MemoryRenderDevice m_device;
    Scene m_scene;
    ComponentTestModel m_boned{3, 0x40000000};
    Matrix m_world;
    std::vector<std::unique_ptr<Instance>> m_instances;
    std::vector<std::unique_ptr<DrawableComponent>> m_components;
};

TEST_F(InstanceDrawTest, TheFadeAndTheGroupMaskDecideWhetherAndHowTheMainPassIsDrawn) {
    struct Case {
        const char* name;
        uint32_t objectFlags;
        float distance;
        float lodScale;
        float lodScale2;
        uint64_t groupMask;
        bool drawn;
        float fade;
    };
    // 0x10000: the object fades in between 480 and 1024; 0x10: its distances take the second LOD scale.
    const Case cases[] = {
        {"plain", 0, 100.0f, 1.0f, 1.0f, 0, true, 1.0f},
        {"fading in at 700", 0x10000, 700.0f, 1.0f, 1.0f, 0, true, 1.0f - 324.0f * 0.0018382353f},
        {"the view's scale brings it to 700", 0x10000, 350.0f, 2.0f, 5.0f, 0, true, 1.0f - 324.0f * 0.0018382353f},
        {"the second scale joins in", 0x10010, 175.0f, 2.0f, 2.0f, 0, true, 1.0f - 324.0f * 0.0018382353f},
        {"below 480", 0x10000, 479.0f, 1.0f, 1.0f, 0, false, 0.0f},
        {"beyond the fade", 0x10000, 2000.0f, 1.0f, 1.0f, 0, true, 1.0f},
        {"some groups hidden", 0, 100.0f, 1.0f, 1.0f, 0x5, true, 1.0f},
        {"every group hidden", 0, 100.0f, 1.0f, 1.0f, ~0ull, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestObjectZone zone({}, c.objectFlags);
        InstanceDrawable* drawable = MakeMain(zone);
        ASSERT_NE(drawable, nullptr);
        drawable->GetDrawState()->groupMasks[1] = c.groupMask;
        DrawView view;
        view.lodScale = c.lodScale;
        view.lodScale2 = c.lodScale2;
        DrawContext context;
        context.view = &view;
        drawable->Draw(m_world, DrawPassInfo{MainView, c.distance}, &context);
        const auto draws = CallsOf(drawable->GetModelInstance(), ModelInstanceCall::Draw);
        ASSERT_EQ(draws.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_NEAR(draws[0].fade, c.fade, 1e-5f);
            EXPECT_EQ(drawable->GetAppliedGroupMask(), c.groupMask);
        }
        EXPECT_EQ(context.usedLodScale2, (c.objectFlags & 0x10) != 0 ? 1 : 0);
        // Drawn or not, the draw is stamped and its distance kept.
        EXPECT_EQ(drawable->GetLastDrawnFrame(), 1);
        EXPECT_EQ(drawable->GetDrawState()->lastMainViewFrame.load(), 1);
        EXPECT_EQ(drawable->GetLastDistance(), c.distance);
    }
}

TEST_F(InstanceDrawTest, GroupMasksAreSentOnlyOnChangeAndAResetStartsAgainFromNothing) {
    TestObjectZone zone({}, 0);
    InstanceDrawable* drawable = MakeMain(zone);
    CommonRenderModelInstance* model = drawable->GetModelInstance();
    DrawableDrawState* state = drawable->GetDrawState();
    state->groupMasks[0] = 0x5;
    drawable->Draw(m_world, DrawPassInfo{MainView, 10.0f}, nullptr);
    auto groups = CallsOf(model, ModelInstanceCall::GroupHidden);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(model->IsGroupHidden(1) && model->IsGroupHidden(3) && !model->IsGroupHidden(2));

    // 0b101 to 0b110: groups 1 and 3 are shown again, then 2 and 3 hidden.
    Recorded(model)->ClearCalls();
    state->groupMasks[0] = 0x6;
    drawable->Draw(m_world, DrawPassInfo{MainView, 10.0f}, nullptr);
    groups = CallsOf(model, ModelInstanceCall::GroupHidden);
    const int32_t expected[4][2] = {{1, 0}, {3, 0}, {2, 1}, {3, 1}};
    ASSERT_EQ(groups.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(groups[i].a, expected[i][0]);
        EXPECT_EQ(groups[i].b, expected[i][1]);
    }

    // The same mask again sends nothing; the two masks are joined.
    Recorded(model)->ClearCalls();
    drawable->Draw(m_world, DrawPassInfo{MainView, 10.0f}, nullptr);
    EXPECT_TRUE(CallsOf(model, ModelInstanceCall::GroupHidden).empty());
    EXPECT_TRUE(CallsOf(model, ModelInstanceCall::Stencil).empty()) << "an unchanged stencil is not sent";
    state->groupMasks[1] = 1ull << 63;
    drawable->Draw(m_world, DrawPassInfo{MainView, 10.0f}, nullptr);
    EXPECT_TRUE(model->IsGroupHidden(64));

    // A reset shows all 64 groups and clears the stencil, then sends the whole mask again, once.
    Recorded(model)->ClearCalls();
    drawable->SetFlag(InstanceDrawable::IDF_RESET_GROUPS, true);
    drawable->Draw(m_world, DrawPassInfo{MainView, 10.0f}, nullptr);
    groups = CallsOf(model, ModelInstanceCall::GroupHidden);
    ASSERT_EQ(groups.size(), 67u);
    for (int32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(groups[i].a, i + 1);
        EXPECT_EQ(groups[i].b, 0);
    }
    EXPECT_EQ(groups[64].a, 2);
    EXPECT_EQ(groups[65].a, 3);
    EXPECT_EQ(groups[66].a, 64);
    const auto stencil = CallsOf(model, ModelInstanceCall::Stencil);
    ASSERT_EQ(stencil.size(), 1u);
    EXPECT_EQ(stencil[0].b, 0) << "cleared";
    EXPECT_FALSE(drawable->HasFlag(InstanceDrawable::IDF_RESET_GROUPS));
}

TEST_F(InstanceDrawTest, OwnerBitsGlowAndStencilFollowThePlayerAndTheItemsOwner) {
    static Instance s_owner;
    struct Case {
        const char* name;
        uint32_t instanceFlags;
        uint32_t ownerFlags; // 0: not an inventory item
        bool noOwnerA;
        bool featureOn;
        uint8_t ownerBits;
        uint8_t stencilBits; // 0: no stencil state
    };
    constexpr uint32_t Player = Instance::IF_PLAYER;
    constexpr uint32_t AuthorityPlayer = Instance::IF_PLAYER | Instance::IF_AUTHORITY;
    const Case cases[] = {
        {"nobody's", 0, 0, false, false, 0, 0},
        {"the player", Player, 0, false, false, 0x3, 0x20},
        {"the authoritative player", AuthorityPlayer, 0, false, false, 0x7, 0x20},
        {"held by the player", 0, Player, false, false, 0x2, 0x20},
        {"held, inheritance off", 0, Player, true, false, 0x0, 0},
        {"held by the authoritative player", 0, AuthorityPlayer, false, false, 0x6, 0x20},
        {"glowing in the vision mode", Player, 0, false, true, 0x3, 0xA0},
        {"a class-one player glows without the glow stencil", Player | Instance::IF_CLASS_ONE, 0, false, true, 0x3, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_owner.m_flags = c.ownerFlags;
        InstanceDrawServices services;
        if (c.ownerFlags != 0) {
            services.inventoryOwner = [](const Instance*) { return &s_owner; };
        }
        static bool s_featureOn = false;
        s_featureOn = c.featureOn;
        services.visionFeatureOn = [] { return s_featureOn; };
        SetInstanceDrawServices(services);
        TestObjectZone zone({}, 0);
        InstanceDrawable* drawable = MakeMain(zone, c.instanceFlags);
        if (c.noOwnerA) {
            m_components.back()->SetOwnerInheritance(true, false);
        }
        CommonRenderModelInstance* model = drawable->GetModelInstance();
        drawable->Draw(m_world, DrawPassInfo{MainView, 10.0f}, nullptr);
        EXPECT_EQ(model->GetOwnerBits(), c.ownerBits);
        EXPECT_EQ(model->GetShaderConstant(8).z, (c.ownerBits & 0x2) != 0 ? 1.0f : 0.0f);
        EXPECT_EQ(model->IsGlowOn(), c.featureOn);
        const DrawStencilState* stencil = model->GetStencilState();
        if (c.stencilBits == 0) {
            EXPECT_EQ(stencil, nullptr);
            continue;
        }
        ASSERT_NE(stencil, nullptr);
        EXPECT_EQ(stencil->reference, 0x2Fu | uint32_t(c.stencilBits) << 16);
        EXPECT_EQ(stencil->masks, 0xFF00000Eu);
        EXPECT_EQ(stencil->mode, 0xFF00u | ((c.stencilBits & 0x20) != 0 ? 0xB0u : 0x90u));

        // Unchanged: not sent again; the player gone: cleared once.
        Recorded(model)->ClearCalls();
        drawable->Draw(m_world, DrawPassInfo{MainView, 10.0f}, nullptr);
        EXPECT_TRUE(CallsOf(model, ModelInstanceCall::Stencil).empty());
        m_instances.back()->m_flags &= ~AuthorityPlayer;
        s_owner.m_flags = 0;
        s_featureOn = false;
        drawable->Draw(m_world, DrawPassInfo{MainView, 10.0f}, nullptr);
        const auto cleared = CallsOf(model, ModelInstanceCall::Stencil);
        ASSERT_EQ(cleared.size(), 1u);
        EXPECT_EQ(cleared[0].b, 0);
    }
}

TEST_F(InstanceDrawTest, ExtraPassesDrawOnLazilyMadeInstancesAndTheVisionPassesBringTheOverlay) {
    static bool s_active = true;
    InstanceDrawServices services;
    services.visionManagerExists = [] { return true; };
    services.visionModeActive = [] { return s_active; };
    services.visionPassB = 0x100;
    services.visionPassC = 0x200;
    services.overlayPass = 0x400;
    SetInstanceDrawServices(services);
    const Material* material = reinterpret_cast<const Material*>(uintptr_t(0x1000));
    constexpr uint8_t Active = DrawPassRecord::Flag_Active;
    const uint8_t survival[8] = {0, 0, 0, 1};

    struct Case {
        const char* name;
        std::vector<DrawPassRecord> passes;
        uint32_t instanceFlags;
        bool survivalData;
        std::vector<int32_t> passDraws;    // passes drawn on the pass instance
        std::vector<int32_t> specialDraws; // on the vision-pass instance
        uint32_t overlayDraws;
        float mainConstant1; // y of the main instance's constant 1 after the draw
    };
    const std::vector<Case> cases = {
        {"one active, one inactive pass", {Pass(Active, 0x10, 0x1, 7.0f, material), Pass(0, 0x20)}, 0, false,
         {0x10}, {}, 0, 0.0f},
        {"a vision pass", {Pass(Active, 0x100, 0, 2.0f)}, 0, false, {}, {0x100}, 1, 0.0f},
        {"a vision pass that skips the overlay",
         {Pass(Active | DrawPassRecord::Flag_SkipOverlay, 0x200), Pass(Active, 0x10)}, 0, false, {0x10}, {0x200}, 0,
         0.0f},
        {"the authoritative player: the overlay only", {Pass(Active, 0x10)}, Instance::IF_PLAYER | Instance::IF_AUTHORITY,
         false, {}, {}, 1, 0.0f},
        {"highlighted: the last record's block only", {Pass(Active, 0x10), Pass(Active, 0x20, 0, 9.0f)}, 0, true, {},
         {}, 0, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestObjectZone zone({}, 0);
        if (c.survivalData) {
            zone.AddTypeData(TypeName_survivalinstinct, survival);
        }
        InstanceDrawable* drawable = MakeMain(zone, c.instanceFlags);
        DrawContext context;
        context.passCount = uint32_t(c.passes.size());
        context.passes = c.passes.data();
        drawable->Draw(m_world, DrawPassInfo{MainView, 10.0f}, &context);

        EXPECT_EQ(CallsOf(drawable->GetModelInstance(), ModelInstanceCall::Draw).size(), 1u) << "the main pass";
        EXPECT_EQ(drawable->GetModelInstance()->GetShaderConstant(1).y, c.mainConstant1);
        auto passesOn = [](CommonRenderModelInstance* instance) {
            std::vector<int32_t> drawn;
            if (instance != nullptr) {
                for (const ModelInstanceCall& call : CallsOf(instance, ModelInstanceCall::Draw)) {
                    drawn.push_back(call.a);
                }
            }
            return drawn;
        };
        EXPECT_EQ(passesOn(drawable->GetPassInstance()), c.passDraws);
        EXPECT_EQ(passesOn(drawable->GetSpecialPassInstance()), c.specialDraws);
        EXPECT_EQ(passesOn(drawable->GetOverlayInstance()).size(), c.overlayDraws);
        if (c.overlayDraws != 0) {
            EXPECT_EQ(passesOn(drawable->GetOverlayInstance())[0], 0x400);
        }
        for (CommonRenderModelInstance* extra :
             {drawable->GetPassInstance(), drawable->GetSpecialPassInstance(), drawable->GetOverlayInstance()}) {
            if (extra != nullptr) {
                EXPECT_EQ(extra->GetInstanceFlags() & CommonRenderModelInstance::Flag_Clone, 1u);
                EXPECT_EQ(extra->GetModel(), &m_boned);
            }
        }
    }

    // The first case's pass: its record's block as constant 1, its material and group mask.
    TestObjectZone zone({}, 0);
    InstanceDrawable* drawable = MakeMain(zone);
    const DrawPassRecord passes[] = {Pass(Active, 0x10, 0x1, 7.0f, material)};
    DrawContext context;
    context.passCount = 1;
    context.passes = passes;
    drawable->Draw(m_world, DrawPassInfo{MainView, 10.0f}, &context);
    drawable->Draw(m_world, DrawPassInfo{MainView, 10.0f}, &context);
    CommonRenderModelInstance* pass = drawable->GetPassInstance();
    ASSERT_NE(pass, nullptr);
    const auto draws = CallsOf(pass, ModelInstanceCall::Draw);
    ASSERT_EQ(draws.size(), 2u) << "made once, drawn every time";
    EXPECT_EQ(draws[1].constant1.y, 7.0f);
    EXPECT_EQ(draws[1].material, material);
    EXPECT_TRUE(pass->IsGroupHidden(1));
    EXPECT_EQ(CallsOf(pass, ModelInstanceCall::CopyState).size(), 2u) << "each draw starts from the main state";
}

TEST_F(InstanceDrawTest, ADrawableWithoutAModelIsAccountedAsDrawnInPreDraw) {
    TestObjectZone zone({}, 0);
    DrawableComponent* component = Make(zone);
    auto* drawable = new InstanceDrawable();
    drawable->Init(m_instances.back().get(), 0, nullptr, nullptr);
    ASSERT_TRUE(component->AddDrawable(drawable));
    static int s_callbacks = 0;
    s_callbacks = 0;
    drawable->SetDrawCallback([](void* data) { *static_cast<int*>(data) += 1; }, &s_callbacks);

    const uint32_t before = CommonRenderDevice::GetMainViewDrawCount();
    EXPECT_FALSE(drawable->PreDraw(m_world, DrawPassInfo{0, 55.0f}));
    EXPECT_EQ(drawable->GetLastDrawnFrame(), 1);
    EXPECT_EQ(drawable->GetLastVisibleFrame(), -1) << "not a main view";
    EXPECT_EQ(component->GetDrawState().lastMainViewFrame.load(), -1);
    EXPECT_EQ(drawable->GetLastDistance(), 55.0f);
    EXPECT_FALSE(drawable->PreDraw(m_world, DrawPassInfo{MainView, 60.0f}));
    EXPECT_EQ(component->GetDrawState().lastMainViewFrame.load(), 1);
    EXPECT_EQ(component->GetDrawState().lastDrawnFrame.load(), 1);
    EXPECT_TRUE(component->WasDrawnRecently());
    EXPECT_EQ(s_callbacks, 2);
    EXPECT_EQ(CommonRenderDevice::GetMainViewDrawCount(), before + 2);
    EXPECT_EQ(drawable->GetDrawFlags(), 0u);
    drawable->Draw(m_world, DrawPassInfo{MainView, 60.0f}, nullptr); // stamps, nothing to draw

    // A drawable with a model answers the component's water-surface flag.
    TestObjectZone modelZone({}, 0);
    InstanceDrawable* drawn = MakeMain(modelZone);
    EXPECT_FALSE(drawn->PreDraw(m_world, DrawPassInfo{MainView, 1.0f}));
    drawn->GetDrawState()->componentFlags |= DrawableDrawState::Flag_Alternate;
    EXPECT_TRUE(drawn->PreDraw(m_world, DrawPassInfo{MainView, 1.0f}));
    EXPECT_EQ(drawn->GetLastDrawnFrame(), -1) << "PreDraw of a drawn drawable stamps nothing";
}

TEST_F(InstanceDrawTest, BoundingVolumesFallBackToABoxThatNeverCollapses) {
    struct Case {
        const char* name;
        uint32_t objectFlags;
        float radius;
        float margin;
        bool modelBounds;
        int32_t kind;
        Vector3 expected; // sphere: centre and radius in w; box: half extents
    };
    constexpr float Floor = DrawMinHalfExtent;
    const Case cases[] = {
        {"a flat model, no radius: a box with the least half extents", 0, 0.0f, 0.0f, true, 5, {Floor, 2.0f, Floor}},
        {"the margin widens the box", 0, 0.0f, 0.5f, true, 5, {0.5f, 2.5f, 0.5f}},
        {"a radius makes a sphere about the box's middle", 0, 3.0f, 0.0f, true, 0, {1.0f, 1.0f, 1.0f, 3.0f}},
        {"flag 0x4000 needs no radius", 0x4000, 0.0f, 0.0f, true, 0, {1.0f, 1.0f, 1.0f, 0.0f}},
        {"flag 0x200000: everywhere", 0x200000, 0.0f, 0.0f, true, 0, {0.0f, 0.0f, 0.0f, 4294967296.0f}},
        {"no model bounds: a point at the origin", 0, 0.0f, 0.0f, false, 5, {Floor, Floor, Floor}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestObjectZone zone({}, c.objectFlags);
        Put(zone.ObjectData(), ObjectData_BoundingRadius, c.radius);
        Put(zone.ObjectData(), ObjectData_BoundsMargin, c.margin);
        m_boned.m_hasBounds = c.modelBounds;
        m_boned.m_min = Vector3{1.0f, -1.0f, 1.0f, 0.0f};
        m_boned.m_max = Vector3{1.0f, 3.0f, 1.0f, 0.0f};
        InstanceDrawable* drawable = MakeMain(zone);
        DrawBoundingVolume volume;
        drawable->GetBoundingVolume(&volume);
        ASSERT_EQ(volume.kind, c.kind);
        if (c.kind == DrawBoundingVolume::Kind_Sphere) {
            EXPECT_EQ(volume.rows[0], c.expected);
            EXPECT_EQ(volume.rows[0].w, c.expected.w);
        } else {
            EXPECT_EQ(volume.rows[0].x, c.expected.x);
            EXPECT_EQ(volume.rows[1].y, c.expected.y);
            EXPECT_EQ(volume.rows[2].z, c.expected.z);
            EXPECT_EQ(volume.rows[3], c.modelBounds ? (Vector3{1.0f, 1.0f, 1.0f}) : Vector3{});
        }
    }
    m_boned.m_hasBounds = false;
}

TEST_F(InstanceDrawTest, TheSkinningPaletteCarriesBonesFromTheirBindPlaceAndStopsAt1023) {
    TestObjectZone zone({}, 0);
    zone.SetChainSkeleton(1500, Vector3{0.0f, 0.0f, 1.0f, 0.0f}); // bone i binds at (0, 0, i + 1)
    ComponentTestModel many(1500, 0);
    zone.SetModels(&many, nullptr);
    DrawableComponent* component = Make(zone);
    InstanceDrawable* drawable = component->FindDrawable(DrawableComponent::MainModelKey);
    ASSERT_TRUE(drawable->HasFlag(InstanceDrawable::IDF_SHARED_MATRICES));
    TransformComponent transform;
    transform.SetLayout(3, false);
    ASSERT_TRUE(transform.EnsureArrays());
    transform.Bones()[0][3] = Vector3{4.0f, 0.0f, 0.0f, 1.0f};
    transform.Bones()[1][3] = Vector3{5.0f, 0.0f, 0.0f, 1.0f};
    m_instances.back()->m_transform = &transform;
    m_world[3] = Vector3{9.0f, 9.0f, 9.0f, 1.0f};

    drawable->Draw(m_world, DrawPassInfo{MainView, 10.0f}, nullptr);
    m_instances.back()->m_transform = nullptr;
    MatrixState* state = component->GetSharedMatrixState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetBoneCount(), 1023u);
    ASSERT_EQ(state->GetCurrent().GetCount(), 1023u) << "the root and 1022 palette entries";
    EXPECT_EQ(state->GetCurrent()[0][3], (Vector3{4.0f, 0.0f, 0.0f, 1.0f})) << "the root bone";
    EXPECT_EQ(state->GetCurrent()[1][3], (Vector3{5.0f, 0.0f, -2.0f, 1.0f}));
    EXPECT_EQ(state->GetCurrent()[2][3], (Vector3{0.0f, 0.0f, -3.0f, 1.0f}));
    EXPECT_EQ(state->GetCurrent()[3][3], m_world[3]) << "bones the pose lacks take the world matrix";
    EXPECT_EQ(state->GetCurrent()[1022][3], m_world[3]);
    EXPECT_EQ(state->GetPrevious().GetCount(), 1023u);
    EXPECT_EQ(CallsOf(drawable->GetModelInstance(), ModelInstanceCall::Draw)[0].matrices, state);
}

TEST_F(InstanceDrawTest, RenderWorkersDrawingOneInstanceRefreshItsSharedMatricesOncePerFrame) {
    // Four mesh references of one boned object: their drawables share the instance's matrix set.
    TestObjectZone zone({{7, BonedModel, 3, Visible, 0}, {8, BonedModel, 3, Visible, 0},
                         {9, BonedModel, 3, Visible, 0}, {10, BonedModel, 3, Visible, 0}},
                        0);
    zone.SetChainSkeleton(3, Vector3{0.0f, 1.0f, 0.0f, 0.0f});
    DrawableComponent* component = Make(zone);
    std::vector<InstanceDrawable*> drawables;
    for (int32_t key : {7, 8, 9, 10}) {
        drawables.push_back(component->FindDrawable(key));
        ASSERT_NE(drawables.back(), nullptr);
        ASSERT_TRUE(drawables.back()->HasFlag(InstanceDrawable::IDF_SHARED_MATRICES));
    }
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        std::atomic<uint32_t> ready{0};
        std::vector<std::thread> workers;
        for (InstanceDrawable* drawable : drawables) {
            workers.emplace_back([&ready, drawable, this] {
                ready.fetch_add(1);
                while (ready.load() < 4) {
                    std::this_thread::yield();
                }
                const DrawPassInfo info{MainView, 10.0f};
                drawable->PreDraw(m_world, info);
                drawable->Draw(m_world, info, nullptr);
            });
        }
        for (std::thread& worker : workers) {
            worker.join();
        }
        MatrixState* state = component->GetSharedMatrixState();
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->GetRefreshCount(), frame) << "one refresh in the frame, whoever won it";
        for (InstanceDrawable* drawable : drawables) {
            const auto draws = CallsOf(drawable->GetModelInstance(), ModelInstanceCall::Draw);
            ASSERT_EQ(draws.size(), frame);
            EXPECT_EQ(draws.back().matrices, state);
        }
        EXPECT_TRUE(component->WasDrawnThisFrame());
        m_device.EndFrame(false);
        m_device.BeginFrame(0, 0, 0, 0);
    }
}

TEST_F(InstanceDrawTest, DrawRequestsCopyAtMostTheReservedEntriesIntoFrameMemoryThatGoesWithTheFrame) {
    int a = 0, b = 0, c = 0;
    const void* list[3] = {&a, &b, &c};
    DrawPassRecord passes[2];
    passes[0].passMask = 5;
    passes[1].passMask = 6;
    const uint32_t mainDraws = CommonRenderDevice::GetMainViewDrawCount();
    m_device.BeginFrame(0, 0, 0, 1);

    struct Case {
        const char* name;
        uint32_t reserved;
        uint32_t listCopied;
        uint32_t passesCopied;
    };
    const Case cases[] = {
        {"nothing reserved", 0, 0, 0},
        {"one of each", 1, 1, 1},
        {"more reserved than there are", 8, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawRequest* request = InstanceDrawable::CreateDrawRequest(this, true, c.reserved, list, 3, passes, 2, 11, 22);
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->owner, this);
        EXPECT_TRUE(request->mainView);
        EXPECT_EQ(request->word1, 11u);
        EXPECT_EQ(request->word0, 22u);
        ASSERT_EQ(request->listCount, c.listCopied);
        ASSERT_EQ(request->passCount, c.passesCopied);
        for (uint32_t i = 0; i < c.listCopied; ++i) {
            EXPECT_EQ(request->list[i], list[i]);
        }
        for (uint32_t i = 0; i < c.passesCopied; ++i) {
            EXPECT_EQ(request->passes[i].passMask, passes[i].passMask);
        }
    }
    EXPECT_EQ(CommonRenderDevice::GetMainViewDrawCount(), mainDraws + 3);
    EXPECT_NE(InstanceDrawable::CreateDrawRequest(nullptr, false, 0, nullptr, 0, nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(CommonRenderDevice::GetMainViewDrawCount(), mainDraws + 3) << "only main-view requests count";
    EXPECT_EQ(m_device.GetLiveFrameBlockCount(), 4u);
    m_device.EndFrame(false);
    EXPECT_EQ(m_device.GetLiveFrameBlockCount(), 0u) << "the frame's end frees its requests";
}

TEST_F(InstanceDrawTest, SavedStateIsTheFlagWordAndShortBuffersAreLeftAlone) {
    TestObjectZone zone({}, 0);
    InstanceDrawable* drawable = MakeMain(zone);
    DrawStateWriter measure;
    measure.sizeOnly = true;
    drawable->WriteState(&measure);
    EXPECT_EQ(measure.used, 4u);

    uint8_t bytes[8] = {};
    DrawStateWriter writer{0, 3, bytes, false};
    drawable->WriteState(&writer);
    EXPECT_EQ(writer.used, 0u) << "no room: nothing written";
    writer.capacity = 8;
    drawable->WriteState(&writer);
    EXPECT_EQ(writer.used, 4u);
    EXPECT_EQ(writer.cursor, bytes + 4);

    const uint32_t flags = drawable->GetFlags();
    const uint32_t other = flags ^ InstanceDrawable::IDF_OPTION_G;
    memcpy(bytes, &other, 4);
    DrawStateReader shortReader{1, 4, bytes};
    drawable->ReadState(&shortReader);
    EXPECT_EQ(drawable->GetFlags(), flags) << "three bytes left: nothing read";
    DrawStateReader reader{0, 4, bytes};
    drawable->ReadState(&reader);
    EXPECT_EQ(drawable->GetFlags(), other);
    EXPECT_EQ(reader.used, 4u);
    drawable->ReadState(&reader);
    EXPECT_EQ(reader.used, 4u);
}

TEST_F(InstanceDrawTest, ThePassMaskNarrowsUpTheAttachmentChainButNotForThePlayer) {
    // Mesh references carry their pass masks: the parent's 0x3, the child's 0x6.
    TestObjectZone parentZone({{7, BonedModel, 3, Visible, 0}}, 0);
    TestObjectZone childZone({{7, BonedModel, 3, Visible, 0}}, 0);
    InstanceArray::Get().Setup("InstanceArray");
    Instance* parent = InstanceArray::Get().Alloc();
    Instance* child = InstanceArray::Get().Alloc();
    struct Attached {
        TestObjectZone* zone;
        Instance* instance;
        uint32_t mask;
    };
    for (const Attached& a : {Attached{&parentZone, parent, 0x3}, Attached{&childZone, child, 0x6}}) {
        a.instance->SetObjectZone(a.zone->Zone());
        auto* design = const_cast<uint8_t*>(a.zone->Zone()->FindComponentData(TypeName_meshref)->records);
        const uint8_t* data = nullptr;
        memcpy(&data, design + MeshRefRecord_DesignData, sizeof(data));
        Put(const_cast<uint8_t*>(data), MeshRefData_Mask, a.mask);
        m_components.push_back(std::make_unique<DrawableComponent>(a.instance));
        a.instance->SetComponent(m_components.back().get(), ComponentSlotOf<DrawableComponent>::Get());
        m_components.back()->Init(a.instance);
    }
    HierarchyComponent hierarchy;
    hierarchy.SetParent(parent->GetHandle());
    child->m_hierarchy = &hierarchy;
    InstanceDrawable* drawable = Instance::GetDrawableComponent(child)->GetFirstDrawable();
    ASSERT_NE(drawable, nullptr);
    EXPECT_EQ(drawable->GetChannelMask(), 0x6u);
    EXPECT_EQ(drawable->GetPassMask(), 0x2u);
    child->m_flags |= Instance::IF_PLAYER;
    EXPECT_EQ(drawable->GetPassMask(), 0x6u) << "the player keeps its own mask";
    child->m_hierarchy = nullptr;
    m_components.clear();
    InstanceArray::Get().Clear();
}

} // namespace
} // namespace qel
