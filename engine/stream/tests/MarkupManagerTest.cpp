#include "engine/stream/MarkupManager.h"

#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"
#include "engine/stream/tests/MarkupTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using markuptest::MarkupFixture;
using markuptest::Polyline;
using markuptest::ScopedMarkupHooks;
using markuptest::TestMarkupManager;
using markuptest::V;
using qel::Vector3;

class MarkupManagerTest : public MarkupFixture {
protected:
    // An instance with one bone placed at the position (current and previous pose).
    static Instance* MakeOwner(const Vector3& position, uint64_t uniqueID) {
        auto [instance, transform] = AllocOwner(1);
        transform->Bones()[0][3] = Vector3{position.x, position.y, position.z, 1.0f};
        transform->PreviousBones()[0][3] = Vector3{position.x, position.y, position.z, 1.0f};
        instance->SetUniqueID(uniqueID);
        return instance;
    }

    std::vector<Markup*> QueryBox(const Vector3& min, const Vector3& max, int32_t capacity = 64) {
        std::vector<Markup*> out(size_t(capacity), nullptr);
        out.resize(size_t(manager.QueryMarkupsInBox(min, max, out.data(), capacity)));
        return out;
    }

    Markup* RayHit(const Vector3& start, const Vector3& end) {
        qel::BBoxTreeRayQuery query;
        query.start = start;
        query.end = end;
        if (!manager.GetSpatialIndex().RayCast(query)) {
            return nullptr;
        }
        return manager.GetMarkupByIndex(int32_t(static_cast<MarkupProxy*>(query.hitUser)->GetPoolIndex()));
    }
};

TEST_F(MarkupManagerTest, BoxMarkupsAreFoundEnabledDisabledAndFreed) {
    EXPECT_EQ(GetMarkupManager(), &manager);
    Markup* a = manager.CreateBoxMarkup(V(0, 0, 0), V(1, 1, 1), false);
    Markup* b = manager.CreateBoxMarkup(V(10, 0, 0), V(2, 2, 2), true);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(manager.GetStaticCount(), 1);
    EXPECT_EQ(manager.GetDynamicCount(), 1);
    EXPECT_EQ(a->m_changeTime, markuptest::g_clockMs);
    a->m_uniqueID = 0x1111;
    b->m_uniqueID = 0x2222;
    EXPECT_EQ(manager.FindMarkup(0x2222), b);

    // By box (pending, then in the tree) and by ray.
    EXPECT_EQ(QueryBox(V(-0.5f, -0.5f, -0.5f), V(0.5f, 0.5f, 0.5f)), std::vector<Markup*>{a});
    manager.UpdateIndex();
    EXPECT_FALSE(manager.GetSpatialIndex().IsDirty());
    EXPECT_EQ(QueryBox(V(9, -1, -1), V(20, 1, 1)), std::vector<Markup*>{b});
    EXPECT_EQ(QueryBox(V(1.5f, -5, -5), V(7.5f, 5, 5)).size(), 0u);
    EXPECT_EQ(RayHit(V(-5, 0, 0), V(20, 0, 0)), a);
    EXPECT_EQ(RayHit(V(20, 0, 0), V(-5, 0, 0)), b);

    // Disabling and enabling toggle only the disabled bit, once.
    b->Disable();
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_NE(b->m_flags & Markup::Flag_Disabled, 0u);
    b->Disable();
    b->Enable();
    EXPECT_TRUE(b->IsEnabled());
    EXPECT_EQ(b->m_flags, 0u);

    // Freed: out of the index, the lists and the look-ups; the record is the next one handed out.
    manager.FreeMarkup(b);
    manager.FreeMarkup(b); // a second free changes nothing
    EXPECT_EQ(manager.GetDynamicCount(), 0);
    EXPECT_EQ(manager.FindMarkup(0x2222), nullptr);
    EXPECT_EQ(QueryBox(V(9, -1, -1), V(20, 1, 1)).size(), 0u);
    EXPECT_EQ(RayHit(V(20, 0, 0), V(-5, 0, 0)), a);
    EXPECT_EQ(b->m_firstProxy, nullptr);
    EXPECT_EQ(manager.AllocMarkup(false), b);
}

