#include "engine/stream/WorldScene.h"

#include "engine/core/job/JobChain.h"
#include "engine/core/job/JobWorkers.h"
#include "engine/fx/FXComponent.h"
#include "engine/instance/DrawableComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceDrawable.h"
#include "engine/instance/TransformComponent.h"
#include "engine/render/CommonRenderDevice.h"
#include "engine/scene/CellGroupComponent.h"
#include "engine/scene/Scene.h"
#include "engine/stream/PrimitiveDraw.h"
#include "engine/stream/StreamLevelLoad.h"
#include "engine/stream/WorldFrame.h"
#include "engine/stream/WorldLights.h"
#include "engine/stream/tests/StreamTestSupport.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace qel {
namespace {

constexpr const char* WorldSceneTestLevel = "dd_lantern_festival_010_benchmark";
constexpr uint32_t WorldSceneTestUnit = 2;

// An entity that keeps every update it is handed and its last mode pair.
class RecordingEntity : public ISceneEntity {
public:
    void SetDrawable(IDrawable* drawable) override { m_drawable = drawable; }
    IDrawable* GetDrawable() const override { return m_drawable; }
    void SetActive(bool) override {}
    void SetCellGroup(CellGroup*) override {}
    void SetModePair(bool alternate, bool main) override {
        m_alternate = alternate;
        m_main = main;
    }
    void Update(const SceneEntityUpdate& update) override { updates.push_back(update); }

    std::vector<SceneEntityUpdate> updates;
    bool m_alternate = false;
    bool m_main = false;

private:
    IDrawable* m_drawable = nullptr;
};

// The world scene with job workers, the instance table, and (when asked) the benchmark unit loaded.
class WorldSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateJobWorkers(3);
        InstanceArray::Get().Setup("InstanceArray");
        InitWorldScene();
    }
    void TearDown() override {
        WaitForWorldJobs();
        m_drawables.clear();
        m_components.clear();
        InstanceDrawable::ResetPendingList();
        m_world.reset();
        ShutdownWorldScene();
        InstanceArray::Get().Clear();
        StopJobWorkers();
    }
    // Loads the benchmark unit (id 2).
    StreamUnit* LoadUnit() {
        m_world = std::make_unique<streamtest::SampleStreamWorld>();
        StreamUnit* unit = StreamLoadLevel(WorldSceneTestLevel);
        EXPECT_TRUE(m_world->Settle());
        EXPECT_EQ(StreamUnit::FindLoaded(WorldSceneTestUnit), unit);
        return unit;
    }
    Instance* MakeInstance(uint32_t unitId, uint64_t uniqueId) {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->m_streamUnitId = uint16_t(unitId);
        instance->SetUniqueID(uniqueId);
        return instance;
    }
    DrawableComponent* AddComponent(Instance* instance) {
        m_components.push_back(std::make_unique<DrawableComponent>(instance));
        instance->SetComponent(m_components.back().get(), ComponentSlotOf<DrawableComponent>::Get());
        return m_components.back().get();
    }
    // A drawable without a model of its own, shown unless a test hides it, left off the pending list.
    InstanceDrawable* MakeDrawable(Instance* instance, ISceneEntity* entity) {
        m_drawables.push_back(std::make_unique<InstanceDrawable>());
        InstanceDrawable* drawable = m_drawables.back().get();
        drawable->Init(instance, 1, nullptr, nullptr);
        drawable->SetSceneEntity(entity);
        drawable->SetFlag(InstanceDrawable::IDF_HIDDEN, false);
        drawable->SetFlag(InstanceDrawable::IDF_FX_ONLY, false);
        return drawable;
    }
    static uint32_t PendingCount() { return InstanceDrawable::GetPendingCount(); }

    std::unique_ptr<streamtest::SampleStreamWorld> m_world;
    std::vector<std::unique_ptr<DrawableComponent>> m_components;
    std::vector<std::unique_ptr<InstanceDrawable>> m_drawables;
};

