#include "engine/stream/MarkupRecord.h"

#include "engine/core/PlatformLog.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qel::Vector3;

std::vector<std::string> g_recordLog;
void RecordLine(const char* tag, const char* text) {
    g_recordLog.push_back(std::string(tag) + ": " + text);
}

std::vector<uint8_t> Stored(const MarkupData& data, const std::vector<Vector3>& points) {
    std::vector<uint8_t> bytes(MarkupRecordSize(int32_t(points.size())));
    EXPECT_EQ(
        WriteMarkupRecord(data, points.data(), int32_t(points.size()), bytes.data(), uint32_t(bytes.size())),
        bytes.size());
    return bytes;
}

TEST(MarkupRecordTest, ReadsWhatWasWrittenAndRefusesRecordsThatDoNotHoldTogether) {
    g_recordLog.clear();
    const qel::PlatformLogSink previous = qel::SetPlatformLogSink(&RecordLine);
    MarkupData data;
    data.id = 9;
    data.bone = 3;
    data.kind = 1;
    data.type = MarkupType_Pole;
    data.options = MarkupData::Option_Upright;
    data.initialFlags = MarkupData::InitialFlag_NeverReplicated;
    data.centre = Vector3{1, 2, 3, 0};
    data.maxOffset = Vector3{4, 5, 6, 0};
    const std::vector<Vector3> points = {{0, 0, 0, 1}, {0, 0, 10, 1}, {5, 5, 5, 1}};
    std::vector<uint8_t> bytes = Stored(data, points);

    MarkupRecord record;
    ASSERT_TRUE(ReadMarkupRecord(bytes.data(), uint32_t(bytes.size()), record));
    EXPECT_EQ(record.data.id, 9);
    EXPECT_EQ(record.data.bone, 3);
    EXPECT_EQ(record.data.kind, 1);
    EXPECT_EQ(record.data.type, MarkupType_Pole);
    EXPECT_EQ(record.data.options, MarkupData::Option_Upright);
    EXPECT_EQ(record.data.initialFlags, MarkupData::InitialFlag_NeverReplicated);
    EXPECT_EQ(record.data.centre, data.centre);
    EXPECT_EQ(record.data.maxOffset, data.maxOffset);
    ASSERT_EQ(record.data.GetPointCount(), 3);
    EXPECT_EQ(record.data.pointBlock[3], points[2]);
    EXPECT_TRUE(g_recordLog.empty());

    // Refusals: each with its message, and the record already read stays as it was.
    auto withCount = [&](int32_t count) {
        std::vector<uint8_t> changed = bytes;
        memcpy(changed.data() + MarkupRecord::Offset_PointCount, &count, 4);
        return changed;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* message;
    } bad[] = {
        {"short header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40),
         "Markup: Markup record refused: 40 bytes are shorter than its 64-byte header"},
        {"count past the data", withCount(4),
         "Markup: Markup record refused: point count 4 runs past its data (112 bytes hold 3 points)"},
        {"huge count", withCount(0x7FFFFFFF),
         "Markup: Markup record refused: point count 2147483647 runs past its data (112 bytes hold 3 "
         "points)"},
        {"negative count", withCount(-2), "Markup: Markup record refused: negative point count -2"},
        {"points cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1),
         "Markup: Markup record refused: point count 3 runs past its data (111 bytes hold 2 points)"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        g_recordLog.clear();
        EXPECT_FALSE(ReadMarkupRecord(c.bytes.data(), uint32_t(c.bytes.size()), record));
        ASSERT_EQ(g_recordLog.size(), 1u);
        EXPECT_EQ(g_recordLog[0], c.message);
        EXPECT_EQ(record.data.GetPointCount(), 3);
    }
    // A record without points (a box) is whole.
    const std::vector<uint8_t> box = Stored(data, {});
    ASSERT_TRUE(ReadMarkupRecord(box.data(), uint32_t(box.size()), record));
    EXPECT_EQ(record.data.GetPointCount(), 0);
    qel::SetPlatformLogSink(previous);
}

} // namespace