TEST_F(MarkupManagerTest, LookUps) {
    Polyline data({V(0, 0, 0), V(1, 0, 0)});
    data.data.id = 7;
    Instance* owner = MakeOwner(V(0, 0, 0), 0xABC);
    Markup* dynamicOne = data.Make(manager, true);
    dynamicOne->m_uniqueID = 42;
    dynamicOne->m_owner = owner;
    Markup* staticOne = data.Make(manager, false);
    staticOne->m_uniqueID = 42;

    struct Case {
        const char* name;
        Markup* found;
        Markup* expected;
    };
    const Case cases[] = {
        {"unique ID 0, while free records hold 0", manager.FindMarkup(0), nullptr},
        {"unknown unique ID", manager.FindMarkup(43), nullptr},
        {"static list first", manager.FindMarkup(42), staticOne},
        {"id with any owner", manager.FindMarkupById(7, 0), staticOne},
        {"id with its owner", manager.FindMarkupById(7, 0xABC), dynamicOne},
        {"id with another owner", manager.FindMarkupById(7, 0xABD), nullptr},
        {"unknown id", manager.FindMarkupById(8, 0), nullptr},
        {"id on the global manager", MarkupManager::FindWorldMarkupById(7, 0xABC), dynamicOne},
        {"by owner", manager.FindMarkupByOwner(owner), dynamicOne},
        {"index -1", manager.GetMarkupByIndex(-1), nullptr},
        {"index past the pool", manager.GetMarkupByIndex(MarkupManager::PoolSize), nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.found, c.expected) << c.name;
    }
    EXPECT_EQ(MarkupManager::GetMarkupData(staticOne), &data.data);
}

TEST_F(MarkupManagerTest, FullPoolAnswersNullAndEveryCreatorCopes) {
    std::vector<Markup*> taken;
    for (int32_t i = 0; i < MarkupManager::PoolSize; ++i) {
        taken.push_back(manager.AllocMarkup(i % 2 == 0));
        ASSERT_NE(taken.back(), nullptr);
    }
    const MarkupSpatialIndex& index = manager.GetSpatialIndex();
    EXPECT_EQ(manager.AllocMarkup(false), nullptr);
    EXPECT_EQ(manager.CreateBoxMarkup(V(0, 0, 0), V(1, 1, 1), false), nullptr);
    EXPECT_EQ(index.GetNewCount(), 0) << "no proxy may be left behind";
    EXPECT_EQ(manager.GetStaticCount() + manager.GetDynamicCount(), MarkupManager::PoolSize);
    ASSERT_EQ(messages.size(), 1u) << "the exhaustion is reported once";
    EXPECT_NE(messages[0].find("all 4000 markup records are in use"), std::string::npos);
    manager.FreeMarkup(taken[10]);
    EXPECT_EQ(manager.CreateBoxMarkup(V(0, 0, 0), V(1, 1, 1), false), taken[10]);
}

TEST_F(MarkupManagerTest, FullIndexRefusesBoxMarkupsAndKeepsNoRecord) {
    // 1000 polylines of 15 segments fill the 15000 proxies.
    Polyline data({V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), V(3, 0, 0), V(4, 0, 0), V(5, 0, 0), V(6, 0, 0),
                   V(7, 0, 0), V(8, 0, 0), V(9, 0, 0), V(10, 0, 0), V(11, 0, 0), V(12, 0, 0), V(13, 0, 0),
                   V(14, 0, 0), V(15, 0, 0)});
    for (int32_t i = 0; i < 1000; ++i) {
        ASSERT_NE(data.Make(manager)->m_firstProxy, nullptr);
    }
    Markup* partial = data.Make(manager);
    EXPECT_EQ(partial->m_firstProxy, nullptr);
    const int32_t staticCount = manager.GetStaticCount();
    Markup* nextFree = manager.AllocMarkup(false);
    manager.FreeMarkup(nextFree);
    EXPECT_EQ(manager.CreateBoxMarkup(V(0, 0, 0), V(1, 1, 1), false), nullptr);
    EXPECT_EQ(manager.GetStaticCount(), staticCount);
    EXPECT_EQ(manager.AllocMarkup(false), nextFree) << "the refused record went back to the free list";
}