TEST_F(WorldSceneTest, FlagChangesQueueADrawableOnceAndReachItsEntityWithMatrixChangesSentTwice) {
    LoadUnit();
    Instance* instance = MakeInstance(WorldSceneTestUnit, 100);
    AddComponent(instance);
    TransformComponent transform;
    transform.m_root[3] = Vector3{1.0f, 2.0f, 3.0f, 1.0f};
    instance->m_transform = &transform;
    RecordingEntity entity;
    InstanceDrawable* drawable = MakeDrawable(instance, &entity);
    UpdateQueuedDrawables();
    ASSERT_EQ(entity.updates.size(), 1u);
    EXPECT_EQ(entity.updates[0].visible, 1);
    EXPECT_TRUE(entity.m_main);
    EXPECT_NE(entity.updates[0].flags & SceneEntityUpdate::Transform, 0u)
        << "a new drawable sends its matrix";
    EXPECT_EQ(entity.updates[0].world[3], transform.m_root[3]);
    UpdateQueuedDrawables();
    ASSERT_EQ(entity.updates.size(), 2u);
    EXPECT_NE(entity.updates[1].flags & SceneEntityUpdate::Transform, 0u) << "the matrix is sent once more";
    UpdateQueuedDrawables();
    ASSERT_EQ(entity.updates.size(), 2u);
    EXPECT_EQ(PendingCount(), 0u);

    // Two flag changes and a second mark in one frame: queued once, one update with the new visibility.
    drawable->SetFlag(InstanceDrawable::IDF_HIDDEN, true);
    drawable->SetFlag(InstanceDrawable::IDF_OPTION_C, true);
    drawable->MarkDirty();
    drawable->SetFlag(InstanceDrawable::IDF_HIDDEN, true);
    EXPECT_EQ(PendingCount(), 1u);
    UpdateQueuedDrawables();
    ASSERT_EQ(entity.updates.size(), 3u);
    EXPECT_EQ(entity.updates[2].visible, 0);
    EXPECT_EQ(entity.updates[2].flags & SceneEntityUpdate::Transform, 0u);
    EXPECT_EQ(PendingCount(), 0u);
    UpdateQueuedDrawables();
    EXPECT_EQ(entity.updates.size(), 3u) << "an unchanged drawable is not sent";
}

TEST_F(WorldSceneTest, TheDrawableStepFollowsTheUnitTheComponentAndTheEffects) {
    StreamUnit* unit = LoadUnit();
    struct Case {
        const char* name;
        uint32_t unitId;
        bool unitHidden;
        uint32_t drawableFlag;
        uint8_t componentFlags;
        bool keepVisible;
        uint8_t visible;
        bool alternate;
    };
    const Case cases[] = {
        {"shown", WorldSceneTestUnit, false, 0, 0, false, 1, false},
        {"unit not loaded", 99, false, 0, 0, false, 0, false},
        {"unit hidden", WorldSceneTestUnit, true, 0, 0, false, 0, false},
        {"drawable hidden", WorldSceneTestUnit, false, InstanceDrawable::IDF_HIDDEN, 0, false, 0, false},
        {"waiting for its model", WorldSceneTestUnit, false, InstanceDrawable::IDF_WAITING_MODEL, 0, false, 0,
         false},
        {"component hidden", WorldSceneTestUnit, false, 0, DrawableDrawState::Flag_Hidden, false, 0, false},
        {"effects only, no effects", WorldSceneTestUnit, false, InstanceDrawable::IDF_FX_ONLY, 0, false, 0,
         false},
        {"effects only, kept visible", WorldSceneTestUnit, false, InstanceDrawable::IDF_FX_ONLY, 0, true, 1,
         false},
        {"component for effects, kept visible", WorldSceneTestUnit, false, 0, DrawableDrawState::Flag_FxOnly,
         true, 1, true},
        {"alternate mode", WorldSceneTestUnit, false, 0, DrawableDrawState::Flag_Alternate, false, 1, true},
    };
    uint64_t uniqueId = 200;
    for (const Case& c : cases) {
        unit->SetHidden(c.unitHidden);
        Instance* instance = MakeInstance(c.unitId, ++uniqueId);
        DrawableComponent* component = AddComponent(instance);
        component->GetDrawState().componentFlags = c.componentFlags;
        FXComponent fx;
        fx.m_flags = c.keepVisible ? FXComponent::Flag_KeepVisible : 0;
        instance->SetComponent(&fx, ComponentSlotOf<FXComponent>::Get());
        RecordingEntity entity;
        InstanceDrawable* drawable = MakeDrawable(instance, &entity);
        if (c.drawableFlag != 0) {
            drawable->SetFlag(c.drawableFlag, true);
        }
        UpdateQueuedDrawables();
        ASSERT_EQ(entity.updates.size(), 1u) << c.name;
        EXPECT_EQ(entity.updates[0].flags & SceneEntityUpdate::Visibility, SceneEntityUpdate::Visibility)
            << c.name;
        EXPECT_EQ(entity.updates[0].visible, c.visible) << c.name;
        EXPECT_EQ(entity.m_alternate, c.alternate) << c.name;
        instance->ClearComponentSlot(ComponentSlotOf<FXComponent>::Get());
        drawable->SetSceneEntity(nullptr);
    }
    unit->SetHidden(false);
}

