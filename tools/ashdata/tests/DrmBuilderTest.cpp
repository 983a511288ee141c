#include "tools/ashdata/DrmBuilder.h"

#include "engine/files/RavorFormat.h"
#include "engine/files/resolve/DrmFormat.h"
#include "engine/files/resolve/RelocationTable.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace ashdata {
namespace {

TEST(DrmBuilderTest, DescriptionBecomesFilesTheEngineDecodes) {
    std::vector<DrmResource> resources;
    std::string error;
    ASSERT_TRUE(ParseDrmDescription("# two files\n"
                                    "resource data\\a.drm\n"
                                    "prerequisite base\n"
                                    "prerequisite french 01FFFFFFFFFFFFF2 # a restricted one\n"
                                    "followup later\n"
                                    "primary 1\n"
                                    "padding 8\n"
                                    "section 7 5 resource=3 tag=9 text hello there\n"
                                    "section 4 6 mask=FFFFFFFFFFFFFFF1 zeros 20\n"
                                    "resource data\\b.drm\n"
                                    "section 7 7 hex 00ff10\n",
                                    &resources, &error))
        << error;
    ASSERT_EQ(resources.size(), 2u);
    EXPECT_EQ(resources[0].path, "data\\a.drm");
    const uint64_t payloadAt = qel::MakeRavorLocation(0, 0, 0, 1000);
    const std::string bytes = resources[0].builder.Bytes(payloadAt);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const qel::DrmHeader header = qel::DecodeDrmHeader(data);
    EXPECT_EQ(header.version, 23u);
    EXPECT_EQ(header.sectionCount, 2u);
    EXPECT_EQ(header.primarySection, 1);
    EXPECT_EQ(header.paddingBytes, 8u);
    EXPECT_EQ(qel::DrmHeaderRegionSize(header) + 8, bytes.size());
    EXPECT_EQ(header.followUpBytes, 8u + 6u);
    EXPECT_EQ(header.prerequisiteBytes, 8u + 5u + 8u + 7u);

    const qel::SectionDescriptor first = qel::DecodeSectionDescriptor(data + qel::Drm::HeaderSize);
    EXPECT_EQ(first.dataSize, 11u);
    EXPECT_EQ(first.sectionType, 7u);
    EXPECT_EQ(first.tag, 9u);
    EXPECT_EQ(qel::SectionResourceType(first.typeWord), 3u);
    const qel::SectionDescriptor second = qel::DecodeSectionDescriptor(data + qel::Drm::HeaderSize + 24);
    EXPECT_EQ(second.contentMask, 0xFFFFFFFFFFFFFFF1ull);
    const qel::SectionLocator locator =
        qel::DecodeSectionLocator(data + qel::DrmLocatorTableOffset(header) + 24);
    EXPECT_EQ(locator.key, qel::MakeTypedSectionId(4, 6));
    EXPECT_EQ(qel::RavorLocationOffset(locator.location), 1016u)
        << "the second payload at a 16-byte boundary";
    EXPECT_EQ(locator.storedSize, 20u);
    EXPECT_EQ(resources[0].builder.Payloads().substr(0, 11), "hello there");
    EXPECT_EQ(resources[1].builder.Payloads().substr(0, 3), std::string("\x00\xff\x10", 3));
}

TEST(DrmBuilderTest, MalformedDescriptionsNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"section 7 1 text x\n", "line 1: 'section' before the first resource line"},
        {"resource a\nsection 16 1 text x\n", "line 2: section takes a section type (0-15)"},
        {"resource a\nsection 7 16777216 text x\n", "line 2: section takes a section type"},
        {"resource a\nsection 7 1 colour=3 text x\n", "line 2: bad section option colour=3"},
        {"resource a\nsection 7 1 resource=128 text x\n", "line 2: bad section option"},
        {"resource a\nsection 7 1 hex abc\n", "line 2: section data must be"},
        {"resource a\nsection 7 1\n", "line 2: section needs its data"},
        {"resource a\n\nprerequisite b XYZ\n", "line 3: bad hex mask XYZ"},
        {"resource a\nprimary two\n", "line 2: primary takes a section index or -1"},
        {"resource a\nweight 3\n", "line 2: unknown or malformed line 'weight'"},
        {"resource\n", "line 1: resource takes one archive path"},
    };
    for (const auto& c : cases) {
        std::vector<DrmResource> resources;
        std::string error;
        EXPECT_FALSE(ParseDrmDescription(c.text, &resources, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// A section's data as the loader leaves them: the stored bytes after their relocation table, with the
// table's local pointers applied (a zone section has no other kind).
struct LoadedSection {
    std::unique_ptr<uint64_t[]> storage;
    uint8_t* base = nullptr;
    size_t size = 0;

    explicit LoadedSection(const DrmBuilder::Section& section) {
        const std::string& stored = section.stored;
        uint32_t counts[qel::RelocationKindCount];
        memcpy(counts, stored.data(), sizeof(counts));
        const size_t table = size_t(qel::RelocationTableSize(counts));
        size = stored.size() - table;
        storage.reset(new uint64_t[size / 8 + 1]());
        base = reinterpret_cast<uint8_t*>(storage.get());
        memcpy(base, stored.data() + table, size);
        for (uint32_t kind = 1; kind < qel::RelocationKindCount; ++kind) {
            EXPECT_EQ(counts[kind], 0u);
        }
        for (uint32_t i = 0; i < counts[0]; ++i) {
            qel::RelocationLocal local;
            memcpy(&local, stored.data() + qel::RelocationHeaderSize + 8 * i, sizeof(local));
            const uint8_t* pointer = base + local.targetOffset;
            memcpy(base + local.offset, &pointer, sizeof(pointer));
        }
    }
    const uint8_t* Record() const {
        const uint8_t* record = nullptr;
        memcpy(&record, base, sizeof(record));
        return record;
    }
};

template <class T> T Field(const uint8_t* at, uint32_t offset) {
    T value;
    memcpy(&value, at + offset, sizeof(T));
    return value;
}

TEST(DrmBuilderTest, ZoneSectionsHoldTheirDeclaredFieldsAndPassTheEnginesCheck) {
    std::vector<DrmResource> resources;
    std::string error;
    ASSERT_TRUE(ParseDrmDescription("resource data\\crate.drm\n"
                                    "primary 0\n"
                                    "zone 7 object name=crate flags=8000000F mask=00000000000000FF\n"
                                    "tag 11\n"
                                    "tag 4294967295\n"
                                    "typedata object hex 0102\n"
                                    "typedata fx zeros 8\n"
                                    "typedata object text second\n"
                                    "count object 2\n"
                                    "count physics -3\n"
                                    "list objectref\n"
                                    "entry 5 6 zeros 60\n"
                                    "entry 7 8\n"
                                    "list meshref\n"
                                    "entry 9 10\n"
                                    "layer roof\n"
                                    "layer cellar\n"
                                    "bone 1 2 3 -1\n"
                                    "bone 0.5 0 0 0\n"
                                    "boneid 40 1\n"
                                    "section 7 9 text after the zone\n"
                                    "zone 16777215 unit\n",
                                    &resources, &error))
        << error;
    ASSERT_EQ(resources.size(), 1u);
    const std::vector<DrmBuilder::Section>& sections = resources[0].builder.GetSections();
    ASSERT_EQ(sections.size(), 3u) << "the zone, the section after it, the second zone";
    EXPECT_EQ(sections[0].descriptor.sectionType, qel::SectionType_Zone);
    EXPECT_EQ(sections[0].descriptor.id, 7u);
    EXPECT_EQ(sections[0].descriptor.contentMask, 0xFFull);
    EXPECT_EQ(sections[1].descriptor.sectionType, 7u);
    EXPECT_EQ(sections[2].descriptor.id, 0xFFFFFFu);

    const LoadedSection loaded(sections[0]);
    ASSERT_TRUE(qel::CheckZoneRecord(loaded.Record(), loaded.base, loaded.size, &error)) << error;
    qel::ObjectZoneSharedData shared(loaded.Record());
    qel::ObjectZone zone(&shared);
    EXPECT_EQ(zone.GetZoneId(), 7u);
    EXPECT_EQ(shared.GetZoneType(), qel::HashTypeName("object"));
    EXPECT_STREQ(zone.GetName(), "crate");
    EXPECT_TRUE(zone.HasTag(11));
    EXPECT_TRUE(zone.HasTag(0xFFFFFFFFu));
    EXPECT_FALSE(zone.HasTag(4));
    EXPECT_EQ(*qel::ObjectZone::GetObjectFlags(&zone), 0x8000000Fu);
    const auto* typeData = static_cast<const char*>(zone.FindTypeData(qel::HashTypeName("object")));
    ASSERT_NE(typeData, nullptr);
    EXPECT_EQ(std::string(typeData, 2), "\x01\x02") << "the first entry of a kind, in stored order";
    EXPECT_NE(zone.FindTypeData(qel::HashTypeName("fx")), nullptr);
    EXPECT_EQ(zone.GetComponentCount(qel::HashTypeName("object")), 2);
    EXPECT_EQ(zone.GetComponentCount(qel::HashTypeName("physics")), -3);
    const qel::ZoneComponentList* refs = zone.FindComponentData(qel::HashTypeName("objectref"));
    ASSERT_NE(refs, nullptr);
    ASSERT_EQ(refs->count, 2u);
    EXPECT_EQ(Field<uint32_t>(refs->records, 64), 5u);
    EXPECT_EQ(Field<uint32_t>(refs->records, 68), 6u);
    EXPECT_EQ(Field<uint32_t>(refs->records + qel::ZoneComponentRecord_Size, 64), 7u);
    EXPECT_EQ(Field<float>(refs->records, 0), 1.0f);
    EXPECT_EQ(Field<float>(refs->records, 4), 0.0f);
    const qel::ZoneComponentList* meshes = zone.FindComponentData(qel::HashTypeName("meshref"));
    ASSERT_NE(meshes, nullptr);
    EXPECT_EQ(meshes->count, 1u);
    EXPECT_EQ(Field<uint32_t>(meshes->records, 68), 10u);
    ASSERT_EQ(shared.GetStreamLayerCount(), 2u);
    EXPECT_STREQ(Field<const char*>(shared.GetStreamLayerInfo(1), 0), "cellar");
    // The skeleton: its hierarchy (bone count, bones of x y z w and parent) and its bone-id map.
    const uint8_t* skeleton = Field<const uint8_t*>(loaded.Record(), qel::ZoneRecord_Skeleton);
    ASSERT_NE(skeleton, nullptr);
    const uint8_t* hierarchy = Field<const uint8_t*>(skeleton, 0);
    EXPECT_EQ(Field<uint32_t>(hierarchy, 0), 2u);
    const uint8_t* bones = Field<const uint8_t*>(hierarchy, 8);
    EXPECT_EQ(Field<float>(bones, 8), 3.0f);
    EXPECT_EQ(Field<int32_t>(bones, 16), -1);
    EXPECT_EQ(Field<float>(bones + 32, 0), 0.5f);
    EXPECT_EQ(Field<int32_t>(bones + 32, 16), 0);
    EXPECT_EQ(Field<uint16_t>(skeleton, 0x28), 1u);
    const uint8_t* boneIds = Field<const uint8_t*>(skeleton, 0x30);
    EXPECT_EQ(Field<uint16_t>(boneIds, 0), 40u);
    EXPECT_EQ(Field<uint16_t>(boneIds, 2), 1u);

    // A bare zone: its kind and id, nothing else.
    const LoadedSection bare(sections[2]);
    ASSERT_TRUE(qel::CheckZoneRecord(bare.Record(), bare.base, bare.size, &error)) << error;
    qel::ObjectZoneSharedData bareShared(bare.Record());
    EXPECT_EQ(bareShared.GetZoneType(), qel::HashTypeName("unit"));
    EXPECT_EQ(bareShared.GetStreamLayerCount(), 0u);
    EXPECT_EQ(Field<const uint8_t*>(bare.Record(), qel::ZoneRecord_ObjectData), nullptr);
    EXPECT_EQ(Field<const uint8_t*>(bare.Record(), qel::ZoneRecord_Skeleton), nullptr);
}

TEST(DrmBuilderTest, MalformedZoneDeclarationsNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"resource a\ntag 3\n", "line 2: 'tag' outside a zone section"},
        {"resource a\nzone 1 unit\nsection 7 1 text x\nlayer roof\n", "line 4: 'layer' outside a zone"},
        {"resource a\nzone 1 unit\nresource b\nbone 0 0 0 -1\n", "line 4: 'bone' outside a zone"},
        {"zone 1 unit\n", "line 1: 'zone' before the first resource line"},
        {"resource a\nzone 0 unit\n", "line 2: zone takes a zone id (1-16777215)"},
        {"resource a\nzone 16777216 unit\n", "line 2: zone takes a zone id"},
        {"resource a\nzone 3\n", "line 2: zone takes a zone id (1-16777215) and a kind name"},
        {"resource a\nzone 3 name=crate\n", "line 2: zone takes a kind name after its id, not name=crate"},
        {"resource a\nzone 3 object flags=XYZ\n", "line 2: bad zone option flags=XYZ"},
        {"resource a\nzone 3 object name=\n", "line 2: bad zone option name="},
        {"resource a\nzone 3 object size=4\n", "line 2: bad zone option size=4"},
        {"resource a\nzone 3 object\ntag -1\n", "line 3: tag takes a number"},
        {"resource a\nzone 3 object\ntag 4294967296\n", "line 3: tag takes a number"},
        {"resource a\nzone 3 object\ntypedata object\n", "line 3: typedata takes a kind name and its data"},
        {"resource a\nzone 3 object\ntypedata object hex 0g\n", "line 3: typedata takes"},
        {"resource a\nzone 3 object\ncount object\n", "line 3: count takes a kind name and a signed"},
        {"resource a\nzone 3 object\ncount object 2147483648\n", "line 3: count takes"},
        {"resource a\nzone 3 object\nentry 1 2\n", "line 3: entry before the zone's first list line"},
        {"resource a\nzone 3 object\nlist objectref\nentry 1\n", "line 4: entry takes two numbers"},
        {"resource a\nzone 3 object\nlist objectref\nentry 1 2 zeros 137\n",
         "line 4: an entry's target has at most 136 bytes"},
        {"resource a\nzone 3 object\nlist objectref\nentry 1 2 blue\n", "line 4: entry takes"},
        {"resource a\nzone 3 object\nlist\n", "line 3: list takes one kind name"},
        {"resource a\nzone 3 object\nlayer\n", "line 3: layer takes one file name"},
        {"resource a\nzone 3 object\nbone 1 2 x -1\n", "line 3: bone takes x y z and a parent"},
        {"resource a\nzone 3 object\nbone 1 2 3 -2\n", "line 3: bone takes"},
        {"resource a\nzone 3 object\nboneid 1 65536\n", "line 3: boneid takes a bone id and a bone index"},
        {"resource a\nzone 3 object\n\nskin 2\n", "line 4: unknown or malformed line 'skin'"},
    };
    for (const auto& c : cases) {
        std::vector<DrmResource> resources;
        std::string error;
        EXPECT_FALSE(ParseDrmDescription(c.text, &resources, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
    }
}

} // namespace
} // namespace ashdata
