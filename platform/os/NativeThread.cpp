#include "platform/os/NativeThread.h"

#include "platform/os/Event.h"
#include "platform/os/System.h"

#include <climits>
#include <cstring>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace yv::os {

namespace {

// Sanitizer builds enlarge stack frames several times; the requested sizes are for normal builds.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t NativeThreadStackScale = 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr size_t NativeThreadStackScale = 8;
#else
constexpr size_t NativeThreadStackScale = 1;
#endif
#else
constexpr size_t NativeThreadStackScale = 1;
#endif

} // namespace

struct NativeThread::State {
    Function function = nullptr;
    void* argument = nullptr;
    Event running{true};
    Event ended{true};
    uint32_t id = 0;
    uint32_t exitCode = 0;
    std::shared_ptr<State> self; // keeps the state alive for the thread, released when it ends
};

void* NativeThread::Entry(void* raw) {
    State* state = static_cast<State*>(raw);
    std::shared_ptr<State> keep = std::move(state->self);
    state->id = GetCurrentThreadId();
    state->running.Set();
    state->exitCode = state->function(state->argument);
    state->ended.Set();
    return nullptr;
}

bool NativeThread::Start(Function function, void* argument, size_t stackSize) {
    if (m_state != nullptr || function == nullptr) {
        return false;
    }
    auto state = std::make_shared<State>();
    state->function = function;
    state->argument = argument;
    state->self = state;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    size_t size = stackSize * NativeThreadStackScale;
    if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) {
        size = PTHREAD_STACK_MIN;
    }
    pthread_attr_setstacksize(&attributes, size);
    pthread_t handle;
    const int error = pthread_create(&handle, &attributes, &NativeThread::Entry, state.get());
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        state->self.reset();
        return false;
    }
    state->running.Wait();
    m_handle = handle;
    m_state = std::move(state);
    return true;
}

void NativeThread::SetTimeCriticalPriority() {
    if (m_state != nullptr) {
        // Refused without the privilege to raise priorities; the thread then keeps the normal one.
        setpriority(PRIO_PROCESS, static_cast<id_t>(m_state->id), -20);
    }
}

bool NativeThread::Wait(uint32_t milliseconds) {
    return m_state == nullptr || m_state->ended.Wait(milliseconds);
}

void NativeThread::Close() {
    if (m_state == nullptr) {
        return;
    }
    if (m_state->ended.IsSet()) {
        pthread_join(static_cast<pthread_t>(m_handle), nullptr);
    } else {
        pthread_detach(static_cast<pthread_t>(m_handle));
    }
    m_state.reset();
    m_handle = 0;
}

uint32_t NativeThread::GetId() const {
    return m_state != nullptr ? m_state->id : 0;
}

uint32_t NativeThread::GetExitCode() const {
    return m_state != nullptr ? m_state->exitCode : 0;
}

void NativeThread::SetCurrentName(const char* name) {
    char cut[16] = {};
    std::strncpy(cut, name, sizeof(cut) - 1);
    pthread_setname_np(pthread_self(), cut);
}

} // namespace yv::os