TEST_F(WorldSceneTest, ADrawableWithoutAnEntityGetsOneOnlyWhenItsUnitIsLoadedAndShown) {
    LoadUnit();
    Instance* away = MakeInstance(99, 300);
    AddComponent(away);
    InstanceDrawable* unloaded = MakeDrawable(away, nullptr);
    m_components.back()->AddDrawable(m_drawables.back().release());
    Instance* here = MakeInstance(WorldSceneTestUnit, 301);
    AddComponent(here);
    InstanceDrawable* loaded = MakeDrawable(here, nullptr);
    m_components.back()->AddDrawable(m_drawables.back().release());
    m_drawables.clear();

    UpdateQueuedDrawables();
    EXPECT_EQ(unloaded->GetSceneEntity(), nullptr);
    ASSERT_NE(loaded->GetSceneEntity(), nullptr);
    auto* entity = static_cast<SceneEntity*>(loaded->GetSceneEntity());
    EXPECT_EQ(entity->GetDrawable(), loaded);
    EXPECT_TRUE(entity->IsActive());
    EXPECT_TRUE(entity->IsVisible());
    EXPECT_EQ(GetWorldScene()->GetEntityCount(), 1u);
    m_components.clear();
    EXPECT_EQ(GetWorldScene()->GetEntityCount(), 0u) << "the component destroys the entities it made";
}

TEST_F(WorldSceneTest, TheParallelFormUpdatesEveryQueuedDrawableOnceAndRequeuesMatrixChanges) {
    LoadUnit();
    constexpr uint32_t count = 600;
    std::vector<RecordingEntity> entities(count);
    std::vector<InstanceDrawable*> drawables;
    for (uint32_t i = 0; i < count; ++i) {
        Instance* instance = MakeInstance(WorldSceneTestUnit, 1000 + i);
        AddComponent(instance);
        drawables.push_back(MakeDrawable(instance, &entities[i]));
    }
    Instance* lateOwner = MakeInstance(WorldSceneTestUnit, 5000);
    AddComponent(lateOwner);
    RecordingEntity lateEntity;
    InstanceDrawable* late = MakeDrawable(lateOwner, &lateEntity);
    UpdateQueuedDrawables(); // the drawables' first frames
    UpdateQueuedDrawables();
    for (RecordingEntity& entity : entities) {
        entity.updates.clear();
    }
    ASSERT_EQ(PendingCount(), 0u);
    for (uint32_t i = 0; i < count; ++i) {
        drawables[i]->SetFlag(
            i % 3 == 0 ? InstanceDrawable::IDF_MATRIX_CHANGED : InstanceDrawable::IDF_OPTION_C, true);
    }
    UpdateInstanceDrawables();
    EXPECT_EQ(PendingCount(), count / 3) << "the matrix changes stay queued, in their order";
    // A drawable queued while the jobs run goes behind the ones that stayed queued.
    lateEntity.updates.clear();
    late->MarkDirty();
    EXPECT_EQ(PendingCount(), count / 3 + 1);
    WaitForWorldJobs();
    for (uint32_t i = 0; i < count; ++i) {
        ASSERT_EQ(entities[i].updates.size(), 1u) << i;
        EXPECT_EQ(entities[i].updates[0].visible, 1) << i;
        EXPECT_EQ(drawables[i]->GetFlags() & 0x1F000u,
                  i % 3 == 0 ? InstanceDrawable::IDF_MATRIX_CHANGED_PREV : 0u)
            << i;
    }
    uint32_t index = 0;
    InstanceDrawable* d = InstanceDrawable::GetPendingHead();
    for (; d != late; d = d->GetPendingNext(), index += 3) {
        ASSERT_EQ(d, drawables[index]);
    }
    EXPECT_EQ(index, count);
    EXPECT_EQ(d->GetPendingNext(), nullptr);
    UpdateInstanceDrawables();
    WaitForWorldJobs();
    EXPECT_EQ(entities[0].updates.size(), 2u);
    EXPECT_EQ(entities[1].updates.size(), 1u);
    EXPECT_EQ(lateEntity.updates.size(), 1u);
    EXPECT_EQ(PendingCount(), 0u);

    // Every drawable has left the queue for good: a new change queues it once and reaches its entity.
    drawables[1]->SetFlag(InstanceDrawable::IDF_HIDDEN, true);
    drawables[3]->SetFlag(InstanceDrawable::IDF_HIDDEN, true);
    EXPECT_EQ(PendingCount(), 2u);
    UpdateInstanceDrawables();
    WaitForWorldJobs();
    ASSERT_EQ(entities[1].updates.size(), 2u);
    EXPECT_EQ(entities[1].updates[1].visible, 0);
    EXPECT_EQ(entities[3].updates.size(), 3u);
    EXPECT_EQ(PendingCount(), 0u);
}

