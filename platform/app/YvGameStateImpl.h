// The one implementation of yv::IYvGameState.
//
// What the stack changes outside itself goes through GameStateOutlets, which tests may replace. The
// default outlets drive the real cursor through SDL (cursor shape, a show/hide count as the system keeps
// one, mouse grab for clipping), start and stop schemes on the lighting service (yv::GetRazerChroma) and
// activate action sets on the input service (yv::GetInput) and ask the game window for a focus update when
// the cursor must be refreshed (yv::GetGameWindow); a missing service is skipped.
#pragma once

#include "platform/app/IYvGameState.h"
#include "platform/app/IYvResourceLoader.h"
#include "platform/app/YvAllocator.h"

#include <mutex>

namespace yv {

class GameStateOutlets {
public:
    virtual ~GameStateOutlets() = default;
    // Asks the game window to apply the cursor again (it calls ApplyCursor on its thread).
    virtual void RefreshWindowCursor() = 0;
    virtual void StartLightingScheme(const char* name) = 0;
    virtual void StopLightingScheme(const char* name) = 0;
    // On every connected controller; an empty name included.
    virtual void ActivateActionSet(const char* name) = 0;
    // Sets the cursor of the window (and of its class).
    virtual void SetWindowCursor(NativeWindow window, PictureHandle cursor) = 0;
    // One step of the system cursor's display count (+1 or -1); returns the new count. Shown at 0 and up.
    virtual int ShowSystemCursor(bool show) = 0;
    // Clips the cursor to the window's client area, or releases any clipping.
    virtual void ClipCursor(NativeWindow window, bool clip) = 0;
};

class YvGameStateImpl : public IYvGameState {
public:
    explicit YvGameStateImpl(IYvResourceLoader* resourceLoader);
    ~YvGameStateImpl() override;

    void CreateDefaultStates() override;
    bool IsInitialized() override;
    void Initialize() override;
    void AddState(const PlatformStateDesc& desc) override;
    void Update(float frameSeconds) override;
    void ApplyCursor(NativeWindow window, bool active) override;
    bool IsCursorVisible() override { return m_cursorVisible; }
    bool IsCursorClipped() override { return m_cursorClipped; }
    PictureHandle GetCurrentCursor() override { return m_currentCursor; }
    int32_t GetFlag() override { return m_flag; }
    float GetFieldOfViewScale() override;
    PlatformStateDesc* FindState(const char* name) override;
    bool HasState(const char* name) override { return FindState(name) != nullptr; }
    bool IsStateActive(const char* name) override;
    void PushState(const char* name) override;
    void PushStateDesc(PlatformStateDesc* desc) override;
    void PopState(const char* name, bool unused) override;
    void PopStateDesc(PlatformStateDesc* desc) override;

    // Null restores the default outlets. Not owned.
    void SetOutlets(GameStateOutlets* outlets);
    const Vector<PlatformStateDesc>& GetStates() const { return m_states; }
    const String& GetCurrentLightingScheme() const { return m_lightingScheme; }
    const String& GetCurrentActionSet() const { return m_actionSet; }
    float GetFieldOfViewFade() const { return m_fieldOfViewFade; }

private:
    bool IsExclusiveFullscreen() const;

    IYvResourceLoader* m_resourceLoader;
    GameStateOutlets* m_defaultOutlets;
    GameStateOutlets* m_outlets;
    bool m_initialized = false;
    Vector<PlatformStateDesc> m_states;
    std::mutex m_mutex;
    PictureHandle m_defaultCursor = nullptr;
    PictureHandle m_currentCursor = nullptr;
    bool m_cursorVisible = true;
    bool m_cursorClipped = false;
    String m_lightingScheme;
    String m_actionSet;
    int32_t m_flag = 0;
    float m_fieldOfViewFade = 1.0f;
};

} // namespace yv
