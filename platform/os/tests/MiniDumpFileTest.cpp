#include "platform/os/MiniDumpFile.h"

#include "platform/os/tests/MiniDumpReader.h"
#include "testing/TempDir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace yv::os {
namespace {

TEST(MiniDumpFileTest, StreamsCarryTheExceptionThreadModulesAndComment) {
    ash::testing::TempDir dir;
    const std::string path = dir / "test.mdmp";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const char comment[] = "the last lines of the log";
    const MiniDumpContent content = {0xC0000005, 0x1234, nullptr, 77, comment, sizeof(comment)};
    ASSERT_TRUE(WriteMiniDump(fd, content));
    ::close(fd);

    const std::string dump = ash::testing::ReadFile(path);
    EXPECT_EQ(DumpRead32(dump, 0), MiniDumpSignature);
    EXPECT_EQ(DumpRead32(dump, 4) & 0xFFFF, MiniDumpVersion);
    EXPECT_EQ(DumpRead32(dump, 8), 5u);

    const std::string exception = DumpStream(dump, MiniDumpExceptionStream);
    ASSERT_EQ(exception.size(), 168u);
    EXPECT_EQ(DumpRead32(exception, 0), 77u);
    EXPECT_EQ(DumpRead32(exception, 8), 0xC0000005u);
    EXPECT_EQ(DumpRead64(exception, 24), 0x1234u);
    const uint32_t contextRva = DumpRead32(exception, 164);
    EXPECT_EQ(DumpRead32(exception, 160), 1232u);
    EXPECT_NE(DumpRead64(dump, contextRva + 248), 0u) << "the instruction pointer";

    const std::string threads = DumpStream(dump, MiniDumpThreadListStream);
    ASSERT_EQ(DumpRead32(threads, 0), 1u);
    EXPECT_EQ(DumpRead32(threads, 4), 77u);
    EXPECT_GT(DumpRead32(threads, 4 + 32), 0u) << "stack bytes were saved";
    EXPECT_EQ(DumpRead64(threads, 4 + 24), DumpRead64(dump, contextRva + 152)) << "the stack starts at rsp";

    const std::string modules = DumpStream(dump, MiniDumpModuleListStream);
    const uint32_t moduleCount = DumpRead32(modules, 0);
    ASSERT_GT(moduleCount, 1u);
    bool sawTestBinary = false;
    for (uint32_t i = 0; i < moduleCount; ++i) {
        const uint32_t nameRva = DumpRead32(modules, 4 + i * 108 + 20);
        const uint32_t bytes = DumpRead32(dump, nameRva);
        std::string name;
        for (uint32_t c = 0; c < bytes / 2; ++c) {
            name += static_cast<char>(dump[nameRva + 4 + c * 2]);
        }
        sawTestBinary = sawTestBinary || name.find("/yv_os_tests") != std::string::npos;
    }
    EXPECT_TRUE(sawTestBinary);

    EXPECT_EQ(DumpStream(dump, MiniDumpCommentStreamA), std::string(comment, sizeof(comment)));
}

} // namespace
} // namespace yv::os