// The jobs take the drawables in chunks while the calling thread still hands them over: whatever the count
// (one, around a chunk's edge, many chunks with a shorter last one), each drawable is updated exactly once
// a frame, frame after frame.
TEST_F(WorldSceneTest, TheParallelFormUpdatesEachDrawableOnceWhateverTheCount) {
    LoadUnit();
    constexpr uint32_t largest = 2001;
    std::vector<RecordingEntity> entities(largest);
    std::vector<InstanceDrawable*> drawables;
    for (uint32_t i = 0; i < largest; ++i) {
        Instance* instance = MakeInstance(WorldSceneTestUnit, 1000 + i);
        AddComponent(instance);
        drawables.push_back(MakeDrawable(instance, &entities[i]));
    }
    UpdateQueuedDrawables(); // the drawables' first frames
    UpdateQueuedDrawables();
    for (const uint32_t count : {1u, 31u, 32u, 33u, 65u, 250u, 1000u, largest}) {
        for (uint32_t frame = 0; frame < 3; ++frame) {
            for (RecordingEntity& entity : entities) {
                entity.updates.clear();
            }
            for (uint32_t i = 0; i < count; ++i) {
                drawables[i]->SetFlag(InstanceDrawable::IDF_OPTION_C,
                                      !drawables[i]->HasFlag(InstanceDrawable::IDF_OPTION_C));
            }
            ASSERT_EQ(PendingCount(), count);
            UpdateInstanceDrawables();
            WaitForWorldJobs();
            for (uint32_t i = 0; i < largest; ++i) {
                ASSERT_EQ(entities[i].updates.size(), i < count ? 1u : 0u) << count << " drawables, #" << i;
            }
            ASSERT_EQ(PendingCount(), 0u) << count;
        }
    }
}

// Drawables that still lack their entities when their unit shows get them in the parallel form too: one
// entity each, made by their components (three drawables a component), each updated once, while the jobs
// update the drawables that have entities; the matrix changes of both kinds stay queued in list order.
TEST_F(WorldSceneTest, TheParallelFormGivesEveryShownDrawableWithoutAnEntityExactlyOne) {
    StreamUnit* unit = LoadUnit();
    constexpr uint32_t count = 900;
    std::vector<RecordingEntity> recorded(count);
    std::vector<InstanceDrawable*> drawables(count);
    for (uint32_t first = 0; first < count; first += 3) {
        // Of three groups of three drawables, the first has recording entities (kept by the test), the
        // second and third are component-owned without entities, the third in a unit not loaded. Every
        // other group of the second kind has a component for each drawable, the others one for three.
        const uint32_t kind = first / 3 % 3;
        Instance* instance = MakeInstance(kind == 2 ? 99 : WorldSceneTestUnit, 1000 + first);
        DrawableComponent* component = AddComponent(instance);
        for (uint32_t i = first; i < first + 3; ++i) {
            if (kind == 1 && first / 9 % 2 == 1 && i != first) {
                instance = MakeInstance(WorldSceneTestUnit, 1000 + i);
                component = AddComponent(instance);
            }
            drawables[i] = MakeDrawable(instance, kind == 0 ? &recorded[i] : nullptr);
            if (kind != 0) {
                component->AddDrawable(m_drawables.back().release());
                m_drawables.pop_back();
            }
        }
    }
    unit->SetHidden(true); // nothing gets an entity during the first frames
    UpdateQueuedDrawables();
    UpdateQueuedDrawables();
    ASSERT_EQ(GetWorldScene()->GetEntityCount(), 0u);
    unit->SetHidden(false);
    for (RecordingEntity& entity : recorded) {
        entity.updates.clear();
    }
    for (uint32_t i = 0; i < count; ++i) {
        drawables[i]->SetFlag(
            i % 4 == 0 ? InstanceDrawable::IDF_MATRIX_CHANGED : InstanceDrawable::IDF_OPTION_C, true);
    }

    UpdateInstanceDrawables();
    WaitForWorldJobs();
    EXPECT_EQ(GetWorldScene()->GetEntityCount(), count / 3) << "one entity for each shown drawable without";
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t kind = i / 3 % 3;
        if (kind == 0) {
            ASSERT_EQ(drawables[i]->GetSceneEntity(), &recorded[i]) << i;
            ASSERT_EQ(recorded[i].updates.size(), 1u) << i;
            EXPECT_EQ(recorded[i].updates[0].visible, 1) << i;
        } else if (kind == 1) {
            auto* entity = static_cast<SceneEntity*>(drawables[i]->GetSceneEntity());
            ASSERT_NE(entity, nullptr) << i;
            EXPECT_EQ(entity->GetDrawable(), drawables[i]) << i;
            EXPECT_TRUE(entity->IsActive()) << i;
            EXPECT_EQ(entity->GetUpdateCount(), 1u) << i;
            EXPECT_TRUE(entity->IsVisible()) << i;
        } else {
            EXPECT_EQ(drawables[i]->GetSceneEntity(), nullptr) << i;
        }
        EXPECT_EQ(drawables[i]->GetFlags() & 0x1F000u,
                  i % 4 == 0 ? InstanceDrawable::IDF_MATRIX_CHANGED_PREV : 0u)
            << i;
    }
    ASSERT_EQ(PendingCount(), count / 4);
    uint32_t index = 0;
    for (InstanceDrawable* d = InstanceDrawable::GetPendingHead(); d != nullptr; d = d->GetPendingNext()) {
        ASSERT_LT(index, count);
        ASSERT_EQ(d, drawables[index]) << index;
        index += 4;
    }
    EXPECT_EQ(index, count);
    m_components.clear();
    EXPECT_EQ(GetWorldScene()->GetEntityCount(), 0u);
}

