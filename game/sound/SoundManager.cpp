#include "game/sound/SoundManager.h"

#include "engine/files/lang/Language.h"
#include "engine/files/lang/LanguageServices.h"

namespace {

SoundManager* g_soundManager = nullptr;
const GlobalSoundInfo* g_globalSoundInfo = nullptr;

bool SoundLanguageIsVoiced(int32_t id) {
    return (id >= 1 && id <= 9) || (id >= 13 && id <= 15);
}

void SoundPost(uint32_t GlobalSoundInfo::*event) {
    if (g_soundManager != nullptr && g_globalSoundInfo != nullptr) {
        g_soundManager->PostEvent(g_globalSoundInfo->*event);
    }
}

} // namespace

void SoundManager::PostEvent(uint32_t eventId) {
    if (eventId != 0) {
        m_postedEvents.push_back(eventId);
    }
}

void SoundManager::PauseByKind(int32_t kind) {
    if (kind == 0 || kind == 1 || kind == 10) {
        m_globallyPaused = true;
    } else if (kind == 11 && g_globalSoundInfo != nullptr) {
        PostEvent(g_globalSoundInfo->pauseEventId);
    }
}

void SoundManager::ResumeByKind(int32_t kind) {
    if (kind == 0 || kind == 1 || kind == 10) {
        m_globallyPaused = false;
    } else if (kind == 11 && g_globalSoundInfo != nullptr) {
        PostEvent(g_globalSoundInfo->resumeEventId);
    }
}

SoundManager* GetSoundManager() {
    return g_soundManager;
}

void SetSoundManager(SoundManager* manager) {
    g_soundManager = manager;
}

const GlobalSoundInfo* GetGlobalSoundInfo() {
    return g_globalSoundInfo;
}

void SetGlobalSoundInfo(const GlobalSoundInfo* info) {
    g_globalSoundInfo = info;
}

void SetSoundLanguageFromVoice(SoundManager* manager) {
    if (manager == nullptr) {
        return;
    }
    const int32_t voice = qel::GetVoiceLanguage();
    manager->SetStreamingLanguage(SoundLanguageIsVoiced(voice) ? qel::GetLanguageName(voice) : "english");
}

namespace qel {

void PostSoundPauseEvent() {
    SoundPost(&GlobalSoundInfo::pauseEventId);
}

void PostSoundResumeEvent() {
    SoundPost(&GlobalSoundInfo::resumeEventId);
}

} // namespace qel

void InstallSoundLanguageHooks() {
    qel::LanguageSoundHooks hooks;
    hooks.setSoundLanguageFromVoice = [] { SetSoundLanguageFromVoice(GetSoundManager()); };
    hooks.postSoundPauseEvent = &qel::PostSoundPauseEvent;
    hooks.postSoundResumeEvent = &qel::PostSoundResumeEvent;
    qel::SetLanguageSoundHooks(hooks);
}

void RemoveSoundLanguageHooks() {
    qel::SetLanguageSoundHooks({});
}
