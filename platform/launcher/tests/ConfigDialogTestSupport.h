// Shared by the options dialog's tests: a component table with the real application object (validation),
// settings (presets), localization and benchmark, a scripted monitor list, switchable Direct3D, vendor and
// DLSS answers, and a runner that acts on the dialog through its messages without a window.
#pragma once

#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvLocalizationImpl.h"
#include "platform/benchmark/YvBenchmarkImpl.h"
#include "platform/graphics/YvMonitorImpl.h"
#include "platform/launcher/ConfigDialogRunner.h"
#include "platform/launcher/YvConfigDialogImpl.h"
#include "platform/os/Screen.h"
#include "platform/settings/YvSettingsImpl.h"
#include "testing/DisplayTestSupport.h"
#include "testing/PlatformHome.h"
#include "testing/RecordingLog.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace yv::config_test {

using ash::testing::FlagD3D;
using ash::testing::FlagDLSS;
using ash::testing::Mode;
using ash::testing::VendorDXGI;

// The application object with a settings key, so that the settings store can save.
class KeyedApp : public YvAppImpl {
public:
    KeyedApp() { m_testConfig.registryKey = "Software\\Ashgrove Tests\\Options"; }
    const AppConfig& GetConfig() const override { return m_testConfig; }

private:
    AppConfig m_testConfig;
};

// Texts of the keys a test gives; every other key shows as "?" and the key.
class TableTexts : public Localization::GameInterface {
public:
    bool GetTextByKey(String& out, int category, const char* key) override {
        asked.push_back({category, key});
        const auto found = texts.find(key);
        if (found == texts.end()) {
            return false;
        }
        out = found->second.c_str();
        return true;
    }
    bool GetTextByNumber(String&, int, int) override { return false; }

    std::map<std::string, std::string> texts;
    std::vector<std::pair<int, std::string>> asked;
};

class HeaderResources : public IYvResourceLoader {
public:
    void RegisterGameInterface(ResourceLoader::GameInterface*) override {}
    bool HasGameResource(const char*) override { return false; }
    PictureHandle LoadImage(const char* name, os::PictureType, int, int, uint32_t) override {
        return LoadBitmap(name);
    }
    PictureHandle LoadBitmap(const char* name) override {
        requested.push_back(name);
        if (!available) {
            return nullptr;
        }
        auto* picture = new os::Picture;
        picture->width = width;
        picture->height = height;
        picture->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFF30506Cu);
        return picture;
    }
    PictureHandle LoadIcon(const char*) override { return nullptr; }
    PictureHandle LoadCursor(const char*) override { return nullptr; }

    bool available = true;
    int width = 600;
    int height = 50;
    std::vector<std::string> requested;
};

// Runs the script on the opened dialog; without a script the window "cannot be created" (-1).
class ScriptedRunner : public ConfigDialogRunner {
public:
    using Script = std::function<void(YvConfigDialogImpl& dialog, ConfigDialogWindow& window)>;

    int RunModal(YvConfigDialogImpl& dialog, void* owner) override {
        ++runs;
        owners.push_back(owner);
        if (!script) {
            return -1;
        }
        dialog.InitDialog();
        script(dialog, *dialog.GetWindow());
        return dialog.GetWindow()->IsEnded() ? dialog.GetWindow()->GetEndCode() : 0;
    }

    Script script;
    int runs = 0;
    std::vector<void*> owners;
};

// The persisted fields whose values differ between two records, by value name.
inline std::vector<std::string> ChangedFields(const DisplaySettings& a, const DisplaySettings& b) {
    std::vector<std::string> changed;
#define YV_CONFIG_TEST_COMPARE(field, name, type)                                                            \
    if (!(a.field == b.field)) {                                                                             \
        changed.push_back(name);                                                                             \
    }
    YV_DISPLAY_SETTING_LIST(YV_CONFIG_TEST_COMPARE)
#undef YV_CONFIG_TEST_COMPARE
    return changed;
}

class ConfigDialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        os::SetPrimaryScreenSizeForTesting(&m_screen);
        Vector<MonitorDesc> monitors(2);
        MonitorDesc& main = monitors[0];
        ash::testing::DescribeFullHdMainMonitor(main);
        main.displayModes = {Mode(1280, 720, 60), Mode(1920, 1080, 60), Mode(1920, 1080, 144),
                             Mode(2560, 1440, 60), Mode(1920, 1080, 60)};
        main.displayModes[4].dlss = true;

        MonitorDesc& side = monitors[1];
        side.name = "2 (Main(1))";
        side.monitorRect = {1920, 0, 3840, 1080};
        side.workArea = {0, 0, 1920, 1080};
        side.stereoSupported = true;
        side.hdrSupported = true;
        side.hdr.maxLuminance = 1000.0f;
        side.displayModes = {Mode(1920, 1080, 60),  Mode(1920, 1080, 100), Mode(1920, 1080, 60),
                             Mode(1920, 1080, 120), Mode(5760, 1080, 60),  Mode(3840, 1080, 60)};
        side.displayModes[2].hdr = true;
        side.displayModes[3].stereoKind = 3;
        SpannedModeInfo& span = side.displayModes[4].spannedMode;
        span.kind = 1;
        span.primaryWidth = 1920;
        span.primaryHeight = 1080;
        span.totalWidth = 5760;
        span.totalHeight = 1080;
        side.displayModes[5].spannedMode = span;
        side.displayModes[5].spannedMode.kind = 2;
        side.displayModes[5].spannedMode.totalWidth = 3840;
        m_monitor.ReplaceMonitors(monitors);

        m_localization.RegisterGameInterface(&m_texts);
        m_table.app = &m_app;
        m_table.log = &m_log;
        m_table.monitor = &m_monitor;
        m_table.d3d = &m_d3d;
        m_table.dxgi = &m_dxgi;
        m_table.dlss = &m_dlss;
        m_table.settings = &m_settings;
        m_table.localization = &m_localization;
        m_table.benchmark = &m_benchmark;
        m_table.configDialog = &m_dialog;
        detail::g_componentTable = &m_table;
        m_dialog.SetRunner(&m_runner);

        // A record that this machine keeps as it is: validation and the dialog change nothing in it.
        m_record = ash::testing::FullHdRecord();
    }
    void TearDown() override {
        detail::g_componentTable = nullptr;
        os::SetPrimaryScreenSizeForTesting(nullptr);
    }

    // Opens the dialog on the record, runs the script and ends it with the given button (OK or Cancel)
    // unless the script ended it; the dialog's answer.
    bool Run(DisplaySettings& record, ScriptedRunner::Script script, int endWith = ConfigControl::Ok) {
        m_runner.script = [script, endWith](YvConfigDialogImpl& dialog, ConfigDialogWindow& window) {
            script(dialog, window);
            if (!window.IsEnded()) {
                dialog.OnCommand(endWith);
            }
        };
        return m_dialog.ShowDialog(record, nullptr);
    }
    // What the record becomes when the player does the script and presses OK.
    DisplaySettings Confirmed(DisplaySettings record, ScriptedRunner::Script script) {
        EXPECT_TRUE(Run(record, std::move(script)));
        return record;
    }

    // User actions: a check box toggled, a list entry picked, a tab chosen.
    static void Toggle(YvConfigDialogImpl& dialog, ConfigDialogWindow& window, int id) {
        window.SetChecked(id, !window.IsChecked(id));
        dialog.OnCommand(id);
    }
    static void Pick(YvConfigDialogImpl& dialog, ConfigDialogWindow& window, int id, int position) {
        window.SetSelection(id, position);
        dialog.OnListChanged(id);
    }
    // A list's entries as shown.
    static std::vector<std::string> Entries(const ConfigDialogWindow& window, int id) {
        std::vector<std::string> entries;
        if (const ConfigDialogControl* control = window.Find(id)) {
            for (const String& entry : control->entries) {
                entries.emplace_back(entry.c_str());
            }
        }
        return entries;
    }
    static bool Enabled(const ConfigDialogWindow& window, int id) {
        const ConfigDialogControl* control = window.Find(id);
        return control != nullptr && control->enabled;
    }

    const os::ScreenSize m_screen = {1920, 1080};
    ash::testing::PlatformHome m_home;
    ash::testing::RecordingLog m_log;
    YvMonitorImpl m_monitor;
    FlagD3D m_d3d;
    VendorDXGI m_dxgi;
    FlagDLSS m_dlss;
    YvSettingsImpl m_settings;
    TableTexts m_texts;
    YvLocalizationImpl m_localization;
    YvBenchmarkImpl m_benchmark;
    detail::ComponentTable m_table{};
    KeyedApp m_app;
    HeaderResources m_resources;
    YvConfigDialogImpl m_dialog{&m_resources};
    ScriptedRunner m_runner;
    DisplaySettings m_record;
};

} // namespace yv::config_test
