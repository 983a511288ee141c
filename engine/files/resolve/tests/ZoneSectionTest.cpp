#include "engine/files/resolve/ZoneSection.h"

#include "engine/files/resolve/tests/EngineSectionWorld.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/object/ObjectZoneManager.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace qel {
namespace {

using namespace sectiontest;

// An 80-byte collision target: flag, scaled float, bone id, geometry kind, dimensions.
std::string CollisionTarget(uint32_t flag, float scaled, int32_t boneId, uint32_t geomKind = 0,
                            float dimA = 0.0f, float dimB = 0.0f) {
    std::string target(ashdata::ZoneSectionBuilder::TargetSize, '\0');
    memcpy(&target[0], &flag, 4);
    memcpy(&target[4], &scaled, 4);
    memcpy(&target[16], &boneId, 4);
    memcpy(&target[20], &geomKind, 4);
    memcpy(&target[64], &dimA, 4);
    memcpy(&target[68], &dimB, 4);
    return target;
}

std::string MarkupTarget(uint8_t bone) {
    std::string target(ashdata::ZoneSectionBuilder::TargetSize, '\0');
    target[8] = char(bone);
    return target;
}

template <class T> T ZoneField(const uint8_t* data, uint32_t offset) {
    T value;
    memcpy(&value, data + offset, sizeof(T));
    return value;
}

// A transform with rows x -> (0, 1, 0), y -> (-1, 0, 0), z -> z and the given translation.
void QuarterTurn(float out[16], float x, float y, float z) {
    const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    memcpy(out, m, sizeof(m));
}

struct ZoneFixture {
    ashdata::ZoneSectionBuilder builder{9, "object"};
    uint32_t box, boxFlagged, sphere, geom, marker, markup, markupNone, cell, objectref;

