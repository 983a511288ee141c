#include "engine/files/dlc/DLCPackageDescriptor.h"

#include <gtest/gtest.h>
#include <string>

namespace qel {
namespace {

bool ParseDescriptorText(const std::string& text, DLCPackageDescriptor* out) {
    return ParseDLCPackageDescriptor(text.data(), text.size(), "pack.nfo", "pack.ravor", out);
}

TEST(DLCPackageDescriptorTest, ReadsLineOneAndTheKeyedLines) {
    DLCPackageDescriptor d;
    ASSERT_TRUE(ParseDescriptorText(
        "Outfits n1 70000 id 12 index 3 order 9 kind 1 archive 1 n7 4 mount 2 unmount 5\r\n"
        "feature Capes\r\n"
        "\r\n"
        "\r\n"
        "LICENSE dlc_outfits   trailing words\r\n"
        "   \t \r\n"
        "Custom note\r\n"
        "license dlc_capes\r\n",
        &d));
    EXPECT_STREQ(d.name, "Outfits");
    EXPECT_EQ(d.number1, 70000u);
    EXPECT_EQ(d.packageId, 12);
    EXPECT_EQ(d.dlcIndex, 3);
    EXPECT_EQ(d.order, 9);
    EXPECT_EQ(d.kind, 1);
    EXPECT_EQ(d.hasArchive, 1);
    EXPECT_EQ(d.number7, 4);
    EXPECT_EQ(d.mountLevel, 2);
    EXPECT_EQ(d.unmountLevel, 5);
    ASSERT_EQ(d.featureNameCount, 1);
    EXPECT_STREQ(d.featureNames[0], "Capes");
    ASSERT_EQ(d.providedFeatureCount, 2);
    EXPECT_STREQ(d.providedFeatures[0], "dlc_outfits");
    EXPECT_STREQ(d.providedFeatures[1], "dlc_capes");
    ASSERT_EQ(d.customLineCount, 1);
    EXPECT_STREQ(d.customLines[0], "note");
    EXPECT_STREQ(d.descriptorPath, "pack.nfo");
    EXPECT_STREQ(d.archivePath, "pack.ravor");
}

TEST(DLCPackageDescriptorTest, LineOneNumbersStopAtTheFirstGapAndKindZeroMountsAtLevelOne) {
    struct Case {
        const char* line;
        uint16_t packageId;
        int16_t dlcIndex;
        int16_t kind;
        int16_t mountLevel;
        uint16_t hasArchive;
    };
    const Case cases[] = {
        // Kind 0 overrides the mount level the line gives.
        {"p a 0 b 4 c 2 d 0 e 0 f 1 g 0 h 7 i 0", 4, 2, 0, 1, 1},
        {"p a 0 b 4 c 2 d 0 e 1 f 1 g 0 h 7 i 0", 4, 2, 1, 7, 1},
        // Only what the line supplies; the rest stays 0 (so kind 0, mount level 1).
        {"p a 0 b 4", 4, 0, 0, 1, 0},
        // A label without its number ends the line's numbers.
        {"p a 0 b x c 2", 0, 0, 0, 1, 0},
        // The numbers keep their 16 bits: 65535 is -1 as a signed index.
        {"p a 0 b 65536 c 65535 d 0 e 1", 0, -1, 1, 0, 0},
        // A number followed by letters leaves them for the next label.
        {"p a 0 b 3x 5", 3, 5, 0, 1, 0},
        {"", 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        DLCPackageDescriptor d;
        ASSERT_TRUE(ParseDescriptorText(std::string(c.line) + "\r\n", &d));
        EXPECT_EQ(d.packageId, c.packageId);
        EXPECT_EQ(d.dlcIndex, c.dlcIndex);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.mountLevel, c.mountLevel);
        EXPECT_EQ(d.hasArchive, c.hasArchive);
    }
}

TEST(DLCPackageDescriptorTest, BrokenKeyLinesRejectTheWholeDescriptor) {
    const char* cases[] = {
        "pack\r\nlicense a\r\nbogus value\r\n", "pack\r\nfeatures value\r\n",
        "pack\r\nlicense\r\n", // a key without its value
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        DLCPackageDescriptor d;
        EXPECT_FALSE(ParseDescriptorText(text, &d));
    }
    // Text after the last line feed is not read, so a broken last line without one does no harm.
    DLCPackageDescriptor d;
    ASSERT_TRUE(ParseDescriptorText("pack\r\nlicense a\r\nbogus value", &d));
    EXPECT_EQ(d.providedFeatureCount, 1);
}

TEST(DLCPackageDescriptorTest, LongTokensAreCutAndFullListsIgnoreFurtherValues) {
    const std::string longName(100, 'n');
    const std::string longValue(300, 'v');
    const std::string longLabel(200, 'l');
    std::string text = longName + " " + longLabel + " 1 id 2\r\n";
    for (int i = 0; i < 70; ++i) {
        text += "license f" + std::to_string(i) + "\r\n";
    }
    for (int i = 0; i < 6; ++i) {
        text += "custom c" + std::to_string(i) + "\r\n";
    }
    text += "feature " + longValue + "\r\n";
    DLCPackageDescriptor d;
    ASSERT_TRUE(ParseDescriptorText(text, &d));
    EXPECT_EQ(std::string(d.name), longName.substr(0, 64));
    EXPECT_EQ(d.number1, 1u);
    EXPECT_EQ(d.packageId, 2);
    ASSERT_EQ(d.providedFeatureCount, 64);
    EXPECT_STREQ(d.providedFeatures[63], "f63");
    ASSERT_EQ(d.customLineCount, 4);
    EXPECT_STREQ(d.customLines[3], "c3");
    ASSERT_EQ(d.featureNameCount, 1);
    EXPECT_EQ(std::string(d.featureNames[0]), longValue.substr(0, 64));
    EXPECT_EQ(d.number7, 0); // nothing spilled into the fields after the lists
}

TEST(DLCPackageDescriptorTest, MountOrderIsOrderThenKindOneThenPackageIdThenSignedIndex) {
    auto make = [](uint16_t order, int16_t kind, uint16_t id, int16_t index) {
        DLCPackageDescriptor d{};
        d.order = order;
        d.kind = kind;
        d.packageId = id;
        d.dlcIndex = index;
        return d;
    };
    struct Case {
        DLCPackageDescriptor first;
        DLCPackageDescriptor second;
    };
    const Case cases[] = {
        {make(1, 0, 9, 9), make(2, 1, 0, 0)},         {make(3, 1, 9, 9), make(3, 0, 0, 0)},
        {make(3, 1, 1, 9), make(3, 1, 2, 0)},         {make(3, 1, 1, -1), make(3, 1, 1, 0)},
        {make(3, 1, 65535, 0), make(65535, 1, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(DLCPackageSortsBefore(c.first, c.second));
        EXPECT_FALSE(DLCPackageSortsBefore(c.second, c.first));
    }
    EXPECT_FALSE(DLCPackageSortsBefore(make(3, 1, 1, 1), make(3, 1, 1, 1)));
    EXPECT_TRUE(IsSameDLCPackage(make(1, 0, 7, 2), make(5, 1, 7, 2)));
    EXPECT_FALSE(IsSameDLCPackage(make(1, 0, 7, 2), make(1, 0, 7, 3)));
}

} // namespace
} // namespace qel
