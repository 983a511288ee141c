#include "platform/settings/YvSettingsImpl.h"

#include "platform/app/IYvRenderer.h"
#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/graphics/YvD3DImpl.h"
#include "platform/graphics/YvDXGIImpl.h"
#include "platform/graphics/YvMonitorImpl.h"
#include "platform/graphics/YvSwapChainImpl.h"
#include "platform/os/Folders.h"
#include "platform/os/MessageBox.h"
#include "platform/os/Registry.h"
#include "platform/os/Screen.h"
#include "testing/ChildProcess.h"
#include "testing/NullRenderer.h"
#include "testing/PlatformHome.h"
#include "testing/RecordingLog.h"
#include "testing/ScriptedDialogs.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace yv {
namespace {

using ash::testing::PlatformHome;
using ash::testing::RunInChild;

constexpr const char* SettingsAppKey = "Software\\Korrin Halden\\Ashgrove";

// The application object with a settings key and a validation that the test can see.
class SettingsTestApp : public YvAppImpl {
public:
    SettingsTestApp() { m_testConfig.registryKey = SettingsAppKey; }
    const AppConfig& GetConfig() const override { return m_testConfig; }
    DisplaySettings& ValidateDisplaySettings(DisplaySettings& out, const DisplaySettings& in) override {
        ++validations;
        out = in;
        return out;
    }

    AppConfig m_testConfig;
    int validations = 0;
};

class YvSettingsImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateComponents(nullptr));
        m_realApp = detail::g_componentTable->app;
        detail::g_componentTable->app = &m_app;
        m_settings.Initialize();
    }
    void TearDown() override {
        detail::g_componentTable->app = m_realApp;
        DestroyComponents();
    }

    os::Registry& Store() { return os::Registry::ForApplication(SettingsAppKey); }
    std::string GroupKey(const char* group) {
        return group[0] == '\0' ? std::string(SettingsAppKey) : std::string(SettingsAppKey) + "\\" + group;
    }
    // The DWORD stored for a value, read straight from the store.
    int32_t StoredDword(const char* group, const char* name) {
        int32_t value = 0;
        uint32_t size = 4;
        uint32_t type = 0;
        EXPECT_EQ(Store().QueryValue(GroupKey(group), name, &type, &value, &size), os::RegSuccess) << name;
        EXPECT_EQ(type, os::RegDword) << name;
        return value;
    }

    PlatformHome m_home;
    SettingsTestApp m_app;
    IYvApp* m_realApp = nullptr;
    YvSettingsImpl m_settings;
};

TEST_F(YvSettingsImplTest, IntegerReadsTakeUpToFourBytesOfAnyType) {
    ASSERT_EQ(Store().CreateKey(GroupKey("Graphics")), os::RegSuccess);
    Store().SetValue(GroupKey("Graphics"), "Short", os::RegSz, "ab", 3);
    Store().SetValue(GroupKey("Graphics"), "Long", os::RegSz, "abcd", 5);
    int32_t value = 0;
    ASSERT_TRUE(m_settings.GetInt("Short", SettingsGroupGraphics, value));
    EXPECT_EQ(value, 0x006261);
    EXPECT_FALSE(m_settings.GetInt("Long", SettingsGroupGraphics, value));
    String text;
    EXPECT_TRUE(m_settings.GetString("Long", SettingsGroupGraphics, text));
    EXPECT_EQ(text, "abcd");
    // String reads require a string value.
    Store().SetValue(GroupKey("Graphics"), "Number", os::RegDword, "\x05\0\0\0", 4);
    EXPECT_FALSE(m_settings.GetString("Number", SettingsGroupGraphics, text));
}

