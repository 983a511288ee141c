// The application object's own threads: the internal render thread with its command channel, and the
// message thread that creates the game window and pumps its messages.
#include "platform/app/YvAppImpl.h"
#include "platform/app/YvAppImplLocal.h"
#include "platform/graphics/IYvD3D.h"
#include "platform/graphics/IYvMonitor.h"
#include "platform/graphics/IYvSwapChain.h"
#include "platform/os/MessageLoop.h"
#include "platform/window/IYvGameWindow.h"

namespace yv {

namespace {

// Both threads run on a 128 KiB stack.
constexpr size_t AppThreadStackSize = 128 * 1024;
// How long the end command's sender waits for the render thread to end.
constexpr uint32_t RenderThreadEndWaitMs = 2000;

// Handed to the render thread by address; the thread copies it before it signals that it runs.
struct RenderThreadStart {
    YvAppImpl* app;
    os::Event* commandEvent;
    os::Event* doneEvent;
    const uint32_t* command;
    uint8_t* result;
    const DisplaySettings* currentSettings;
    const DisplaySettings* pendingSettings;
};

struct MessageThreadStart {
    YvAppImpl* app;
    GameWindowStart window;
    os::Event* ended;
};

} // namespace

YvAppImpl::~YvAppImpl() {
    Shutdown();
    StopInternalRenderThread();
    StopMessageThread();
}

bool YvAppImpl::StartInternalRenderThread() {
    if (m_renderThread.IsStarted()) {
        return m_renderThreadRunning.load();
    }
    m_commandEvent = std::make_unique<os::Event>(false);
    m_doneEvent = std::make_unique<os::Event>(false);
    RenderThreadStart start = {this,
                               m_commandEvent.get(),
                               m_doneEvent.get(),
                               &m_command,
                               &m_commandResult,
                               &m_displaySettings,
                               &m_pendingSettings};
    m_renderThreadRunning = true;
    if (!m_renderThread.Start(&YvAppImpl::InternalRenderThreadProc, &start, AppThreadStackSize)) {
        m_renderThreadRunning = false;
        LogTagged("YvApp", "Failed to start the internal render thread.");
        m_commandEvent.reset();
        m_doneEvent.reset();
        return false;
    }
    m_renderThread.SetTimeCriticalPriority();
    // The thread sets the done event once it has copied the start record.
    m_doneEvent->Wait();
    return true;
}

uint32_t YvAppImpl::InternalRenderThreadProc(void* raw) {
    os::NativeThread::SetCurrentName("YvInternalRenderThread");
    const RenderThreadStart start = *static_cast<const RenderThreadStart*>(raw);
    start.doneEvent->Set();
    for (;;) {
        if (!start.commandEvent->Wait()) {
            start.app->LogTagged("Render", "Internal Render Thread wait failed.");
            start.app->m_renderThreadRunning = false;
            return 0;
        }
        const uint32_t command = *start.command;
        *start.result = start.app->RunRenderCommand(command);
        if (command == RenderCommandEnd) {
            // No later sender waits for an answer that would never come.
            start.app->m_renderThreadRunning = false;
            start.doneEvent->Set();
            return 0;
        }
        start.doneEvent->Set();
    }
}

uint8_t YvAppImpl::RunRenderCommand(uint32_t command) {
    IYvD3D* d3d = detail::AppService(&detail::ComponentTable::d3d);
    IYvSwapChain* swapChain = detail::AppService(&detail::ComponentTable::swapChain);
    switch (command) {
    case RenderCommandCreateDevice:
        return d3d != nullptr && d3d->CreateDevice(m_displaySettings) ? 1 : 0;
    case RenderCommandRecreateProbeDevice:
        CreateProbeDevice(m_displaySettings);
        return 1;
    case RenderCommandCreateSwapChain:
        return swapChain != nullptr && swapChain->Create(m_displaySettings) ? 1 : 0;
    case RenderCommandApplySettings:
        return swapChain != nullptr && swapChain->ApplySettings(m_pendingSettings) ? 1 : 0;
    case RenderCommandPresent:
        return swapChain != nullptr && swapChain->Present() ? 1 : 0;
    case RenderCommandEnd:
        return 1;
    default:
        return 0;
    }
}

uint8_t YvAppImpl::SendRenderCommand(uint32_t command) {
    std::lock_guard<std::recursive_mutex> lock(m_commandLock);
    m_command = command;
    m_commandResult = 0;
    // A thread that never started or has ended answers nothing; the sender gets the cleared result.
    if (!m_renderThreadRunning.load() || m_commandEvent == nullptr) {
        return m_commandResult;
    }
    m_commandEvent->Set();
    if (!m_doneEvent->Wait()) {
        LogTagged("SwapChain", "Wait for SwapChain command failed!");
    }
    return m_commandResult;
}

void YvAppImpl::StopInternalRenderThread() {
    if (!m_renderThread.IsStarted()) {
        return;
    }
    SendRenderCommand(RenderCommandEnd);
    m_renderThread.Wait(RenderThreadEndWaitMs);
    m_renderThread.Close();
    m_renderThreadRunning = false;
    m_commandEvent.reset();
    m_doneEvent.reset();
}

bool YvAppImpl::StartMessageThread(void* parent, uint64_t flags) {
    if (m_messageThread.IsStarted()) {
        return true;
    }
    if (!m_messageQueueStarted) {
        if (!os::InitMessageQueue()) {
            LogTagged("YvApp", "Failed to start the message queue.");
            return false;
        }
        m_messageQueueStarted = true;
    }
    os::Event windowCreated(true);
    m_messageThreadEnded = std::make_unique<os::Event>(true);
    MessageThreadStart start = {this, {&windowCreated, parent, flags}, m_messageThreadEnded.get()};
    if (!m_messageThread.Start(&YvAppImpl::MessageThreadProc, &start, AppThreadStackSize)) {
        LogTagged("YvApp", "Failed to start the message thread.");
        m_messageThreadEnded.reset();
        return false;
    }
    // The start record lives on this stack until the window exists (or failed).
    windowCreated.Wait();
    return true;
}

uint32_t YvAppImpl::MessageThreadProc(void* raw) {
    os::NativeThread::SetCurrentName("MessageThread");
    const MessageThreadStart start = *static_cast<const MessageThreadStart*>(raw);
    if (IYvGameWindow* window = detail::AppService(&detail::ComponentTable::gameWindow)) {
        window->CreateGameWindow(start.window);
    }
    // Set whether or not the window exists: the starter waits for it either way.
    start.window.windowCreated->Set();
    os::RunMessageLoop();
    start.ended->Set();
    return 0;
}

void YvAppImpl::StopMessageThread() {
    if (m_messageThread.IsStarted()) {
        os::PostQuitMessageToThread(m_messageThread.GetId(), 0);
        m_messageThreadEnded->Wait();
        m_messageThread.Wait(os::WaitForever);
        m_messageThread.Close();
        m_messageThreadEnded.reset();
    }
    if (m_messageQueueStarted) {
        os::ShutdownMessageQueue();
        m_messageQueueStarted = false;
    }
}

} // namespace yv
