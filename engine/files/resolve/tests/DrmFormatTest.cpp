#include "engine/files/resolve/DrmFormat.h"

#include "engine/files/SpecMasks.h"

#include <gtest/gtest.h>
#include <string>

namespace qel {
namespace {

TEST(DrmFormatTest, PathHashFoldsCaseAndSignExtendsHighBytes) {
    // "ab": 97, then 97 ^ ((97 << 5) + (97 >> 2) + 98) = 97 ^ 3226.
    EXPECT_EQ(ResolvePathHash("ab"), uint64_t(97 ^ 3226));
    EXPECT_EQ(ResolvePathHash("AB"), ResolvePathHash("ab"));
    EXPECT_EQ(ResolvePathHash("Data\\Level.DRM"), ResolvePathHash("data\\level.drm"));
    EXPECT_NE(ResolvePathHash("data\\a.drm"), ResolvePathHash("data\\b.drm"));
    EXPECT_EQ(ResolvePathHash("\xE9"), 0xFFFFFFFFFFFFFFE9ull);
    EXPECT_EQ(ResolvePathHash(""), 0u);
}

TEST(DrmFormatTest, NamePathsFollowTheExtensionAndStreamLayerRules) {
    struct Case {
        const char* name;
        bool streamLayer;
        const char* path;
    } cases[] = {
        {"level", false, "data\\level.drm"},
        {"sound.bnk", false, "data\\sound.bnk"},
        {"layer_a", true, "data\\StreamLayers\\layer_a.drm"},
        {"STREAMLAYERS\\layer_b", true, "data\\STREAMLAYERS\\layer_b.drm"},
        {"layer.c", true, "data\\StreamLayers\\layer.c"},
    };
    char path[Drm::PathBufferSize];
    for (const Case& c : cases) {
        ASSERT_TRUE(BuildDrmNamePath("data\\", c.name, c.streamLayer, path, sizeof(path)));
        EXPECT_STREQ(path, c.path);
    }
    // "data\" + name + ".drm" and its NUL fill the buffer exactly with 502 characters; one more does not fit.
    EXPECT_TRUE(BuildDrmNamePath("data\\", std::string(502, 'n').c_str(), false, path, sizeof(path)));
    const std::string longName(503, 'n');
    EXPECT_FALSE(BuildDrmNamePath("data\\", longName.c_str(), false, path, sizeof(path)));
    EXPECT_STREQ(path, "");
}

TEST(DrmFormatTest, ContentTestsAndDependence) {
    const uint64_t english = SpecMaskVoice.Set(SpecMaskText.Set(~0ull, 1), 1);
    EXPECT_TRUE(DrmSectionApplies(~0ull, english));
    EXPECT_TRUE(DrmSectionApplies(SpecMaskText.Set(~0ull, 3), english));
    EXPECT_FALSE(DrmSectionApplies(SpecMaskText.Set(~0ull, 2), english));
    // A selector of 0xFF requests the prerequisite under any flags.
    EXPECT_TRUE(DrmPrerequisiteApplies(SpecMaskText.Set(~0ull, 2), english));
    EXPECT_FALSE(DrmPrerequisiteApplies(SpecMaskSelector.Set(SpecMaskText.Set(~0ull, 2), 1), english));

    uint64_t dependence = 0;
    dependence = DrmFoldContentDependence(dependence, ~0ull);
    EXPECT_EQ(dependence, 0u);
    dependence = DrmFoldContentDependence(dependence, SpecMaskText.Set(~0ull, 2));
    dependence = DrmFoldContentDependence(dependence, SpecMaskText.Set(~0ull, 4));
    dependence = DrmFoldContentDependence(dependence, SpecMaskSelector.Set(~0ull, 1));
    EXPECT_EQ(dependence, SpecMaskSelector.Set(SpecMaskText.Set(0, 6), 1));
}

TEST(DrmFormatTest, NameListsEndExactlyWithTheirLastEntry) {
    std::string list(8, '\xFF');
    list += "first";
    list += '\0';
    list += std::string(8, '\x01') + "second" + '\0';
    const auto* bytes = reinterpret_cast<const uint8_t*>(list.data());
    uint32_t position = 0;
    DrmNameEntry entry;
    ASSERT_TRUE(NextDrmNameEntry(bytes, uint32_t(list.size()), &position, &entry));
    EXPECT_STREQ(entry.name, "first");
    EXPECT_EQ(entry.mask, ~0ull);
    ASSERT_TRUE(NextDrmNameEntry(bytes, uint32_t(list.size()), &position, &entry));
    EXPECT_STREQ(entry.name, "second");
    EXPECT_EQ(entry.mask, 0x0101010101010101ull);
    EXPECT_FALSE(NextDrmNameEntry(bytes, uint32_t(list.size()), &position, &entry));
    EXPECT_TRUE(IsDrmNameListWhole(bytes, uint32_t(list.size())));
    EXPECT_TRUE(IsDrmNameListWhole(bytes, 0));
    // Cut inside the second name (no NUL) and inside its mask.
    EXPECT_FALSE(IsDrmNameListWhole(bytes, uint32_t(list.size() - 1)));
    EXPECT_FALSE(IsDrmNameListWhole(bytes, 14 + 4));
}

} // namespace
} // namespace qel
