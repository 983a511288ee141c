// Building and tearing down the platform component table (declared in platform/app/YvComponents.h).
// Lives apart from the accessors because it is the one place that knows every implementation class.

#include "platform/app/YvAppImpl.h"
#include "platform/app/YvComponentTable.h"
#include "platform/app/YvGameStateImpl.h"
#include "platform/app/YvLocalizationImpl.h"
#include "platform/app/YvResourceLoaderImpl.h"
#include "platform/benchmark/YvBenchmarkImpl.h"
#include "platform/crash/YvAssertImpl.h"
#include "platform/crash/YvCallstackImpl.h"
#include "platform/crash/YvExceptionsImpl.h"
#include "platform/crash/YvFailDialogImpl.h"
#include "platform/crash/YvMiniDumpImpl.h"
#include "platform/graphics/YvADLImpl.h"
#include "platform/graphics/YvAnselImpl.h"
#include "platform/graphics/YvD3DImpl.h"
#include "platform/graphics/YvDLSSImpl.h"
#include "platform/graphics/YvDXGIImpl.h"
#include "platform/graphics/YvMonitorImpl.h"
#include "platform/graphics/YvNvShadowPlayImpl.h"
#include "platform/graphics/YvNvidiaImpl.h"
#include "platform/graphics/YvRazerChromaImpl.h"
#include "platform/graphics/YvSwapChainImpl.h"
#include "platform/input/YvActionsImpl.h"
#include "platform/input/YvInputImpl.h"
#include "platform/input/YvTobiiEyetracker.h"
#include "platform/launcher/YvConfigDialogImpl.h"
#include "platform/launcher/YvLauncherImpl.h"
#include "platform/log/YvLogImpl.h"
#include "platform/settings/YvSettingsImpl.h"
#include "platform/store/YvEpicImpl.h"
#include "platform/store/YvSteamImpl.h"
#include "platform/window/YvGameWindowImpl.h"

#include <cstring>
#include <new>

