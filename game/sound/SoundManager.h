// The sound manager as far as the engine's language code and the main loop use it: the sound kit's
// streaming language, set from the current voice language, the sound events that the global sound
// information names for pausing and resuming around a voice-language change, and the pauses by kind.
//
// One process-wide sound manager pointer and one global sound information record, each owned by whoever
// installs it (the game's sound start-up; tests install their own); null until then, and the operations do
// nothing without them. Main thread only. InstallSoundLanguageHooks hands these operations to the
// language code at start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SoundManager {
public:
    void SetStreamingLanguage(const char* language) { m_streamingLanguage = language; }
    const std::string& GetStreamingLanguage() const { return m_streamingLanguage; }

    // Posts a sound event by id (0 posts nothing).
    void PostEvent(uint32_t eventId);
    const std::vector<uint32_t>& GetPostedEvents() const { return m_postedEvents; }

    // Pause kinds (pause groups): 0, 1 and 10 pause or resume all sound (the sound engine's global pause);
    // 11 posts the pause or resume event of the global sound information (none without it); any other
    // kind, negative ones included, does nothing.
    void PauseByKind(int32_t kind);
    void ResumeByKind(int32_t kind);
    bool IsGloballyPaused() const { return m_globallyPaused; }

private:
    std::string m_streamingLanguage = "english";
    std::vector<uint32_t> m_postedEvents;
    bool m_globallyPaused = false;
};

// The sound events the game's global sound data names.
struct GlobalSoundInfo {
    uint32_t pauseEventId = 0;
    uint32_t resumeEventId = 0;
};

SoundManager* GetSoundManager();
void SetSoundManager(SoundManager* manager);
const GlobalSoundInfo* GetGlobalSoundInfo();
void SetGlobalSoundInfo(const GlobalSoundInfo* info);

// Sets the manager's streaming language from the current voice language: the language's name for the
// voiced languages 1 to 9 and 13 to 15, "english" for any other id. Nothing without a manager.
void SetSoundLanguageFromVoice(SoundManager* manager);

namespace qel {
void PostSoundPauseEvent();
void PostSoundResumeEvent();
} // namespace qel

// Installs the operations above as the language code's sound hooks; RemoveSoundLanguageHooks clears them.
void InstallSoundLanguageHooks();
void RemoveSoundLanguageHooks();