TEST_F(MarkupManagerTest, PolylineRegistrationPadsEachSegmentBox) {
    manager.extents = V(2.0f, 3.0f, 1.0f); // below, above, sideways
    Polyline data({V(0, 0, 0), V(10, 0, 0), V(10, 10, 0)});
    Markup* markup = data.Make(manager);
    const int32_t index = manager.GetMarkupIndex(markup);
    const MarkupProxy* first = markup->m_firstProxy;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_EQ(first->key, uint64_t(index));
    EXPECT_EQ(first->next->key, (1ull << 16) | uint64_t(index));
    const float h = 1.414214f * 1.0f;
    const float up = 1.414214f * 3.0f;
    const float down = 1.414214f * 2.0f;
    EXPECT_EQ(first->min, V(-h, -h, -down));
    EXPECT_EQ(first->max, V(10 + h, h, up));
    EXPECT_EQ(first->next->min, V(10 - h, -h, -down));

    // Without padding only the first box is raised to a height of 1.
    manager.extents = V(0, 0, 0);
    Markup* flat = data.Make(manager);
    EXPECT_FLOAT_EQ(flat->m_firstProxy->min.z, -1.0f);
    EXPECT_FLOAT_EQ(flat->m_firstProxy->next->min.z, 0.0f);
    EXPECT_FLOAT_EQ(flat->m_firstProxy->next->max.z, 0.0f);
}