// Each scene operation first waits for the world job chain and lets the scene finish its pending work.
// The world's light step ends with the queued drawables: the queued walk in the lighter update, the
// parallel form in the full one; a frame whose lights are skipped leaves them queued.
TEST_F(WorldSceneTest, TheLightStepUpdatesTheQueuedDrawablesOnce) {
    LoadUnit();
    Instance* instance = MakeInstance(WorldSceneTestUnit, 200);
    AddComponent(instance);
    RecordingEntity entity;
    InstanceDrawable* drawable = MakeDrawable(instance, &entity);
    UpdateQueuedDrawables(); // the drawable's first frames
    UpdateQueuedDrawables();
    entity.updates.clear();
    struct Case {
        const char* what;
        bool full;
        bool skipLights;
        size_t updates;
    };
    const Case cases[] = {
        {"lighter update", false, false, 1},
        {"full update", true, false, 1},
        {"lights skipped", true, true, 0},
    };
    for (const Case& c : cases) {
        entity.updates.clear();
        drawable->SetFlag(InstanceDrawable::IDF_OPTION_C, !drawable->HasFlag(InstanceDrawable::IDF_OPTION_C));
        ASSERT_EQ(PendingCount(), 1u) << c.what;
        UpdateWorldLights(c.full, 0.0f, WorldSceneTestUnit, c.skipLights);
        WaitForWorldJobs();
        EXPECT_EQ(entity.updates.size(), c.updates) << c.what;
        EXPECT_EQ(PendingCount(), 1u - c.updates) << c.what;
        UpdateQueuedDrawables();
    }
}

TEST_F(WorldSceneTest, SceneOperationsWaitForTheWorldJobChainFirst) {
    StreamUnit* unit = LoadUnit();
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"SetViewMode", [] { SetViewMode(1); }},
        {"BeginSceneFrame", [] { BeginSceneFrame(WorldSceneTestUnit, 0, 0); }},
        {"ReleaseUnitCellGroup", [unit] { ReleaseUnitCellGroup(unit); }},
        {"CreateUnitCellGroup", [unit] { CreateUnitCellGroup(unit); }},
        {"UpdateInstanceDrawables", [] { UpdateInstanceDrawables(); }},
        {"UpdateQueuedDrawables", [] { UpdateQueuedDrawables(); }},
        {"RenderEmptyFrames", [] { RenderEmptyFrames(); }},
        {"UpdateLightsForView", [] { UpdateLightsForView(Vector3{}); }},
    };
    for (const auto& [name, operation] : operations) {
        std::atomic<int32_t> done{0};
        auto job = [](void* data, uint64_t) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            static_cast<std::atomic<int32_t>*>(data)->store(1);
        };
        ASSERT_TRUE(JobChain::AddFunctionJob(&done, job, 0, nullptr, GetWorldJobChain())) << name;
        const uint32_t flushes = GetWorldScene()->GetPendingWorkFlushCount();
        operation();
        EXPECT_EQ(done.load(), 1) << name << " ran before the world's jobs had finished";
        EXPECT_GT(GetWorldScene()->GetPendingWorkFlushCount(), flushes) << name;
    }
}

TEST_F(WorldSceneTest, UnitCellGroupsCarryTheirUnitAndAreMadeOnce) {
    Scene* scene = GetWorldScene();
    const uint32_t before = scene->GetCellGroupCount();
    ClearNewCellGroupFlag();
    StreamUnit* unit = LoadUnit(); // finishing the load makes the group
    CellGroup* group = unit->GetCellGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(IsNewCellGroupFlagRaised());
    EXPECT_STREQ(group->GetName(), WorldSceneTestLevel);
    EXPECT_EQ(group->GetOwnerKind(), CellGroup::OwnerKind_Unit);
    EXPECT_EQ(group->GetOwnerId(), WorldSceneTestUnit);
    EXPECT_TRUE(group->IsSetUp());
    EXPECT_EQ(group->GetData().ready, 1) << "marked by the scene refresh that ends the unit's load";
    EXPECT_TRUE(group->IsComplete());
    EXPECT_EQ(group->GetCellCount(), 1u) << "the level's one cell";
    auto* userData = static_cast<CellGroupUserData*>(group->GetUserData());
    ASSERT_NE(userData, nullptr);
    EXPECT_EQ(userData->unit, unit);
    EXPECT_EQ(userData->instance, nullptr);
    EXPECT_EQ(userData->isInstanceGroup, 0);
    EXPECT_EQ(userData->GetRefCount(), 1u) << "the group holds the one reference";
    EXPECT_EQ(scene->GetCellGroupCount(), before + 1);
    CreateUnitCellGroup(unit);
    EXPECT_EQ(unit->GetCellGroup(), group);
    EXPECT_EQ(scene->GetCellGroupCount(), before + 1) << "a second call makes nothing";

    // An instance of the unit belongs to it.
    Instance* instance = MakeInstance(WorldSceneTestUnit, 400);
    EXPECT_EQ(GetInstanceCellGroup(instance), group);

    // The dump's scene side forgets the camera unit and destroys the group.
    BeginSceneFrame(WorldSceneTestUnit, 0, 0);
    EXPECT_EQ(scene->GetCameraUnitId(), WorldSceneTestUnit);
    ReleaseUnitCellGroup(unit);
    EXPECT_EQ(unit->GetCellGroup(), nullptr);
    EXPECT_EQ(scene->GetCellGroupCount(), before);
    EXPECT_EQ(scene->GetCameraUnitId(), 0u);
    EXPECT_EQ(GetInstanceCellGroup(instance), nullptr);
}

