// The application object's forwarders: each entry asks its service at the time of the call, with the
// caller's arguments, and answers what the service answered; without the service it answers the neutral
// value.
#include "platform/app/YvAppImpl.h"

#include "platform/app/YvComponentTable.h"
#include "platform/app/tests/AppRenderTestDoubles.h"
#include "platform/graphics/YvADLImpl.h"
#include "platform/graphics/YvNvidiaImpl.h"
#include "platform/store/YvSteamImpl.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace yv {
namespace {

// Every service records the calls it gets as text; the answers are set by the test.
std::vector<std::string> g_forwarded;

class ForwardSwapChain : public YvSwapChainImpl {
public:
    void PrePresent(uint32_t eye) override { g_forwarded.push_back("PrePresent " + std::to_string(eye)); }
    uint32_t GetApiKind() const override { return apiKind; }
    uint32_t GetOutputCount() const override { return outputCount; }
    SwapChainOutput GetOutput(uint32_t index) const override {
        g_forwarded.push_back("GetOutput " + std::to_string(index));
        SwapChainOutput output;
        output.left = int32_t(index) * 100;
        return output;
    }
    SwapChainOutput GetCurrentOutputDesc() const override {
        SwapChainOutput output;
        output.right = 1920;
        return output;
    }
    SwapChainDescription GetDescription() const override {
        SwapChainDescription description;
        description.width = 1280;
        return description;
    }
    uint32_t apiKind = 2;
    uint32_t outputCount = 1;
};

class ForwardNvidia : public YvNvidiaImpl {
public:
    bool IsStereoActive() const override { return stereo; }
    void SetStereoEye(uint32_t eye) override { g_forwarded.push_back("SetStereoEye " + std::to_string(eye)); }
    bool IgnoresStereoNotices() const override { return ignores; }
    bool stereo = false;
    bool ignores = false;
};

class ForwardADL : public YvADLImpl {
public:
    bool IsAvailable() const override { return available; }
    uint32_t GetGpuCount() const override { return 2; }
    bool available = false;
};

class ForwardD3D : public apptest::ThreadsTestD3D {
public:
    void* GetDevice11() const override { return device11 ? const_cast<ForwardD3D*>(this) : nullptr; }
    void* GetDevice12() const override { return device12 ? const_cast<ForwardD3D*>(this) : nullptr; }
    bool CheckFormatSupport(uint32_t format, uint32_t& support) const override {
        g_forwarded.push_back("CheckFormatSupport " + std::to_string(format));
        support = 0x5;
        return queryWorks;
    }
    void* GetProbeDevice() const override { return reinterpret_cast<void*>(0x1234); }
    bool device11 = false;
    bool device12 = false;
    bool queryWorks = true;
};

class ForwardWindow : public apptest::QuietTestWindow {
public:
    void* GetHandle() const override { return reinterpret_cast<void*>(0x77); }
    bool HasFocus() const override { return focus; }
    void SetQuitRequested(bool quit) override { g_forwarded.push_back(quit ? "quit" : "no quit"); }
    bool focus = true;
};

class ForwardSteam : public YvSteamImpl {
public:
    bool IsOverlayActive() override { return overlay; }
    bool overlay = false;
};

class YvAppForwardersTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_forwarded.clear();
        m_table.swapChain = &m_swapChain;
        m_table.nvidia = &m_nvidia;
        m_table.adl = &m_adl;
        m_table.d3d = &m_d3d;
        m_table.gameWindow = &m_window;
        m_table.steam = &m_steam;
        detail::g_componentTable = &m_table;
    }
    void TearDown() override { detail::g_componentTable = nullptr; }

    detail::ComponentTable m_table = {};
    ForwardSwapChain m_swapChain;
    ForwardNvidia m_nvidia;
    ForwardADL m_adl;
    ForwardD3D m_d3d;
    ForwardWindow m_window;
    ForwardSteam m_steam;
    YvAppImpl m_app;
};

