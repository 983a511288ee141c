#include "platform/crash/YvMiniDumpImpl.h"

#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvText.h"
#include "testing/RecordingLog.h"
#include "testing/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace yv {
namespace {

class MiniDumpTestApp : public YvAppImpl {
public:
    const char* GetProductName() const override { return "Ashgrove"; }
    const char* GetVersionText() const override { return "v1.0 build 1.2_64"; }
    const wchar_t* GetDocumentsFolder() const override { return documents.c_str(); }
    WString documents;
};

class YvMiniDumpImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_app.documents = Utf8ToWide(m_dir.Path() + "/");
        m_table.app = &m_app;
        m_table.log = &m_log;
        detail::g_componentTable = &m_table;
    }
    void TearDown() override { detail::g_componentTable = nullptr; }

    ash::testing::TempDir m_dir;
    ash::testing::RecordingLog m_log;
    MiniDumpTestApp m_app;
    detail::ComponentTable m_table{};
    YvMiniDumpImpl m_miniDump;
};

const os::LocalTime MiniDumpTestTime = {2026, 3, 4, 5, 6, 7, 890};

TEST_F(YvMiniDumpImplTest, OneDumpPerRunNamedAfterProductVersionAndTime) {
    EXPECT_FALSE(m_miniDump.Write(nullptr, MiniDumpTestTime, "c", 2, true)) << "no save dialog: cancelled";
    ASSERT_TRUE(m_miniDump.Write(nullptr, MiniDumpTestTime, "comment", 8, false));
    const std::string path = m_dir / "Ashgrove-v1.0 build 1.2_64 2026-03-04-05-06-07.mdmp";
    EXPECT_TRUE(ash::testing::FileExists(path));
    EXPECT_FALSE(m_miniDump.Write(nullptr, MiniDumpTestTime, "again", 6, false));
    EXPECT_EQ(m_log.Texts("Crash"), std::vector<std::string>{"Created minidump at \"" + path + "\"."});
}

TEST_F(YvMiniDumpImplTest, UnwritableFolderIsLogged) {
    m_app.documents = L"/nonexistent-folder/";
    EXPECT_FALSE(m_miniDump.Write(nullptr, MiniDumpTestTime, nullptr, 0, false));
    EXPECT_EQ(
        m_log.Texts("Crash"),
        std::vector<std::string>{"Could not open minidump file \"/nonexistent-folder/Ashgrove-v1.0 build "
                                 "1.2_64 2026-03-04-05-06-07.mdmp\" for writing (error: 0x2)"});
}

} // namespace
} // namespace yv