TEST_F(WorldSceneTest, DumpingAUnitDestroysItsCellGroupAndForgetsTheCameraUnit) {
    Scene* scene = GetWorldScene();
    const uint32_t before = scene->GetCellGroupCount();
    StreamUnit* unit = LoadUnit();
    ASSERT_NE(unit->GetCellGroup(), nullptr);
    BeginSceneFrame(WorldSceneTestUnit, 0, 0);
    StreamUnit::Dump(unit, false);
    EXPECT_EQ(unit->GetCellGroup(), nullptr);
    EXPECT_EQ(scene->GetCellGroupCount(), before);
    EXPECT_EQ(scene->GetCameraUnitId(), 0u);
}

TEST_F(WorldSceneTest, InstanceCellGroupsFindTheirParentAndLinkTheirPortals) {
    StreamUnit* unit = LoadUnit();
    CellGroup* unitGroup = unit->GetCellGroup();
    ASSERT_NE(unitGroup, nullptr);
    struct Case {
        const char* name;
        int parent; // 0 none, 1 the unit's group (level instance), 2 the linked instance's group
    };
    for (const Case& c :
         {Case{"no ancestors", 0}, Case{"below the level instance", 1}, Case{"below a group", 2}}) {
        Instance* child = MakeInstance(WorldSceneTestUnit, 500 + 10 * c.parent);
        CellGroupComponent parentComponent;
        Instance* parent = nullptr;
        if (c.parent != 0) {
            // The child links to a plain instance, which links to the parent.
            Instance* between = MakeInstance(WorldSceneTestUnit, 501 + 10 * c.parent);
            parent = MakeInstance(WorldSceneTestUnit, 502 + 10 * c.parent);
            child->m_linkUniqueId = between->GetUniqueID();
            between->m_linkUniqueId = parent->GetUniqueID();
            if (c.parent == 1) {
                parent->SetStateFlags(Instance::ISF_RESIDENT);
            } else {
                ASSERT_NE(CreateInstanceCellGroup(&parentComponent, parent), nullptr);
                parent->SetComponent(&parentComponent, ComponentSlotOf<CellGroupComponent>::Get());
            }
        }
        CellGroupComponent component;
        CellGroup* group = CreateInstanceCellGroup(&component, child);
        ASSERT_NE(group, nullptr) << c.name;
        EXPECT_EQ(component.cellGroup, group);
        const CellGroup* expected = c.parent == 0   ? nullptr
                                    : c.parent == 1 ? unitGroup
                                                    : parentComponent.cellGroup;
        EXPECT_EQ(group->GetParent(), expected) << c.name;
        EXPECT_EQ(group->GetParentInstance(), c.parent == 0 ? nullptr : parent) << c.name;
        EXPECT_EQ(group->GetOwnerKind(), CellGroup::OwnerKind_Instance);
        EXPECT_EQ(group->GetOwnerId(), WorldSceneTestUnit);
        EXPECT_EQ(group->GetId(), child->GetUniqueID());
        EXPECT_EQ(group->GetData().ready, 1);
        EXPECT_TRUE(group->IsComplete());
        auto* userData = static_cast<CellGroupUserData*>(group->GetUserData());
        ASSERT_NE(userData, nullptr);
        EXPECT_EQ(userData->instance, child);
        EXPECT_EQ(userData->unit, nullptr);
        EXPECT_EQ(userData->isInstanceGroup, 1);
        // The child's own group is found first, then the linked one's.
        child->SetComponent(&component, ComponentSlotOf<CellGroupComponent>::Get());
        EXPECT_EQ(GetInstanceCellGroup(child), group) << c.name;
        child->ClearComponentSlot(ComponentSlotOf<CellGroupComponent>::Get());
        EXPECT_EQ(GetInstanceCellGroup(child), c.parent == 2 ? parentComponent.cellGroup : unitGroup)
            << c.name;
        ReleaseInstanceCellGroup(&component);
        ReleaseInstanceCellGroup(&parentComponent);
        if (parent != nullptr) {
            parent->ClearComponentSlot(ComponentSlotOf<CellGroupComponent>::Get());
        }
    }
}

