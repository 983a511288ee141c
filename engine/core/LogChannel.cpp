#include "engine/core/LogChannel.h"

#include "engine/core/GameShell.h"
#include "engine/core/PlatformLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <pthread.h>

namespace qel {

namespace {

// Constant-initialised, so channels registered from other translation units' static initialisers find
// an empty table whatever the initialisation order.
LogChannel* s_channels[LogChannel::TableSize];
uint8_t s_effectiveLevels[LogChannel::TableSize];
uint32_t s_channelCount;

// Statically initialised and never destroyed: fatal errors may be reported during static
// initialisation and at exit. Recursive, so a fatal error raised while the dialog shows on the same
// thread does not deadlock.
pthread_mutex_t s_fatalErrorLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

constexpr size_t FatalMessageSize = 2048;

} // namespace

LogChannel::LogChannel(const char* name, LogChannel* parent, uint8_t level)
    : m_parent(parent), m_name(name), m_level(level) {
    if (s_channelCount >= TableSize - 1) {
        return; // table full: refused, the channel stays unregistered
    }
    uint32_t id = ++s_channelCount;
    while (s_channels[id % TableSize] != nullptr) {
        ++id;
    }
    m_id = id % TableSize;
    s_channels[m_id] = this;
    Propagate(m_parent != nullptr ? m_parent->GetEffectiveLevel() : 0);
}

LogChannel::~LogChannel() {
    if (m_id == InvalidId) {
        return;
    }
    --s_channelCount;
    s_channels[m_id] = nullptr;
    s_effectiveLevels[m_id] = 0;
}

void LogChannel::SetLevel(uint8_t level) {
    m_level = level;
    if (m_id != InvalidId) {
        Propagate(m_parent != nullptr ? m_parent->GetEffectiveLevel() : 0);
    }
}

uint8_t LogChannel::GetEffectiveLevel() const {
    return m_id == InvalidId ? 0 : s_effectiveLevels[m_id];
}

void LogChannel::Propagate(uint8_t inherited) {
    const uint8_t effective = m_level != 0 ? m_level : inherited;
    s_effectiveLevels[m_id] = effective;
    for (uint32_t slot = 0; slot < TableSize; ++slot) {
        LogChannel* child = s_channels[slot];
        if (slot != m_id && child != nullptr && child->m_parent == this) {
            child->Propagate(effective);
        }
    }
}

LogChannel* LogChannel::Find(const char* name) {
    for (LogChannel* channel : s_channels) {
        if (channel != nullptr && std::strcmp(channel->m_name, name) == 0) {
            return channel;
        }
    }
    return nullptr;
}

LogChannel* LogChannel::FromId(uint32_t id) {
    return id < TableSize ? s_channels[id] : nullptr;
}

uint32_t LogChannel::GetCount() {
    return s_channelCount;
}

// Defined here, in list order, so that every parent is registered before its children.
namespace LogChannels {
LogChannel Root("", nullptr, 1);
#define QEL_DEFINE_LOG_CHANNEL(ident, name, parent, level) LogChannel ident(name, &parent, level);
QEL_LOG_CHANNEL_LIST(QEL_DEFINE_LOG_CHANNEL)
#undef QEL_DEFINE_LOG_CHANNEL
} // namespace LogChannels

void DebugPrintf(const char*, ...) {}

void DebugLog(int, const char*, const void*) {}

void ReportFatalError(const char* format, ...) {
    thread_local char message[FatalMessageSize];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof(message), format, args);
    va_end(args);

    PlatformLog("ASSERT", "Fatal error: %s", message);

    pthread_mutex_lock(&s_fatalErrorLock);
    if (GameShell* shell = GetGameShell()) {
        // A person's answer is not needed: the caller goes on with its failure result. Without a person
        // to answer, data that is known to be bad must not play on: the run ends.
        if (shell->ShowFailDialog(message, 128) == GameShell::FailDialogNotShown) {
            shell->EndRunAfterFatalError(message);
        }
    }
    pthread_mutex_unlock(&s_fatalErrorLock);
}

} // namespace qel
