#include "game/sound/SoundManager.h"

#include "engine/files/lang/Language.h"
#include "engine/files/lang/LanguageServices.h"

#include <gtest/gtest.h>

namespace {

TEST(SoundManagerTest, StreamingLanguageFollowsTheVoiceLanguage) {
    SoundManager manager;
    struct Case {
        int32_t voice;
        const char* language;
    };
    const Case cases[] = {{1, "french"},   {9, "russian"},  {13, "simplechinese"}, {14, "ksa_english"},
                          {15, "arabic"},  {0, "english"},  {10, "english"},       {12, "english"},
                          {16, "english"}, {-1, "english"}, {25, "english"}};
    for (const Case& c : cases) {
        qel::ForceLanguage(c.voice);
        manager.SetStreamingLanguage("unset");
        SetSoundLanguageFromVoice(&manager);
        EXPECT_EQ(manager.GetStreamingLanguage(), c.language) << c.voice;
    }
    SetSoundLanguageFromVoice(nullptr); // no manager: nothing happens
    qel::ResetLanguages();
}

TEST(SoundManagerTest, HooksPostTheNamedPauseAndResumeEvents) {
    InstallSoundLanguageHooks();
    const qel::LanguageSoundHooks& hooks = qel::GetLanguageSoundHooks();
    ASSERT_NE(hooks.postSoundPauseEvent, nullptr);
    hooks.postSoundPauseEvent(); // neither a manager nor sound information yet: nothing
    SoundManager manager;
    SetSoundManager(&manager);
    hooks.postSoundPauseEvent();
    EXPECT_TRUE(manager.GetPostedEvents().empty()) << "no sound information names the events yet";
    const GlobalSoundInfo info{11, 12};
    SetGlobalSoundInfo(&info);
    hooks.postSoundPauseEvent();
    hooks.postSoundResumeEvent();
    EXPECT_EQ(manager.GetPostedEvents(), (std::vector<uint32_t>{11, 12}));
    qel::ForceLanguage(2);
    hooks.setSoundLanguageFromVoice();
    EXPECT_EQ(manager.GetStreamingLanguage(), "german");
    RemoveSoundLanguageHooks();
    EXPECT_EQ(qel::GetLanguageSoundHooks().postSoundPauseEvent, nullptr);
    SetGlobalSoundInfo(nullptr);
    SetSoundManager(nullptr);
    qel::ResetLanguages();
}

// Kinds 0, 1 and 10 hold all sound; 11 posts the global sound information's events (none without it);
// other kinds do nothing.
TEST(SoundManagerTest, PauseAndResumeByKind) {
    SoundManager manager;
    for (const int32_t kind : {0, 1, 10}) {
        manager.PauseByKind(kind);
        EXPECT_TRUE(manager.IsGloballyPaused()) << kind;
        manager.ResumeByKind(kind);
        EXPECT_FALSE(manager.IsGloballyPaused()) << kind;
    }
    manager.PauseByKind(11);
    for (const int32_t kind : {-1, 2, 3, 4, 12}) {
        manager.PauseByKind(kind);
        EXPECT_FALSE(manager.IsGloballyPaused()) << kind;
    }
    EXPECT_TRUE(manager.GetPostedEvents().empty());
    const GlobalSoundInfo info{21, 22};
    SetGlobalSoundInfo(&info);
    manager.PauseByKind(11);
    manager.ResumeByKind(11);
    EXPECT_FALSE(manager.IsGloballyPaused());
    EXPECT_EQ(manager.GetPostedEvents(), (std::vector<uint32_t>{21, 22}));
    SetGlobalSoundInfo(nullptr);
}

} // namespace