TEST_F(WorldSceneTest, PortalsThatLinkOutJoinTheFirstUnitPortalThatTakesALink) {
    Scene* scene = GetWorldScene();
    StreamUnit* unit = LoadUnit();
    // The unit's group is replaced by one with portals: a plain one, one without data, one that takes links.
    const ScenePortalDesc unitPortals[] = {{1, 0, 0}, {0x10000001, 0, 1}, {2, 0, 1}, {3, 0, 1}};
    CellGroup* unitGroup = scene->CreateCellGroup(nullptr, 0, unitPortals, 4, "unit", 2, Matrix::Identity());
    unit->SetCellGroup(unitGroup);
    CellGroupComponent component;
    component.portals.PushBack(ScenePortalDesc{7, 1, 0});          // links out
    component.portals.PushBack(ScenePortalDesc{8, 0, 0});          // stays closed
    component.portals.PushBack(ScenePortalDesc{0x10000002, 1, 0}); // no portal data
    Instance* instance = MakeInstance(WorldSceneTestUnit, 600);
    CellGroup* group = CreateInstanceCellGroup(&component, instance);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->GetPortalCount(), 3u);
    EXPECT_EQ(group->GetPortal(0)->link, unitGroup->GetPortal(2));
    EXPECT_EQ(unitGroup->GetPortal(2)->link, group->GetPortal(0)) << "linked both ways";
    EXPECT_EQ(group->GetPortal(1)->link, nullptr);
    EXPECT_EQ(group->GetPortal(2)->link, nullptr);
    ReleaseInstanceCellGroup(&component);
    EXPECT_EQ(unitGroup->GetPortal(2)->link, nullptr) << "a destroyed group's links are undone";
    ReleaseUnitCellGroup(unit);
}

TEST_F(WorldSceneTest, ObjectsFlaggedForTheDefaultGroupBelongToIt) {
    static const uint32_t flags = 0x200000;
    Instance::InstallEventTargetHooks([](const ObjectZone*) -> const uint32_t* { return &flags; });
    Instance* instance = MakeInstance(WorldSceneTestUnit, 700);
    EXPECT_EQ(GetInstanceCellGroup(instance), GetWorldScene()->GetDefaultCellGroup());
    Instance::InstallEventTargetHooks(nullptr);
    EXPECT_EQ(GetInstanceCellGroup(instance), nullptr) << "no loaded unit, no component";
}

TEST_F(WorldSceneTest, ViewModesSetTheSceneMasksFromTheirTable) {
    Scene* scene = GetWorldScene();
    const uint32_t entityMasks[4] = {0x1000000, 0x2000000, 0x80000000, 0};
    const uint32_t lightMasks[4] = {1, 2, 0x80000000, 0};
    for (uint32_t mode = 0; mode < 4; ++mode) {
        SetViewMode(mode);
        EXPECT_EQ(GetViewMode(), mode);
        for (uint32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(scene->GetEntityMask(i), entityMasks[mode]) << mode;
            EXPECT_EQ(scene->GetLightMask(i), lightMasks[mode]) << mode;
        }
    }
    SetViewMode(4);
    EXPECT_EQ(GetViewMode(), 3u) << "an unknown mode is ignored";
}

TEST_F(WorldSceneTest, TheSceneFrameTellsTheCameraUnitItsRankAndTheLodFactor) {
    Scene* scene = GetWorldScene();
    LoadUnit(); // record 0
    BeginSceneFrame(WorldSceneTestUnit, 3, 0);
    EXPECT_EQ(GetCameraUnit(), WorldSceneTestUnit);
    EXPECT_EQ(scene->GetCameraUnitRank(), 32u);
    EXPECT_EQ(scene->GetFrameBeginCount(), 0u) << "no device camera: no frame";
    BeginSceneFrame(55, 3, 0);
    EXPECT_EQ(scene->GetCameraUnitId(), 55u);
    EXPECT_EQ(scene->GetCameraUnitRank(), 0u) << "no loaded unit of that id";
    BeginSceneFrame(WorldSceneTestUnit, 3, 1);
    EXPECT_EQ(GetCameraUnit(), WorldSceneTestUnit);
    EXPECT_EQ(scene->GetCameraUnitId(), 55u) << "with a flag the scene is not told";

    CommonRenderDevice device;
    RenderCamera camera;
    camera.fov = 1.5707964f; // tan(fov / 2) = 1
    camera.aspect = 2.0f;
    camera.matrix[3] = Vector3{4.0f, 5.0f, 6.0f, 1.0f};
    device.SetCurrentCamera(camera);
    BeginSceneFrame(WorldSceneTestUnit, 3, 0);
    EXPECT_NEAR(device.GetLODSettings().projectionFactor, 0.25f * 3.1415927f / 2.0f, 1e-5f);
    EXPECT_EQ(GetLODContext()->cameraPosition, camera.matrix[3]);
    EXPECT_EQ(scene->GetFrameBeginCount(), 1u);
    EXPECT_EQ(scene->GetFrameView(), 3u);
}

