#include "platform/app/YvAppImpl.h"

#include <gtest/gtest.h>

namespace yv {
namespace {

TEST(YvAppImplTest, VersionTextAndWrappedNumber) {
    const VersionInfo version = {"Ashgrove", 1, 0, 1, 2};
    EXPECT_EQ(YvAppImpl::FormatVersionText(version), "v1.0 build 1.2_64");
    // 1 * 10000000000 wraps to 1410065408 in 32 bits; then + 1 * 10000 + 2 * 100 + 64.
    EXPECT_EQ(YvAppImpl::ComputeVersionNumber(version), 1410065408u + 10000u + 200u + 64u);
    const VersionInfo zero = {"Ashgrove", 0, 0, 0, 0};
    EXPECT_EQ(YvAppImpl::ComputeVersionNumber(zero), 64u);
}

TEST(YvAppImplTest, CommandLineSwitchesAreCaseSensitiveSubstrings) {
    struct Case {
        const char* line;
        bool porvik, benchmark, launcher, driverWarning;
    };
    const Case cases[] = {
        {"", false, false, true, true},
        {"-porvik -nolauncher", true, false, false, true},
        {"-benchmarkini \"a b.ini\"", false, true, true, true}, // contains "-benchmark"
        {"-NoLauncher -NODRIVERWARNING", false, false, true, true},
        {"x-nodriverwarningx", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        YvAppImpl app;
        app.ParseCommandLine(c.line);
        EXPECT_EQ(app.IsPorvikMode(), c.porvik);
        EXPECT_EQ(app.IsBenchmarkMode(), c.benchmark);
        EXPECT_EQ(app.IsLauncherEnabled(), c.launcher);
        EXPECT_EQ(app.IsDriverWarningEnabled(), c.driverWarning);
    }
}

} // namespace
} // namespace yv