TEST_F(YvAppForwardersTest, EachEntryAnswersFromItsService) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<std::string()> ask;
        std::string answer;
        std::vector<std::string> forwarded;
    };
    auto text = [](bool value) { return std::string(value ? "true" : "false"); };
    const std::vector<Case> cases = {
        {"output by index", nullptr, [&] { return std::to_string(m_app.GetSwapChainOutput(3).left); }, "300",
         {"GetOutput 3"}},
        {"pre-present", nullptr, [&] { m_app.PrePresent(0); return std::string(); }, "", {"PrePresent 0"}},
        {"api kind 2", nullptr, [&] { return text(m_app.IsSwapChainApiKind1()) + text(m_app.IsSwapChainApiKind2()); },
         "falsetrue", {}},
        {"api kind 1", [&] { m_swapChain.apiKind = 1; },
         [&] { return text(m_app.IsSwapChainApiKind1()) + text(m_app.IsSwapChainApiKind2()); }, "truefalse", {}},
        {"one output", nullptr, [&] { return text(m_app.HasMultipleOutputs()); }, "false", {}},
        {"two outputs", [&] { m_swapChain.outputCount = 2; }, [&] { return text(m_app.HasMultipleOutputs()); },
         "true", {}},
        {"description", nullptr, [&] { return std::to_string(m_app.GetSwapChainDescription().width); }, "1280",
         {}},
        {"current output", nullptr, [&] { return std::to_string(m_app.GetCurrentOutputDesc().right); }, "1920",
         {}},
        {"both quit entries", nullptr, [&] { m_app.RequestQuit(); m_app.RequestExit(); return std::string(); },
         "", {"quit", "quit"}},
        {"focused window", nullptr, [&] { return text(m_app.IsWindowActive()) + text(m_app.IsFocusLost()); },
         "truefalse", {}},
        {"window without focus", [&] { m_window.focus = false; },
         [&] { return text(m_app.IsWindowActive()) + text(m_app.IsFocusLost()); }, "falsetrue", {}},
        {"store overlay shown", [&] { m_steam.overlay = true; }, [&] { return text(m_app.IsFocusLost()); }, "true",
         {}},
        {"window handle", nullptr, [&] { return std::to_string(uintptr_t(m_app.GetWindowHandle())); }, "119", {}},
        {"format without a device", nullptr, [&] { return text(m_app.IsFormatSupported(28, 0x1)); }, "false", {}},
        {"format bits present", [&] { m_d3d.device11 = true; },
         [&] { return text(m_app.IsFormatSupported(28, 0x5)); }, "true", {"CheckFormatSupport 28"}},
        {"format bit missing", [&] { m_d3d.device11 = true; },
         [&] { return text(m_app.IsFormatSupported(28, 0x3)); }, "false", {"CheckFormatSupport 28"}},
        {"format query fails", [&] { m_d3d.device11 = true; m_d3d.queryWorks = false; },
         [&] { return text(m_app.IsFormatSupported(28, 0)); }, "false", {"CheckFormatSupport 28"}},
        {"format on Direct3D 12", [&] { m_d3d.device12 = true; },
         [&] { return text(m_app.IsFormatSupported(28, 0xFF)); }, "true", {}},
        {"AMD library absent", nullptr, [&] { return std::to_string(m_app.GetAmdGpuCount()); }, "0", {}},
        {"AMD library ready", [&] { m_adl.available = true; }, [&] { return std::to_string(m_app.GetAmdGpuCount()); },
         "2", {}},
        {"stereo eye without driver stereo", nullptr, [&] { m_app.SetStereoEye(1); return std::string(); }, "", {}},
        {"stereo eye with driver stereo", [&] { m_nvidia.stereo = true; },
         [&] { m_app.SetStereoEye(1); return std::string(); }, "", {"SetStereoEye 1"}},
        {"stereo notices", [&] { m_nvidia.ignores = true; }, [&] { return text(m_app.IgnoresStereoNotices()); },
         "true", {}},
        {"probe device", nullptr, [&] { return std::to_string(uintptr_t(m_app.GetProbeDevice())); }, "4660", {}},
        {"constant entries", nullptr,
         [&] {
             return text(m_app.ReservedTrue()) + text(m_app.ReservedFalseA()) + text(m_app.ReservedFalseB()) +
                    text(m_app.TakeReservedFlagA()) + text(m_app.TakeReservedFlagB()) +
                    std::to_string(m_app.ReservedZero());
         },
         "truefalsefalsefalsefalse0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_swapChain = ForwardSwapChain();
        m_nvidia = ForwardNvidia();
        m_adl = ForwardADL();
        m_d3d.device11 = m_d3d.device12 = false;
        m_d3d.queryWorks = true;
        m_window.focus = true;
        m_steam.overlay = false;
        g_forwarded.clear();
        if (c.arrange) {
            c.arrange();
        }
        EXPECT_EQ(c.ask(), c.answer);
        EXPECT_EQ(g_forwarded, c.forwarded);
    }
}

// Without the services every forwarder answers its neutral value and calls nothing.
TEST_F(YvAppForwardersTest, WithoutServicesTheEntriesAnswerNeutrally) {
    detail::g_componentTable = nullptr;
    m_app.PrePresent(0);
    m_app.SetStereoEye(1);
    EXPECT_EQ(m_app.GetSwapChainOutput(0).left, 0);
    EXPECT_FALSE(m_app.IsSwapChainApiKind1());
    EXPECT_FALSE(m_app.IsSwapChainApiKind2());
    EXPECT_FALSE(m_app.HasMultipleOutputs());
    EXPECT_EQ(m_app.GetSwapChainDescription().width, 0u);
    EXPECT_FALSE(m_app.IsWindowActive());
    EXPECT_TRUE(m_app.IsFocusLost());
    EXPECT_EQ(m_app.GetWindowHandle(), nullptr);
    EXPECT_FALSE(m_app.IsFormatSupported(28, 0));
    EXPECT_EQ(m_app.GetAmdGpuCount(), 0u);
    EXPECT_FALSE(m_app.IgnoresStereoNotices());
    EXPECT_EQ(m_app.GetProbeDevice(), nullptr);
    EXPECT_TRUE(g_forwarded.empty());
}

} // namespace
} // namespace yv