TEST_F(YvSettingsImplTest, CacheAnswersBothGettersForAnyCachedName) {
    ASSERT_TRUE(m_settings.SetInt("Mixed", SettingsGroupGeneral, 5));
    String text = "unchanged";
    ASSERT_TRUE(m_settings.GetString("Mixed", SettingsGroupGeneral, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(StoredDword("", "Mixed"), 5) << "group 0 writes to the application key itself";

    ASSERT_TRUE(m_settings.SetString("Name", SettingsGroupInput, "Pad"));
    int32_t number = 7;
    ASSERT_TRUE(m_settings.GetInt("Name", SettingsGroupInput, number));
    EXPECT_EQ(number, 0);
}

TEST_F(YvSettingsImplTest, FloatsAreStoredAsTruncatedThousandths) {
    const float fallback = 0.35f;
    float value = 0.0f;
    ASSERT_TRUE(m_settings.GetFloatOrDefault("StereoNear", SettingsGroupGraphics, value, &fallback));
    EXPECT_FLOAT_EQ(value, 0.35f);
    EXPECT_EQ(StoredDword("Graphics", "StereoNear"), 350);

    ASSERT_TRUE(m_settings.SetFloat("Small", SettingsGroupEyetracking, -0.0015f));
    EXPECT_EQ(StoredDword("Eyetracking", "Small"), -1);
    YvSettingsImpl fresh; // an empty cache reads the store
    ASSERT_TRUE(fresh.GetFloat("Small", SettingsGroupEyetracking, value));
    EXPECT_FLOAT_EQ(value, -0.001f);

    ASSERT_TRUE(m_settings.SetFloat("Huge", SettingsGroupEyetracking, 1e30f));
    EXPECT_EQ(StoredDword("Eyetracking", "Huge"), INT32_MAX);
}

TEST_F(YvSettingsImplTest, DefaultGettersWriteTheDefaultOnlyForMissingValues) {
    const bool yes = true;
    bool flag = false;
    ASSERT_TRUE(m_settings.GetBoolOrDefault("FirstRun", SettingsGroupGeneral, flag, &yes));
    EXPECT_TRUE(flag);
    EXPECT_EQ(StoredDword("", "FirstRun"), 1);

    ASSERT_TRUE(m_settings.SetUInt("MaxFrameLatency", SettingsGroupGraphics, 3));
    const uint32_t two = 2;
    uint32_t latency = 0;
    ASSERT_TRUE(m_settings.GetUIntOrDefault("MaxFrameLatency", SettingsGroupGraphics, latency, &two));
    EXPECT_EQ(latency, 3u);

    String language;
    ASSERT_TRUE(m_settings.GetStringOrDefault("Lang", SettingsGroupGeneral, language, "english"));
    EXPECT_EQ(language, "english");
    YvSettingsImpl fresh;
    ASSERT_TRUE(fresh.GetString("Lang", SettingsGroupGeneral, language));
    EXPECT_EQ(language, "english");
}

TEST_F(YvSettingsImplTest, BadGroupsKeysAndNamesFail) {
    int32_t value = 0;
    EXPECT_FALSE(m_settings.SetInt("X", 6, 1));
    EXPECT_FALSE(m_settings.SetInt("X", -1, 1));
    EXPECT_FALSE(m_settings.SetInt(nullptr, SettingsGroupGeneral, 1));
    EXPECT_FALSE(m_settings.GetInt("Missing", SettingsGroupGraphics, value));
    const int32_t fallback = 4;
    EXPECT_FALSE(m_settings.GetIntOrDefault("X", 9, value, &fallback));

    // The key path and the group name must fit the 256/260-character path buffers.
    m_app.m_testConfig.registryKey = String(252, 'k');
    YvSettingsImpl longKey;
    EXPECT_FALSE(longKey.SetInt("X", SettingsGroupGraphics, 1)) << "253 + 8 characters and a terminator";
    EXPECT_TRUE(longKey.SetInt("X", SettingsGroupInput, 1)) << "253 + 5 characters and a terminator";
    YvSettingsImpl reader;
    EXPECT_FALSE(reader.GetInt("X", SettingsGroupInput, value)) << "integer reads have 256 characters";
    String text;
    EXPECT_FALSE(reader.GetString("X", SettingsGroupInput, text)) << "not a string value";

    m_app.m_testConfig.registryKey = "";
    YvSettingsImpl noKey;
    EXPECT_FALSE(noKey.SetInt("X", SettingsGroupGraphics, 1));
}

TEST_F(YvSettingsImplTest, DisplaySettingsSurviveARestartAndMissingValuesKeepDefaults) {
    DisplaySettings written;
    MakeDefaultDisplaySettings(written);
    written.VSync = true;
    written.WindowLeft = -20;
    written.FOVCorrection = 1.25f;
    written.HDRContrast = 1.0f;
    written.DLSS = 0;
    ASSERT_EQ(RunInChild([&] {
                  // A process of its own: its store and cache end with it.
                  SettingsTestApp app;
                  detail::g_componentTable->app = &app;
                  YvSettingsImpl settings;
                  settings.Initialize();
                  return settings.WriteDisplaySettings(written, false) ? 0 : 1;
              }),
              0);

    DisplaySettings read;
    ASSERT_TRUE(m_settings.ReadDisplaySettings(read, false));
    // Floats keep three decimals.
    EXPECT_NEAR(read.StereoSeparation, 0.022f, 1e-6f);
    EXPECT_NEAR(read.StereoNearSeparationMultiplier, 0.35f, 1e-6f);
    EXPECT_NEAR(read.FOVCorrection, 1.25f, 1e-6f);
    read.StereoSeparation = written.StereoSeparation;
    read.StereoNearSeparationMultiplier = written.StereoNearSeparationMultiplier;
    read.FOVCorrection = written.FOVCorrection;
    EXPECT_EQ(read, written);
    EXPECT_EQ(StoredDword("Graphics", "HDRContrast"), 1065353216) << "raw IEEE bits";
    EXPECT_EQ(StoredDword("Graphics", "FOVCorrection"), 1250);

    // The head-mounted group has no values: nothing is found and every field keeps what it held.
    DisplaySettings untouched;
    MakeDefaultDisplaySettings(untouched);
    DisplaySettings vr = untouched;
    EXPECT_FALSE(m_settings.ReadDisplaySettings(vr, true));
    EXPECT_EQ(vr, untouched);
}

// A line appended to the file that does not read costs no setting: the player's values stay, and the
// store's report of the line reaches the platform log.
TEST_F(YvSettingsImplTest, ADamagedLineCostsNoOtherSettingAndIsReportedByTheStore) {
    const std::string path = os::Registry::FilePathFor(SettingsAppKey);
    ASSERT_TRUE(os::CreateDirectories(path.substr(0, path.rfind('/'))));
    ASSERT_TRUE(ash::testing::WriteFile(path,
                                        "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Korrin Halden\\Ashgrove\\"
                                        "Graphics]\n\"Bloom\"=dword:00000000\n\"Broken\"=dword:12\n"));

    ash::testing::RecordingLog log;
    IYvLog* realLog = detail::g_componentTable->log;
    detail::g_componentTable->log = &log;
    YvSettingsImpl settings;
    settings.Initialize();
    const bool on = true;
    bool bloom = true;
    const bool read = settings.GetBoolOrDefault("Bloom", SettingsGroupGraphics, bloom, &on);
    detail::g_componentTable->log = realLog;

    EXPECT_TRUE(read);
    EXPECT_FALSE(bloom) << "the stored 0, not the default";
    EXPECT_EQ(log.Texts("Registry"),
              std::vector<std::string>{"Settings file \"" + path +
                                       "\", line 5 is skipped (bad dword): \"Broken\"=dword:12"});
    EXPECT_TRUE(log.Texts("Settings").empty()) << "the settings component logs nothing itself";
}

TEST_F(YvSettingsImplTest, DefaultWindowIsThreeQuartersOfTheScreenAtSixteenByNine) {
    struct Case {
        int width, height;
        uint32_t windowWidth, windowHeight;
        int left, top;
    };
    const Case cases[] = {
        {2560, 1080, 1440, 810, 560, 135},
        {1920, 1200, 1440, 810, 240, 195},
        {1920, 1080, 1440, 810, 240, 135},
        {1024, 768, 768, 432, 128, 168},
    };
    // Without a monitor service the size is the system metrics' screen size.
    IYvMonitor* realMonitor = detail::g_componentTable->monitor;
    detail::g_componentTable->monitor = nullptr;
    for (const Case& c : cases) {
        const os::ScreenSize screen = {c.width, c.height};
        os::SetPrimaryScreenSizeForTesting(&screen);
        DisplaySettings settings;
        MakeDefaultDisplaySettings(settings);
        EXPECT_EQ(settings.WindowWidth, c.windowWidth) << c.width << "x" << c.height;
        EXPECT_EQ(settings.WindowHeight, c.windowHeight) << c.width << "x" << c.height;
        EXPECT_EQ(settings.WindowLeft, c.left) << c.width << "x" << c.height;
        EXPECT_EQ(settings.WindowTop, c.top) << c.width << "x" << c.height;
        EXPECT_EQ(settings.UserWindowWidth, c.windowWidth);
        EXPECT_EQ(settings.UserWindowHeight, c.windowHeight);
        EXPECT_EQ(settings.FullscreenWidth, static_cast<uint32_t>(c.width));
        EXPECT_EQ(settings.FullscreenHeight, static_cast<uint32_t>(c.height));
    }

    // With one, the largest resolution of monitor 0 counts, whatever the screen metrics say.
    YvMonitorImpl monitor;
    Vector<MonitorDesc> monitors(2);
    for (MonitorDesc& desc : monitors) {
        desc.displayModes.resize(3);
        desc.displayModes[0].width = 1280;
        desc.displayModes[0].height = 720;
        desc.displayModes[1].width = 2560;
        desc.displayModes[1].height = 1080;
        desc.displayModes[2].width = 1920;
        desc.displayModes[2].height = 1200;
    }
    monitors[1].displayModes[1].width = 3840;
    monitor.ReplaceMonitors(monitors);
    detail::g_componentTable->monitor = &monitor;
    DisplaySettings settings;
    MakeDefaultDisplaySettings(settings);
    EXPECT_EQ(settings.FullscreenWidth, 2560u);
    EXPECT_EQ(settings.FullscreenHeight, 1080u);
    EXPECT_EQ(settings.WindowWidth, 1440u);
    EXPECT_EQ(settings.WindowLeft, 560);
    detail::g_componentTable->monitor = realMonitor;
    os::SetPrimaryScreenSizeForTesting(nullptr);
}

TEST_F(YvSettingsImplTest, EqualityIgnoresOnlyTheUnreadFields) {
    DisplaySettings a;
    MakeDefaultDisplaySettings(a);
    DisplaySettings b = a;
    b.CheckerBoard = !a.CheckerBoard;
    b.UseDX12 = !a.UseDX12;
    b.DefaultMaxNitsSet = !a.DefaultMaxNitsSet;
    b.Scale = 3.0f;
    EXPECT_TRUE(a == b);
    b = a;
    b.ForceSwapChainRecreate = true;
    EXPECT_TRUE(a != b);
    b = a;
    b.ReservedFlags[2] = true;
    EXPECT_TRUE(a != b);
    b = a;
    b.StereoPopOut = 5.5f;
    EXPECT_TRUE(a != b);
}

TEST_F(YvSettingsImplTest, DescriptorTableFollowsThePositionOrder) {
    const Vector<SettingDescriptor>& descriptors = m_settings.GetDescriptors();
    ASSERT_EQ(descriptors.size(), 57u);
    EXPECT_STREQ(descriptors[0].name, "Fullscreen");
    EXPECT_STREQ(descriptors[27].name, "MotionBlur");
    EXPECT_STREQ(descriptors[28].name, "AmbientOcclusionQuality");
    EXPECT_STREQ(descriptors[41].name, "DefaultMaxNitsSet");
    EXPECT_STREQ(descriptors[48].name, "DLSS Previous");
    EXPECT_EQ(descriptors[48].nameLength, 13u);
    EXPECT_EQ(descriptors[56].type, SettingType::UInt);
    EXPECT_EQ(m_settings.FindSetting("TressFX"), &descriptors[35]);
    EXPECT_EQ(m_settings.FindSetting("tressfx"), nullptr);
    EXPECT_EQ(m_settings.FindSetting("HairQuality"), nullptr);
    EXPECT_EQ(YvSettingsImpl().FindSetting("TressFX"), nullptr) << "no descriptors before Initialize";
}

TEST_F(YvSettingsImplTest, ExportWritesOneLinePerValueAndItsHairLineDoesNotImport) {
    DisplaySettings settings;
    MakeDefaultDisplaySettings(settings);
    String text;
    ASSERT_TRUE(m_settings.ExportText(settings, text));
    EXPECT_EQ(text.substr(0, 38), "Fullscreen=true\r\nExclusiveFullscreen=f");
    EXPECT_NE(text.find("\r\nWindowLeft=240\r\n"), String::npos);
    EXPECT_NE(text.find("\r\nFOVCorrection=1.000000\r\n"), String::npos);
    EXPECT_NE(text.find("\r\nHairQuality=1\r\n"), String::npos);
    EXPECT_NE(text.find("\r\nDLSS Previous=3\r\n"), String::npos);
    EXPECT_EQ(text.substr(text.size() - 26), "\r\nHDRContrast=1065353216\r\n");

    DisplaySettings out;
    out.Monitor = 77;
    String error;
    EXPECT_FALSE(m_settings.ImportText(out, text.c_str(), &error));
    EXPECT_EQ(error, "Unknown parameter found: \"HairQuality=1\".");
    EXPECT_EQ(out.Monitor, 77u) << "the out record stays unchanged";
}

TEST_F(YvSettingsImplTest, ImportReadsValuesAndReportsTheFailingLine) {
    struct Case {
        const char* text;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {"", true, ""},
        {"VSync= true\r\nMonitor=  2\nFOVCorrection=0.5\r\n\r\nWindowLeft=-3", true, ""},
        {"Monitor =2", false, "Unknown parameter found: \"Monitor =2\"."},
        {"VSync=true\r\nMonitor", false, "Missing equality sign in: \"Monitor\"."},
        {"VSync=yes", false, "Error while reading \"VSync=yes\"."},
        {"Monitor=two", false, "Error while reading \"Monitor=two\"."},
        {"WindowLeft=99999999999", false, "Error while reading \"WindowLeft=99999999999\"."},
    };
    for (const Case& c : cases) {
        DisplaySettings out;
        out.Monitor = 77;
        String error;
        EXPECT_EQ(m_settings.ImportText(out, c.text, &error), c.ok) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        if (!c.ok) {
            EXPECT_EQ(out.Monitor, 77u) << c.text;
        }
    }
    DisplaySettings out;
    ASSERT_TRUE(m_settings.ImportText(out, cases[1].text, nullptr));
    EXPECT_TRUE(out.VSync);
    EXPECT_EQ(out.Monitor, 2u);
    EXPECT_FLOAT_EQ(out.FOVCorrection, 0.5f);
    EXPECT_EQ(out.WindowLeft, -3);
    DisplaySettings defaults;
    MakeDefaultDisplaySettings(defaults);
    ASSERT_TRUE(m_settings.ImportText(out, "", nullptr));
    EXPECT_EQ(out, defaults);
}

TEST_F(YvSettingsImplTest, PresetsApplyAndAreFoundAfterValidation) {
    for (uint32_t index = 0; index < YvSettingsImpl::PresetCount; ++index) {
        DisplaySettings settings;
        MakeDefaultDisplaySettings(settings);
        settings.RayTracing = 2;
        settings.LensFlares = false;
        m_settings.ApplyPreset(index, settings);
        EXPECT_EQ(settings.RayTracing, 0u);
        EXPECT_FALSE(settings.LensFlares) << "not a preset field";
        EXPECT_EQ(m_settings.FindPreset(settings), index);
    }
    EXPECT_GT(m_app.validations, 0);

    DisplaySettings custom;
    m_settings.ApplyPreset(4, custom);
    custom.ShadowQuality = 0;
    EXPECT_EQ(m_settings.FindPreset(custom), YvSettingsImpl::CustomPreset);

    // Stereoscopic mode 3 compares only the first ten fields.
    DisplaySettings stereo;
    m_settings.ApplyPreset(3, stereo);
    stereo.Stereoscopic3DMode = 3;
    stereo.Bloom = false;
    stereo.DOFQuality = 0;
    EXPECT_EQ(m_settings.FindPreset(stereo), 3u);
    stereo.Stereoscopic3DMode = 0;
    EXPECT_EQ(m_settings.FindPreset(stereo), YvSettingsImpl::CustomPreset);
}

// The application's start-up over the real settings component and store: what the start-up writes (the
// languages the game picks, the first run's display settings and flags, the game's renderer writing every
// display setting as it starts) reaches the file in one write, at the first frame.
class StartUpWritingRenderer : public ash::testing::NullRenderer {
public:
    void Initialize(void* const*) override {
        DisplaySettings settings;
        MakeDefaultDisplaySettings(settings);
        GetSettings()->ReadDisplaySettings(settings, false);
        GetSettings()->WriteDisplaySettings(settings, false);
    }
    void GetFirstRunDisplaySettings(DisplaySettings& out) override { out.Bloom = false; }
};

// One start-up in a child process of its own, as a start of the game is: 10 plus the number of settings
// writes at the first frame, or an error code of 100 and above (a child that dies answers neither).
int CountStartUpWrites() {
    return RunInChild([] {
        ash::testing::RecordingLog log;
        YvSettingsImpl settings;
        YvD3DImpl d3d;
        YvDXGIImpl dxgi;
        YvSwapChainImpl swapChain;
        YvMonitorImpl monitor;
        StartUpWritingRenderer renderer;
        detail::ComponentTable table{};
        table.log = &log;
        table.settings = &settings;
        table.d3d = &d3d;
        table.dxgi = &dxgi;
        table.swapChain = &swapChain;
        table.monitor = &monitor;
        detail::g_componentTable = &table;
        // The box about a missing graphics driver is answered with OK.
        ash::testing::ScriptedDialogPresenter dialogs;
        dialogs.Script({ash::testing::ScriptedDialogPresenter::Command(os::MessageBoxOk)});
        os::SetDialogPresenter(&dialogs);
        const int result = [&] {
            // Destroyed first: its threads end while everything they use still exists.
            YvAppImpl app;
            table.app = &app;
            AppConfig config;
            config.instance = &ash::testing::TestModule();
            config.commandLine = "-nolauncher";
            config.registryKey = SettingsAppKey;
            if (!app.PreInit(config)) {
                return 100;
            }
            // The game picks its languages between pre-initialisation and start-up.
            const int32_t english = 1;
            int32_t language = 0;
            settings.GetIntOrDefault("TextLanguage", SettingsGroupGeneral, language, &english);
            settings.SetInt("TextLanguage", SettingsGroupGeneral, english);
            if (!app.StartUp(&renderer) || !app.CreateWindowAndRenderer(nullptr, 0)) {
                return 101;
            }
            os::Registry& store = os::Registry::ForApplication(SettingsAppKey);
            if (store.FileWriteCount() != 0) {
                return 102; // written before start-up was over
            }
            app.UpdateFrame(0.016f);
            const uint64_t writes = store.FileWriteCount();
            app.UpdateFrame(0.016f);
            app.Shutdown();
            return writes == store.FileWriteCount() && writes < 10 ? static_cast<int>(10 + writes) : 103;
        }();
        os::SetDialogPresenter(nullptr);
        detail::g_componentTable = nullptr;
        return result;
    });
}

TEST(YvSettingsImplStartUpTest, AStartUpWritesTheSettingsOnceAndAStartThatChangesNothingWritesNone) {
    PlatformHome home;
    EXPECT_EQ(CountStartUpWrites(), 10 + 1) << "the first run";
    os::Registry stored(os::Registry::FilePathFor(SettingsAppKey));
    int32_t value = -1;
    uint32_t size = 4;
    ASSERT_EQ(stored.QueryValue(SettingsAppKey, "FirstRun", nullptr, &value, &size), os::RegSuccess);
    EXPECT_EQ(value, 0);
    ASSERT_EQ(stored.QueryValue(SettingsAppKey, "TextLanguage", nullptr, &value, &size), os::RegSuccess);
    EXPECT_EQ(value, 1);
    const std::string graphics = std::string(SettingsAppKey) + "\\Graphics";
    ASSERT_EQ(stored.QueryValue(graphics, "Bloom", nullptr, &value, &size), os::RegSuccess);
    EXPECT_EQ(value, 0) << "the first run's display settings";
    ASSERT_EQ(stored.QueryValue(graphics, "HDRContrast", nullptr, &value, &size), os::RegSuccess);

    EXPECT_EQ(CountStartUpWrites(), 10 + 0) << "a later run that changes nothing";

    // A line that does not read: the next start keeps every readable value, keeps the damaged original
    // beside the file and writes the file back once without the line; the start after that writes nothing.
    const std::string path = os::Registry::FilePathFor(SettingsAppKey);
    const std::string damaged = ash::testing::ReadFile(path) + "\"Broken\"=dword:12\n";
    ASSERT_TRUE(ash::testing::WriteFile(path, damaged));
    EXPECT_EQ(CountStartUpWrites(), 10 + 1) << "the repair";
    const std::string repaired = ash::testing::ReadFile(path);
    EXPECT_EQ(repaired.find("Broken"), std::string::npos);
    os::Registry reread(path);
    ASSERT_EQ(reread.QueryValue(graphics, "Bloom", nullptr, &value, &size), os::RegSuccess);
    EXPECT_EQ(value, 0) << "the player's value survived";
    std::vector<std::string> kept;
    const std::string folder = path.substr(0, path.rfind('/'));
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().filename().string().rfind("registry.reg.bad-", 0) == 0) {
            kept.push_back(ash::testing::ReadFile(file.path().string()));
        }
    }
    EXPECT_EQ(kept, std::vector<std::string>{damaged});
    EXPECT_EQ(CountStartUpWrites(), 10 + 0) << "the repaired file needs nothing";
}

} // namespace
} // namespace yv