    ZoneFixture() {
        builder.AddBone(1, 2, 3, -1);
        builder.AddBone(10, 20, 30, 0);
        builder.AddBone(100, 200, 300, 1);
        builder.MapBoneId(7, 2);
        builder.MapBoneId(5, 1);
        float t[16];
        QuarterTurn(t, 1000, 1000, 1000);
        builder.AddBlock("collisionbox");
        box = builder.AddEntry(t, 0, 0, CollisionTarget(0, 5000000.0f, 7));
        boxFlagged = builder.AddEntry(t, 0, 0, CollisionTarget(1, 5000000.0f, -1));
        builder.AddBlock("collisionsphere");
        sphere = builder.AddEntry(t, 0, 0, CollisionTarget(0, 0.0f, 5, 0, 3.0f));
        builder.AddBlock("collisiongeom");
        geom = builder.AddEntry(t, 0, 0, CollisionTarget(0, 0.0f, 99, 2, 0.5f, 2.0f));
        builder.AddBlock("collisionmarker");
        marker = builder.AddEntry(t, 0, 0, CollisionTarget(0, 0.0f, 99));
        builder.AddBlock("markup");
        markup = builder.AddEntry(t, 11, 22, MarkupTarget(2), {1000, 1000, 1000, 0});
        markupNone = builder.AddEntry(t, 11, 22, MarkupTarget(255), {1000, 1000, 1000, 0});
        builder.AddBlock("cell");
        cell = builder.AddEntry(t, 0, 0x1234, std::string(4, '\0'));
        builder.AddBlock("objectref");
        objectref = builder.AddEntry(t, 0, 0x5678, std::string(4, '\0'));
    }
};

TEST(ZoneSectionTest, ResolveFixesEachBlockKindAgainstTheSkeletonAndActivatesObjectZones) {
    EngineSectionWorld world;
    ZoneFixture fixture;
    const ashdata::SectionPayloadBuilder payload = fixture.builder.Build();
    const auto section = world.Place(SectionType_Zone, 9, payload);
    auto* zones = static_cast<ZoneSection*>(GetSectionType(SectionType_Zone));
    EXPECT_EQ(zones->GetZoneState(9), 0u);

    EngineRequester requester;
    requester.Request({section});
    world.Pump();
    ASSERT_EQ(requester.owner.resolvedCalls, 1);
    EXPECT_EQ(zones->GetZoneState(9), 2u);
    const uint8_t* data = static_cast<const uint8_t*>(zones->GetObject(9));
    ASSERT_NE(data, nullptr);
    const ashdata::ZoneSectionBuilder& b = fixture.builder;
    auto target = [&](uint32_t entry) { return data + b.TargetOffset(entry); };

    // Box: scaled, pointing back, bone id 7 -> index 2, position less the chain 2, 1 (index 0 ends it).
    EXPECT_FLOAT_EQ(ZoneField<float>(target(fixture.box), 4), 5.0f);
    EXPECT_EQ(ZoneField<const uint8_t*>(target(fixture.box), 8), data + b.EntryOffset(fixture.box));
    EXPECT_EQ(ZoneField<int32_t>(target(fixture.box), 16), 2);
    EXPECT_FLOAT_EQ(ZoneField<float>(target(fixture.box), 32), 890.0f);
    EXPECT_FLOAT_EQ(ZoneField<float>(target(fixture.box), 36), 780.0f);
    EXPECT_FLOAT_EQ(ZoneField<float>(target(fixture.box), 40), 670.0f);
    EXPECT_NEAR(std::fabs(ZoneField<float>(target(fixture.box), 56)), std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(std::fabs(ZoneField<float>(target(fixture.box), 60)), std::sqrt(0.5f), 1e-5f);
    // A set flag keeps the float; bone id -1 is index 0 and the translation stays.
    EXPECT_FLOAT_EQ(ZoneField<float>(target(fixture.boxFlagged), 4), 5000000.0f);
    EXPECT_EQ(ZoneField<int32_t>(target(fixture.boxFlagged), 16), 0);
    EXPECT_FLOAT_EQ(ZoneField<float>(target(fixture.boxFlagged), 32), 1000.0f);
    // Sphere: bone id 5 -> index 1 (chain is bone 1 only), radius squared stored.
    EXPECT_FLOAT_EQ(ZoneField<float>(target(fixture.sphere), 32), 990.0f);
    EXPECT_FLOAT_EQ(ZoneField<float>(target(fixture.sphere), 68), 9.0f);
    // Geometry: a cylinder of the two dimensions is owned by the zone.
    const Array<void*>* shapes = zones->GetOwnedObjects(9);
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(shapes->GetCount(), 1u);
    const auto* cylinder = static_cast<const GeomCylinder*>((*shapes)[0]);
    EXPECT_FLOAT_EQ(cylinder->GetRadius(), 0.5f);
    EXPECT_FLOAT_EQ(cylinder->GetHeight(), 2.0f);
    // Marker: an absent bone id is index 0, the translation is kept, the angles are the ZYX Euler angles.
    EXPECT_EQ(ZoneField<int32_t>(target(fixture.marker), 16), 0);
    EXPECT_FLOAT_EQ(ZoneField<float>(target(fixture.marker), 32), 1000.0f);
    EXPECT_NEAR(std::fabs(ZoneField<float>(target(fixture.marker), 56)), float(M_PI / 2), 1e-4f);
    // Markup: values copied; bone 2 moves the points by the chain 2, 1, 0; bone 255 becomes 0, no move.
    EXPECT_EQ(ZoneField<uint32_t>(target(fixture.markup), 0), 11u);
    EXPECT_EQ(ZoneField<uint32_t>(target(fixture.markup), 4), 22u);
    EXPECT_FLOAT_EQ(ZoneField<float>(data + b.PointsOffset(fixture.markup), 0), 1000.0f - 111.0f);
    EXPECT_FLOAT_EQ(ZoneField<float>(data + b.PointsOffset(fixture.markup), 8), 1000.0f - 333.0f);
    EXPECT_EQ(ZoneField<uint8_t>(target(fixture.markupNone), 8), 0u);
    EXPECT_FLOAT_EQ(ZoneField<float>(data + b.PointsOffset(fixture.markupNone), 0), 1000.0f);
    // Cell takes the entry's value at +68; object references are left alone.
    EXPECT_EQ(ZoneField<uint32_t>(target(fixture.cell), 0), 0x1234u);
    EXPECT_EQ(ZoneField<uint32_t>(target(fixture.objectref), 0), 0u);

    // An "object" zone is activated: its object zone exists under the record's id.
    ObjectZone* zone = ObjectZoneManager::Get()->FindZone(9);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->GetSharedData()->GetZoneType(), HashTypeName("object"));

    requester.loader.ReleaseSections();
    EXPECT_EQ(zones->GetZoneState(9), 0u);
    EXPECT_EQ(ObjectZoneManager::Get()->FindZone(9), nullptr);
}

TEST(ZoneSectionTest, SecondCreateAnswersTheMappedIdAndTheLastReleaseDeactivates) {
    EngineSectionWorld world;
    ZoneSection& zones = *static_cast<ZoneSection*>(GetSectionType(SectionType_Zone));
    ashdata::ZoneSectionBuilder unit(12, "unit");
    const std::string bytes = unit.Build().Data();
    bool existed = true;
    ASSERT_EQ(zones.Create(12, 0, uint32_t(bytes.size()), &existed), 12);
    EXPECT_FALSE(existed);
    EXPECT_EQ(zones.GetZoneState(12), 1u);
    EXPECT_EQ(zones.Create(12, 0, uint32_t(bytes.size()), &existed), 12);
    EXPECT_TRUE(existed);
    EXPECT_EQ(zones.GetRefCount(12), 2u);
    EXPECT_EQ(zones.FindId(12), 12);

    // The record pointer made by hand (no loader here): data + 16.
    uint8_t* data = static_cast<uint8_t*>(zones.GetObject(12));
    zones.WriteData(12, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()), 0);
    uint8_t* record = data + 16;
    memcpy(data, &record, sizeof(record));
    zones.Resolve(12, SectionDescriptor{});
    EXPECT_EQ(zones.GetZoneState(12), 2u);
    EXPECT_NE(ObjectZoneManager::Get()->FindZone(12), nullptr);

