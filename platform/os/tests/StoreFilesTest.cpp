#include "platform/os/StoreFiles.h"

#include "testing/TempDir.h"

#include <gtest/gtest.h>
#include <string>

namespace yv::os {
namespace {

using ash::testing::FileExists;
using ash::testing::ReadFile;
using ash::testing::TempDir;

TEST(StoreFilesTest, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporary) {
    TempDir dir;
    const std::string path = dir / "data.bin";
    const std::string first(10000, 'a');
    ASSERT_TRUE(WriteFileAtomically(path, first.data(), first.size()));
    ASSERT_TRUE(WriteFileAtomically(path, "bc", 2));
    EXPECT_EQ(ReadFile(path), "bc");
    EXPECT_EQ(ReadWholeFile(path), std::optional<std::string>("bc"));
    EXPECT_FALSE(FileExists(path + ".tmp"));
    ASSERT_TRUE(WriteFileAtomically(path, nullptr, 0));
    EXPECT_EQ(ReadWholeFile(path), std::optional<std::string>(""));

    // A missing folder fails and creates nothing.
    EXPECT_FALSE(WriteFileAtomically(dir / "missing/data.bin", "x", 1));
    EXPECT_EQ(ReadWholeFile(dir / "missing/data.bin"), std::nullopt);
}

TEST(StoreFilesTest, PlainFileNames) {
    for (const char* name : {"save.dat", "profile 1", ".hidden", "a..b"}) {
        EXPECT_TRUE(IsPlainFileName(name)) << name;
    }
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"), std::string("..\\up"),
          std::string("line\nbreak"), std::string(256, 'x')}) {
        EXPECT_FALSE(IsPlainFileName(name)) << name;
    }
}

} // namespace
} // namespace yv::os