namespace yv {

using detail::ComponentId;
using detail::ComponentTable;
using detail::g_componentTable;

namespace {

// A factory only allocates and constructs; a failed allocation leaves the field null.
template <class Impl, class Interface, class... Args>
void Create(ComponentId id, Interface*& field, Args... args) {
    field = new (std::nothrow) Impl(args...);
    if (detail::ComponentTrace trace = detail::GetComponentTrace()) {
        trace(id, field != nullptr);
    }
}

template <class Interface> void Destroy(ComponentId id, Interface*& field) {
    if (field == nullptr) {
        return;
    }
    if (detail::ComponentTrace trace = detail::GetComponentTrace()) {
        trace(id, false);
    }
    delete field;
    field = nullptr;
}

} // namespace

bool CreateComponents(Allocator::GameInterface* allocator) {
    if (g_componentTable != nullptr) {
        return false;
    }
    detail::InstallAllocator(allocator);

    void* memory = ::operator new(sizeof(ComponentTable), std::nothrow);
    if (memory == nullptr) {
        return false;
    }
    std::memset(memory, 0, sizeof(ComponentTable));
    ComponentTable& t = *new (memory) ComponentTable;
    g_componentTable = &t;

    Create<YvResourceLoaderImpl>(ComponentId::ResourceLoader, t.resourceLoader);
    Create<YvAppImpl>(ComponentId::App, t.app);
    Create<YvExceptionsImpl>(ComponentId::Exceptions, t.exceptions);
    Create<YvCallstackImpl>(ComponentId::Callstack, t.callstack);
    Create<YvLogImpl>(ComponentId::Log, t.log);
    Create<YvSettingsImpl>(ComponentId::Settings, t.settings);
    Create<YvInputImpl>(ComponentId::Input, t.input);
    Create<YvRazerChromaImpl>(ComponentId::RazerChroma, t.razerChroma);
    Create<Tobii::YvTobiiEyetracker>(ComponentId::EyeTracker, t.eyeTracker);
    Create<YvActionsImpl>(ComponentId::Actions, t.actions, t.input);
    Create<YvLocalizationImpl>(ComponentId::Localization, t.localization);
    Create<YvDXGIImpl>(ComponentId::DXGI, t.dxgi);
    Create<YvD3DImpl>(ComponentId::D3D, t.d3d);
    Create<YvNvidiaImpl>(ComponentId::Nvidia, t.nvidia);
    Create<YvADLImpl>(ComponentId::ADL, t.adl);
    Create<YvSwapChainImpl>(ComponentId::SwapChain, t.swapChain);
    Create<YvMonitorImpl>(ComponentId::Monitor, t.monitor);
    Create<YvSteamImpl>(ComponentId::Steam, t.steam);
    Create<YvEpicImpl>(ComponentId::Epic, t.epic);
    Create<YvMiniDumpImpl>(ComponentId::MiniDump, t.miniDump);
    Create<YvFailDialogImpl>(ComponentId::FailDialog, t.failDialog, t.resourceLoader);
    Create<YvAssertImpl>(ComponentId::Assert, t.assert_, t.log, t.failDialog);
    Create<YvGameWindowImpl>(ComponentId::GameWindow, t.gameWindow, t.resourceLoader);
    Create<YvGameStateImpl>(ComponentId::GameState, t.gameState, t.resourceLoader);
    Create<YvLauncherImpl>(ComponentId::Launcher, t.launcher, t.resourceLoader);
    Create<YvBenchmarkImpl>(ComponentId::Benchmark, t.benchmark);
    Create<YvConfigDialogImpl>(ComponentId::ConfigDialog, t.configDialog, t.resourceLoader);
    Create<YvAnselImpl>(ComponentId::Ansel, t.ansel);
    Create<YvNvShadowPlayImpl>(ComponentId::NvShadowPlay, t.nvShadowPlay);
    Create<YvDLSSImpl>(ComponentId::DLSS, t.dlss);
    return true;
}

void DestroyComponents() {
    if (g_componentTable != nullptr) {
        ComponentTable& t = *g_componentTable;
        // Written before anything is deleted, so the line still reaches the log file.
        if (t.log != nullptr) {
            t.log->Log("YvApp", "Destroying");
        }
        if (t.app != nullptr) {
            t.app->StopMessageThread();
        }
        // Mostly, not exactly, the reverse of creation: the game window goes before the dialogs and the
        // store services, the vendor services after the store services, Nvidia before ADL.
        Destroy(ComponentId::ConfigDialog, t.configDialog);
        Destroy(ComponentId::Benchmark, t.benchmark);
        Destroy(ComponentId::Launcher, t.launcher);
        Destroy(ComponentId::GameState, t.gameState);
        Destroy(ComponentId::Actions, t.actions);
        Destroy(ComponentId::EyeTracker, t.eyeTracker);
        Destroy(ComponentId::RazerChroma, t.razerChroma);
        Destroy(ComponentId::Input, t.input);
        Destroy(ComponentId::GameWindow, t.gameWindow);
        Destroy(ComponentId::Assert, t.assert_);
        Destroy(ComponentId::FailDialog, t.failDialog);
        Destroy(ComponentId::MiniDump, t.miniDump);
        Destroy(ComponentId::Steam, t.steam);
        Destroy(ComponentId::Epic, t.epic);
        Destroy(ComponentId::Ansel, t.ansel);
        Destroy(ComponentId::NvShadowPlay, t.nvShadowPlay);
        Destroy(ComponentId::DLSS, t.dlss);
        Destroy(ComponentId::SwapChain, t.swapChain);
        Destroy(ComponentId::Nvidia, t.nvidia);
        Destroy(ComponentId::ADL, t.adl);
        Destroy(ComponentId::D3D, t.d3d);
        Destroy(ComponentId::DXGI, t.dxgi);
        Destroy(ComponentId::Monitor, t.monitor);
        Destroy(ComponentId::Localization, t.localization);
        Destroy(ComponentId::Settings, t.settings);
        Destroy(ComponentId::Log, t.log);
        Destroy(ComponentId::Callstack, t.callstack);
        Destroy(ComponentId::Exceptions, t.exceptions);
        Destroy(ComponentId::App, t.app);
        Destroy(ComponentId::ResourceLoader, t.resourceLoader);

        t.~ComponentTable();
        ::operator delete(&t);
        g_componentTable = nullptr;
    }
    detail::InstallAllocator(nullptr);
}

} // namespace yv