    zones.Release(12);
    EXPECT_NE(ObjectZoneManager::Get()->FindZone(12), nullptr);
    zones.Release(12);
    EXPECT_EQ(ObjectZoneManager::Get()->FindZone(12), nullptr);
    EXPECT_EQ(zones.GetZoneState(12), 0u);
    EXPECT_EQ(zones.FindId(12), -1);
}

TEST(ZoneSectionTest, StructuresOutsideTheZoneBlockAreLeftAlone) {
    EngineSectionWorld world;
    ZoneSection& zones = *static_cast<ZoneSection*>(GetSectionType(SectionType_Zone));
    bool existed = false;
    ASSERT_EQ(zones.Create(3, 0, 0x200, &existed), 3);
    uint8_t* data = static_cast<uint8_t*>(zones.GetObject(3));
    uint8_t outside[128] = {};
    auto put = [&](uint32_t offset, auto value) { memcpy(data + offset, &value, sizeof(value)); };
    // Record at 16 with one "cell" block whose only entry targets memory outside the zone, and a skeleton
    // pointer outside it as well.
    put(0, data + 16);
    put(16 + 0x10, HashTypeName("cell"));
    put(16 + 0x38, uint32_t(1));
    put(16 + 0x40, data + 0xD0);
    put(16 + 0x78, static_cast<uint8_t*>(outside));
    put(0xD0, HashTypeName("cell"));
    put(0xD4, uint32_t(1));
    put(0xD8, data + 0xE0);
    put(0xE0 + 68, uint32_t(0x77));
    put(0xE0 + 96, static_cast<uint8_t*>(outside));
    zones.Resolve(3, SectionDescriptor{});
    for (uint8_t byte : outside) {
        ASSERT_EQ(byte, 0);
    }
    EXPECT_EQ(zones.GetZoneState(3), 2u);
    zones.Release(3);
}

TEST(ZoneSectionTest, DamagedZonesNeverWriteOutsideTheirBlock) {
    EngineSectionWorld world;
    ZoneSection& zones = *static_cast<ZoneSection*>(GetSectionType(SectionType_Zone));
    // A well-formed zone, loaded once to learn which words are pointers into it.
    ZoneFixture fixture;
    const auto section = world.Place(SectionType_Zone, 9, fixture.builder.Build());
    EngineRequester requester;
    requester.Request({section});
    world.Pump();
    const uint8_t* loaded = static_cast<const uint8_t*>(zones.GetObject(9));
    const uint32_t size = zones.GetSize(9);
    std::vector<uint64_t> image(size / 8);
    memcpy(image.data(), loaded, image.size() * 8);
    const uintptr_t base = reinterpret_cast<uintptr_t>(loaded);
    std::vector<bool> isPointer(image.size());
    for (size_t i = 0; i < image.size(); ++i) {
        isPointer[i] = image[i] >= base && image[i] < base + size;
        if (isPointer[i]) {
            image[i] -= base;
        }
    }
    requester.loader.ReleaseSections();

    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        bool existed = false;
        ASSERT_EQ(zones.Create(50, 0, size, &existed), 50);
        uint8_t* data = static_cast<uint8_t*>(zones.GetObject(50));
        std::vector<uint64_t> words = image;
        for (size_t i = 0; i < words.size(); ++i) {
            if (isPointer[i]) {
                words[i] += reinterpret_cast<uintptr_t>(data);
            }
        }
        // Damage a few words: counts, kinds and pointers that land anywhere in or just past the block.
        for (int hit = 0; hit < 4; ++hit) {
            const size_t word = random() % words.size();
            switch (random() % 3) {
            case 0:
                words[word] = random();
                break;
            case 1:
                words[word] = reinterpret_cast<uintptr_t>(data) + random() % (size + 64);
                break;
            default:
                words[word] ^= uint64_t(1) << (random() % 64);
                break;
            }
        }
        memcpy(data, words.data(), words.size() * 8);
        zones.Resolve(50, SectionDescriptor{});
        zones.Release(50);
    }
    EXPECT_EQ(zones.GetZoneState(50), 0u);
}

} // namespace
} // namespace qel
