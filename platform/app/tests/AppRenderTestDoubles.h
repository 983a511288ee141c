// Render-side test doubles of the application object's tests: a D3D service and a swap chain that record
// what ran on which thread, and a game window whose operations do nothing.
#pragma once

#include "platform/graphics/YvD3DImpl.h"
#include "platform/graphics/YvSwapChainImpl.h"
#include "platform/os/Event.h"
#include "platform/os/System.h"
#include "platform/window/IYvGameWindow.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace yv::apptest {

// Render-command fakes: record what ran on which thread; Present can be held until the test lets it go.
class ThreadsTestD3D : public YvD3DImpl {
public:
    bool CreateDevice(const DisplaySettings& settings) override {
        Record("device", settings);
        return m_deviceResult;
    }
    bool CreateProbeDevice(IDXGIAdapter*) override {
        probes.fetch_add(1);
        Record("probe", DisplaySettings());
        return false;
    }
    void Record(const char* what, const DisplaySettings& settings) {
        std::lock_guard<std::mutex> lock(m_mutex);
        calls.push_back(what);
        threads.push_back(os::GetCurrentThreadId());
        widths.push_back(settings.WindowWidth);
    }
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return calls;
    }

    bool m_deviceResult = true;
    std::atomic<int> probes{0};
    std::mutex m_mutex;
    std::vector<std::string> calls;
    std::vector<uint32_t> threads;
    std::vector<uint32_t> widths;
};

class ThreadsTestSwapChain : public YvSwapChainImpl {
public:
    explicit ThreadsTestSwapChain(ThreadsTestD3D& recorder) : m_recorder(recorder) {}
    bool Create(const DisplaySettings& settings) override {
        m_recorder.Record("create", settings);
        return false;
    }
    bool ApplySettings(const DisplaySettings& settings) override {
        m_recorder.Record("apply", settings);
        return true;
    }
    bool Present() override {
        presenting.Set();
        release.Wait(5000);
        m_recorder.Record("present", DisplaySettings());
        return true;
    }

    ThreadsTestD3D& m_recorder;
    os::Event presenting{true};
    os::Event release{true, true}; // Present returns at once unless a test clears this
};

// A game window for tests of the application object: no window, every operation a test does not watch
// does nothing.
class QuietTestWindow : public IYvGameWindow {
public:
    void* GetHandle() const override { return nullptr; }
    void* GetParentWindow() const override { return nullptr; }
    bool IsQuitRequested() const override { return false; }
    void SetQuitRequested(bool) override {}
    void CreateGameWindow(const GameWindowStart&) override {}
    bool ProcessMessages(float) override { return true; }
    bool HasPendingWork() override { return false; }
    void SetCreationFlags(uint64_t) override {}
    bool ApplySettingsChange(const DisplaySettings&, const DisplaySettings&) override { return true; }
    void UpdateState(const DisplaySettings&, bool) override {}
    bool HasFocus() const override { return false; }
    bool IsVisible() const override { return true; }
    void SetTitle(const char*) override {}
    void InvalidateRects() override {}
    void PostFocusUpdate() override {}
    uint32_t GetMonitorIndex() const override { return 0; }
    void Minimize() override {}
    void BringToFront() override {}
};

} // namespace yv::apptest