TEST_F(MarkupManagerTest, CollectAndQueryMarkupsInBox) {
    Polyline ledge({V(0, 0, 0), V(10, 0, 0), V(20, 0, 0)});
    Polyline pole({V(5, 2, 0), V(5, 2, 5)}, MarkupType_Pole);
    Markup* ledgeMarkup = ledge.Make(manager);
    Markup* poleMarkup = pole.Make(manager);
    Markup* disabled = ledge.Make(manager);
    disabled->Disable();
    const Vector3 min = V(-1, -5, -5);
    const Vector3 max = V(25, 5, 5);

    // The query lists a markup once per overlapping segment.
    std::map<Markup*, int> perMarkup;
    for (Markup* m : QueryBox(min, max)) {
        ++perMarkup[m];
    }
    EXPECT_EQ(perMarkup[ledgeMarkup], 2);
    EXPECT_EQ(perMarkup[disabled], 2);
    EXPECT_EQ(perMarkup[poleMarkup], 1);
    EXPECT_EQ(QueryBox(min, max, 3).size(), 3u);

    struct Case {
        const char* name;
        uint32_t exclude;
        uint32_t include;
        std::vector<Markup*> expected;
    };
    const Case cases[] = {
        {"every usable markup once, no disabled one", 0, 0xFFFFFFFF, {}},
        {"excluded type", markuptest::TypeFlag(MarkupType_Pole), 0xFFFFFFFF, {ledgeMarkup}},
        {"included type only", 0, markuptest::TypeFlag(MarkupType_Pole), {poleMarkup}},
    };
    for (const Case& c : cases) {
        qel::Array<Markup*> out;
        const uint32_t count = manager.CollectMarkupsInBox(out, c.exclude, c.include, min, max);
        std::vector<Markup*> got(out.begin(), out.end());
        EXPECT_EQ(count, out.GetCount()) << c.name;
        if (c.expected.empty()) {
            std::sort(got.begin(), got.end());
            std::vector<Markup*> all{ledgeMarkup, poleMarkup};
            std::sort(all.begin(), all.end());
            EXPECT_EQ(got, all) << c.name;
        } else {
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
    // Markup of special (kind 1) data is never collected.
    ledge.data.kind = 1;
    qel::Array<Markup*> out;
    manager.CollectMarkupsInBox(out, 0, 0xFFFFFFFF, min, max);
    EXPECT_EQ(std::vector<Markup*>(out.begin(), out.end()), std::vector<Markup*>{poleMarkup});
}

TEST_F(MarkupManagerTest, MarkupMovingWithItsOwnerRefreshesItsProxies) {
    MarkupGameHooks withFactor;
    withFactor.getVelocityFactor = [](bool) { return 1.0f / 64.0f; };
    ScopedMarkupHooks motion(withFactor);
    Instance* owner = MakeOwner(V(100, 0, 0), 0x77);
    Polyline data({V(0, 0, 0), V(10, 0, 0)});
    Markup* markup = data.Make(manager, true, false);
    markup->m_owner = owner;
    manager.RegisterMarkup(markup);
    manager.UpdateIndex();
    EXPECT_EQ(QueryBox(V(99, -1, -1), V(111, 1, 1)), std::vector<Markup*>{markup});

    // The owner moves 50 along y in one frame: the velocity is that displacement times the frame's factor,
    // and the box reaches 30 times the velocity ahead.
    owner->m_transform->Bones()[0][3] = Vector3{100, 50, 0, 1};
    manager.RefreshMovingMarkups();
    EXPECT_EQ(manager.movedCount, 1);
    EXPECT_EQ(markup->m_velocity, V(0, 50.0f / 64.0f, 0));
    const MarkupProxy* proxy = markup->m_firstProxy;
    EXPECT_NE(proxy->flags & MarkupProxy::Flag_Pending, 0u);
    EXPECT_EQ(proxy->min, V(100, 50, -1));
    EXPECT_EQ(proxy->max, V(110, 50 + 30 * 50.0f / 64.0f, 0));
    manager.UpdateIndex();
    EXPECT_EQ(proxy->flags & MarkupProxy::Flag_Pending, 0u);
    EXPECT_EQ(QueryBox(V(99, 49, -1), V(111, 51, 1)), std::vector<Markup*>{markup});
    EXPECT_EQ(QueryBox(V(99, -1, -1), V(111, 1, 1)).size(), 0u);

    // An owner being removed is left alone.
    owner->m_flags |= 0x400000;
    manager.RefreshMovingMarkups();
    EXPECT_EQ(manager.movedCount, 1);
}

TEST_F(MarkupManagerTest, ShiftWorldMovesWorldSpaceMarkup) {
    Polyline data({V(0, 0, 0), V(10, 0, 0)});
    Markup* markup = data.Make(manager);
    manager.UpdateIndex();
    manager.ShiftWorld(V(1e-6f, -1e-6f, 0)); // below 2^-16: nothing
    EXPECT_EQ(data.block[1], V(0, 0, 0));
    markuptest::g_clockMs += 5;
    manager.ShiftWorld(V(1000, 0, 0));
    EXPECT_EQ(data.block[1], V(1000, 0, 0));
    EXPECT_EQ(data.block[2], V(1010, 0, 0));
    EXPECT_EQ(markup->m_changeTime, markuptest::g_clockMs);
    EXPECT_EQ(QueryBox(V(1001, -1, -2), V(1009, 1, 1)), std::vector<Markup*>{markup});
    EXPECT_EQ(QueryBox(V(1, -1, -2), V(9, 1, 1)).size(), 0u);
}

TEST_F(MarkupManagerTest, RayTestOfMarkupBoxesAnswersTheOwnerOfTheFirstHit) {
    Instance* owner = MakeOwner(V(0, 0, 0), 0x99);
    MarkupData box;
    box.centre = V(50, 0, 0);
    box.minOffset = V(-5, -5, -5);
    box.maxOffset = V(5, 5, 5);
    Markup* water = manager.AllocMarkup(true);
    water->m_data = &box;
    water->m_owner = owner;
    water->m_flags = Markup::Flag_Water;
    Vector3 hit;
    EXPECT_EQ(manager.RayTestMarkupBoxes(V(0, 0, 0), V(100, 0, 0), hit, Markup::Flag_Water), owner);
    EXPECT_NEAR(hit.x, 45.0f, 1e-4f);
    EXPECT_EQ(manager.RayTestMarkupBoxes(V(0, 0, 0), V(100, 0, 0), hit, Markup::Flag_Rope), nullptr);
    EXPECT_EQ(manager.RayTestMarkupBoxes(V(0, 20, 0), V(100, 20, 0), hit, Markup::Flag_Water), nullptr);
    // The owner's rotation turns the box: 45 degrees about z reach 5 sqrt(2) from the centre.
    qel::Matrix turned;
    turned[0] = Vector3{0.70710678f, 0.70710678f, 0, 0};
    turned[1] = Vector3{-0.70710678f, 0.70710678f, 0, 0};
    owner->m_transform->Bones()[0] = turned;
    EXPECT_EQ(manager.RayTestMarkupBoxes(V(0, 0, 0), V(100, 0, 0), hit, Markup::Flag_Water), owner);
    EXPECT_NEAR(hit.x, 50.0f - 7.0710678f, 1e-3f);
}

TEST_F(MarkupManagerTest, HeldMarkupAndCoverPoints) {
    Markup* held = nullptr;
    held = manager.CreateBoxMarkup(V(0, 0, 0), V(1, 1, 1), true);
    held->m_holderSlot = &held;
    Markup* record = held;
    manager.ReleaseHeldMarkup(record);
    EXPECT_EQ(held, nullptr);
    EXPECT_EQ(record->m_holderSlot, nullptr);
    EXPECT_EQ(manager.GetDynamicCount(), 0);
    manager.ReleaseHeldMarkup(record); // nothing held any more

    static std::map<uint64_t, uint8_t> entries;
    static int registered;
    static int unregistered;
    entries = {{1, 0x40}, {2, 0x00}};
    registered = 0;
    unregistered = 0;
    MarkupGameHooks cover;
    cover.findCoverPoint = [](uint64_t id) -> uint8_t* {
        auto it = entries.find(id);
        return it != entries.end() ? &it->second : nullptr;
    };
    cover.registerCoverPoint = [](uint64_t, void* definition, Instance*, int32_t flag) {
        EXPECT_EQ(flag, 1);
        ++registered;
        free(definition);
    };
    cover.unregisterCoverPoint = [](uint64_t) { ++unregistered; };
    ScopedMarkupHooks hooksWithCover(cover);
    Markup* markup = manager.CreateBoxMarkup(V(0, 0, 0), V(1, 1, 1), false);
    markup->ReserveCoverPoints(2);
    markup->CreateCoverPoint(nullptr, 1);
    markup->CreateCoverPoint(nullptr, 2);
    markup->CreateCoverPoint(nullptr, 3); // full
    EXPECT_EQ(registered, 2);
    EXPECT_EQ(markup->m_coverCount, 2);
    markup->Disable();
    EXPECT_EQ(entries[1], 0x41);
    EXPECT_EQ(entries[2], 0x01);
    entries[2] = 0x00;
    markup->Disable(); // already disabled: no cover point is touched
    EXPECT_EQ(entries[2], 0x00);
    entries[2] = 0x01;
    markup->Enable();
    EXPECT_EQ(entries[1], 0x40) << "entries with 0x40 are enabled again";
    EXPECT_EQ(entries[2], 0x01) << "others stay disabled";
    markup->ReleaseCoverPoints();
    EXPECT_EQ(unregistered, 2);
    markup->CreateCoverPoint(nullptr, 4); // no array after the release: nothing
    EXPECT_EQ(registered, 2);
}

TEST_F(MarkupManagerTest, TypeNames) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "None"},           {1, "LedgeGrab"},       {12, "Crouch Cover"}, {18, "VehicleJumpTarget"},
        {21, "Unknown"},       {23, "Unknown"},        {24, "TreeClimb"},    {26, "Default PolyLine"},
        {27, "InclinedClimb"}, {28, "MarkupType_Max"}, {29, "Unknown"},      {255, "Unknown"},
    };
    for (const auto& [type, name] : cases) {
        EXPECT_STREQ(GetMarkupTypeName(type), name) << type;
    }
}

} // namespace
