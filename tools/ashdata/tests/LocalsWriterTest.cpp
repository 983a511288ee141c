#include "tools/ashdata/LocalsWriter.h"

#include "engine/files/lang/LocalsFormat.h"
#include "testing/TempDir.h"
#include "tools/ashdata/tests/AshdataTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace ashdata {
namespace {

// The slot strings of a file, "" for an empty slot.
std::vector<std::string> LocalsStrings(const std::string& bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    std::string problem;
    EXPECT_TRUE(qel::CheckLocalsFile(data, bytes.size(), &problem)) << problem;
    std::vector<std::string> strings;
    for (uint32_t slot = 0; slot < qel::DecodeLocalsHeader(data).count; ++slot) {
        const uint64_t offset = qel::DecodeLocalsSlot(data, slot);
        strings.push_back(offset == 0 ? "" : bytes.c_str() + offset);
    }
    return strings;
}

TEST(LocalsWriterTest, TextFormBecomesSlots) {
    std::string bytes;
    std::string error;
    ASSERT_TRUE(BuildLocalsFile("# comment\r\n"
                                "\n"
                                "greeting Hello there\r\n"
                                "-\n"
                                "empty \n"
                                "lines One\\nTwo \\\\ end\n",
                                &bytes, &error))
        << error;
    EXPECT_EQ(LocalsStrings(bytes),
              (std::vector<std::string>{"greeting Hello there", "", "empty ", "lines One\nTwo \\ end"}));
    EXPECT_FALSE(BuildLocalsFile("ok text\nname_only\n", &bytes, &error));
    EXPECT_EQ(error, "line 2: no space between name and text");
}

TEST(LocalsWriterTest, Command) {
    ash::testing::TempDir dir;
    ASSERT_TRUE(ash::testing::WriteFile(dir / "texts.txt", "a alpha\nb beta\n"));
    CommandResult result = RunCommand({"locals", dir / "texts.txt", dir / "locals.bin"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(LocalsStrings(ash::testing::ReadFile(dir / "locals.bin")),
              (std::vector<std::string>{"a alpha", "b beta"}));
    ASSERT_TRUE(ash::testing::WriteFile(dir / "bad.txt", "nospace\n"));
    result = RunCommand({"locals", dir / "bad.txt", dir / "bad.bin"});
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("line 1: no space between name and text"), std::string::npos) << result.err;
    EXPECT_EQ(RunCommand({"locals", dir / "texts.txt"}).code, 2);
    EXPECT_EQ(RunCommand({"locals", dir / "missing.txt", dir / "x.bin"}).code, 1);
}

} // namespace
} // namespace ashdata
