#include "platform/crash/CrashReportClient.h"

#include "testing/TempDir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace yv {
namespace {

const CrashReportClient::Annotation* FindClientAnnotation(const CrashReportClient& client,
                                                          const std::string& key) {
    for (size_t i = 0; i < CrashReportClient::AnnotationCount; ++i) {
        if (key == client.GetAnnotations()[i].key) {
            return &client.GetAnnotations()[i];
        }
    }
    return nullptr;
}

TEST(CrashReportClientTest, HandlersThatCannotRunLeaveReportingOff) {
    ash::testing::TempDir dir;
    for (const char* handler : {"/nonexistent/handler", "/bin/true", "/bin/false"}) {
        CrashReportClient client;
        EXPECT_FALSE(client.Start(handler, dir / "db/", "http://127.0.0.1:1", "token", "")) << handler;
        EXPECT_FALSE(client.IsRunning());
        os::CrashException exception = {};
        EXPECT_FALSE(client.WriteReport(exception, 1, "c", 2));
    }
}

TEST(CrashReportClientTest, DictionaryKeepsSixtyFourCutEntries) {
    CrashReportClient client;
    client.SetAnnotation("Level", "Cave");
    client.SetAnnotation("Level", "Peak");
    client.SetAnnotation("", "ignored");
    client.SetAnnotation(std::string(300, 'k').c_str(), std::string(300, 'v').c_str());
    ASSERT_NE(FindClientAnnotation(client, "Level"), nullptr);
    EXPECT_STREQ(FindClientAnnotation(client, "Level")->value, "Peak");
    const CrashReportClient::Annotation* cut = FindClientAnnotation(client, std::string(255, 'k'));
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(std::strlen(cut->value), 255u);

    client.RemoveAnnotation("Level");
    EXPECT_EQ(FindClientAnnotation(client, "Level"), nullptr);
    for (int i = 0; i < 70; ++i) {
        client.SetAnnotation(("key" + std::to_string(i)).c_str(), "v");
    }
    EXPECT_NE(FindClientAnnotation(client, "key62"), nullptr) << "the slot freed by the removal is reused";
    EXPECT_EQ(FindClientAnnotation(client, "key63"), nullptr) << "a full dictionary drops new keys";
}

} // namespace
} // namespace yv
