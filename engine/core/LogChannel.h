// Engine diagnostics: named, hierarchical log channels, the (silent) debug print and the fatal-error path.
//
// Channels are static objects registered during static initialisation into one table of 1024 slots; each
// has its own level (0 = inherit) and an effective level inherited from its parent. Registration, SetLevel
// and destruction take no lock: they run during static initialisation, start-up and exit on one thread.
// A registration that would exceed 1023 live channels is refused: the channel keeps the id InvalidId and
// is not in the table.
//
// ReportFatalError may be called from any thread. It formats into a per-thread buffer, writes
// "Fatal error: %s" to the platform log under the tag "ASSERT", shows the message through the game
// shell's fail dialog (one at a time, process-wide) and returns; the caller goes on with its own failure
// result, never with the value that failed. When no dialog could be shown (headless, no display), the
// game shell is asked to end the run (quit with a non-zero exit status), as a person would answer.
#pragma once

#include "engine/core/LogChannelList.h"

#include <cstdint>

namespace qel {

class LogChannel {
public:
    static constexpr uint32_t TableSize = 1024;
    static constexpr uint32_t InvalidId = 0xFFFFFFFFu;

    LogChannel(const char* name, LogChannel* parent, uint8_t level);
    ~LogChannel();

    LogChannel(const LogChannel&) = delete;
    LogChannel& operator=(const LogChannel&) = delete;

    // Stores the own level and recomputes the effective levels of this channel and its descendants.
    void SetLevel(uint8_t level);

    uint32_t GetId() const { return m_id; }
    LogChannel* GetParent() const { return m_parent; }
    const char* GetName() const { return m_name; }
    uint8_t GetLevel() const { return m_level; }
    // The effective level (own level, or the inherited one when the own level is 0); 0 when not registered.
    uint8_t GetEffectiveLevel() const;

    // The registered channel with this exact name, or null.
    static LogChannel* Find(const char* name);
    // The channel in a table slot, or null.
    static LogChannel* FromId(uint32_t id);
    // Number of live registrations (the channel counter).
    static uint32_t GetCount();

private:
    void Propagate(uint8_t inherited);

    uint32_t m_id = InvalidId;
    LogChannel* m_parent;
    const char* m_name;
    uint8_t m_level;
};

// The program's channels, registered by static initialisers: LogChannels::Root (empty name, level 1),
// LogChannels::Net, LogChannels::FSThread, ...
namespace LogChannels {
extern LogChannel Root;
#define QEL_DECLARE_LOG_CHANNEL(ident, name, parent, level) extern LogChannel ident;
QEL_LOG_CHANNEL_LIST(QEL_DECLARE_LOG_CHANNEL)
#undef QEL_DECLARE_LOG_CHANNEL
} // namespace LogChannels

// The engine's debug print: arguments are accepted and nothing is written.
void DebugPrintf(const char* format, ...);
void DebugLog(int level, const char* format, const void* argument);

// Formats the message (cut to 2047 characters), logs it and shows it in the fail dialog (or, when none can
// be shown, has the game shell end the run); then returns.
void ReportFatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qel
