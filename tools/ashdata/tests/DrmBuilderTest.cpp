#include "tools/ashdata/DrmBuilder.h"

#include "engine/files/RavorFormat.h"
#include "engine/files/resolve/DrmFormat.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace ashdata