TEST_F(WorldSceneTest, EmptyFramesPrepareAndSubmitFourFramesWithTheEffectsStepAndResetTheView) {
    Scene* scene = GetWorldScene();
    static std::vector<uint32_t> s_effectFrames;
    s_effectFrames.clear();
    SetScreenEffectsStep([] { s_effectFrames.push_back(GetWorldScene()->GetFramePrepareCount()); });
    SetViewMode(2);
    const float offset[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    SetLoadingViewOffset(offset);
    const float quad[4 * 8] = {};
    DrawQuads(PrimitiveFlag_Deferred, nullptr, quad, 1, 0.0f);
    ASSERT_EQ(GetQueuedPrimitiveCount(), 1u);
    RenderEmptyFrames();
    EXPECT_EQ(GetQueuedPrimitiveCount(), 0u) << "primitives queued before a loading frame are drawn with it";
    SetScreenEffectsStep(nullptr);
    EXPECT_EQ(scene->GetFramePrepareCount(), 4u);
    EXPECT_EQ(scene->GetSubmitCount(), 4u);
    EXPECT_EQ(s_effectFrames, (std::vector<uint32_t>{1, 2, 3, 4})) << "one effects step inside each frame";
    EXPECT_EQ(GetViewMode(), 0u);
    EXPECT_EQ(GetLoadingView().offset[0], 0.0f) << "the offset is cleared before each frame";
}

// A unit's relocation moves its cell group through the scene's relocation entries: by the whole offset
// while the group is not ready, and by what it lacks of the offset (raising the world's moved flag) once
// it is placed around the level instance.
TEST_F(WorldSceneTest, RelocatingAUnitMovesItsCellGroup) {
    StreamUnit* unit = LoadUnit();
    ASSERT_NE(unit, nullptr);
    CellGroup* group = unit->GetCellGroup();
    ASSERT_NE(group, nullptr);
    Instance* level = unit->GetLevelInstance();
    ASSERT_NE(level, nullptr);
    const RelocationServices saved = GetRelocationServices();
    RelocationServices services;
    services.getUnitCellGroup = &GetUnitCellGroupInfo;
    services.waitForScene = &WaitForWorldJobs;
    services.moveUnitCellGroup = &MoveUnitCellGroup;
    services.setCellGroupMovedFlag = &RaiseCellGroupMovedFlag;
    SetRelocationServices(services);
    ClearCellGroupMovedFlag();

    group->GetData().ready = 0;
    const Vector3 start = group->GetTransform()[3];
    StreamUnit::Relocate(unit, Vector3{8.0f, 0.0f, -2.0f, 0.0f});
    EXPECT_FLOAT_EQ(group->GetTransform()[3].x, start.x + 8.0f);
    EXPECT_FLOAT_EQ(group->GetTransform()[3].z, start.z - 2.0f);
    EXPECT_FALSE(IsCellGroupMovedFlagRaised());

    // Placed: the group already lies 8 along x from the level instance, so an offset of 8 along x is
    // nothing more to do. The level instance then moves with its unit; a group 5 short of the next offset
    // moves by those 5 and raises the flag.
    group->GetData().ready = 1;
    level->m_position = Vector3{start.x, start.y, start.z - 2.0f, 1.0f};
    StreamUnit::Relocate(unit, Vector3{8.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(group->GetTransform()[3].x, start.x + 8.0f);
    EXPECT_FALSE(IsCellGroupMovedFlagRaised());
    const float groupX = group->GetTransform()[3].x;
    level->m_position = Vector3{groupX - 15.0f, start.y, start.z - 2.0f, 1.0f};
    StreamUnit::Relocate(unit, Vector3{20.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_FLOAT_EQ(group->GetTransform()[3].x, groupX + 5.0f);
    EXPECT_TRUE(IsCellGroupMovedFlagRaised());

    UnitCellGroupInfo info;
    EXPECT_TRUE(GetUnitCellGroupInfo(unit, &info));
    EXPECT_TRUE(info.ready);
    EXPECT_FALSE(GetUnitCellGroupInfo(nullptr, &info));
    ClearCellGroupMovedFlag();
    SetRelocationServices(saved);
}

} // namespace
} // namespace qel
