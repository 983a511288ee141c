#include "platform/os/SdlDialogPresenter.h"

#include <SDL2/SDL.h>
#include <cstring>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <map>

namespace yv::os {

namespace {

constexpr float DialogUnitX = 1.5f;
constexpr float DialogUnitY = 1.625f;

int DialogPixelsX(int units) {
    return static_cast<int>(static_cast<float>(units) * DialogUnitX);
}
int DialogPixelsY(int units) {
    return static_cast<int>(static_cast<float>(units) * DialogUnitY);
}

bool HeadlessVideoDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver == nullptr || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// One dialog window with its renderer, ImGui context and icon textures.
class SdlDialogWindow {
public:
    SdlDialogWindow(const DialogTemplate& dialog, DialogProcedure& procedure)
        : m_state(dialog), m_procedure(procedure) {}

    ~SdlDialogWindow() {
        for (auto& [picture, texture] : m_textures) {
            SDL_DestroyTexture(texture);
        }
        if (m_context != nullptr) {
            ImGui::SetCurrentContext(m_context);
            ImGui_ImplSDLRenderer_Shutdown();
            ImGui_ImplSDL2_Shutdown();
            ImGui::DestroyContext(m_context);
            ImGui::SetCurrentContext(m_previousContext);
        }
        if (m_renderer != nullptr) {
            SDL_DestroyRenderer(m_renderer);
        }
        if (m_window != nullptr) {
            SDL_DestroyWindow(m_window);
        }
    }

    bool Open() {
        m_window = SDL_CreateWindow(m_state.Caption().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    DialogPixelsX(m_state.GetWidth()), DialogPixelsY(m_state.GetHeight()),
                                    SDL_WINDOW_ALWAYS_ON_TOP);
        if (m_window == nullptr) {
            return false;
        }
        m_renderer = SDL_CreateRenderer(m_window, -1, 0);
        if (m_renderer == nullptr) {
            return false;
        }
        m_previousContext = ImGui::GetCurrentContext();
        m_context = ImGui::CreateContext();
        ImGui::SetCurrentContext(m_context);
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsLight();
        ImGui_ImplSDL2_InitForSDLRenderer(m_window);
        ImGui_ImplSDLRenderer_Init(m_renderer);
        return true;
    }

    int Run() {
        m_procedure.OnInit(m_state);
        ApplyWindowState();
        std::map<int, uint32_t> lastFired;
        while (!m_state.Ended()) {
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 10) != 0) {
                do {
                    HandleEvent(event);
                } while (!m_state.Ended() && SDL_PollEvent(&event) != 0);
            }
            const uint32_t now = SDL_GetTicks();
            for (const DialogState::Timer& timer : std::vector<DialogState::Timer>(m_state.Timers())) {
                uint32_t& last = lastFired.try_emplace(timer.id, now).first->second;
                if (!m_state.Ended() && now - last >= static_cast<uint32_t>(timer.milliseconds)) {
                    last = now;
                    m_procedure.OnTimer(m_state, timer.id);
                }
            }
            if (!m_state.Ended()) {
                ApplyWindowState();
                Draw();
            }
        }
        return m_state.EndCode();
    }

private:
    void HandleEvent(const SDL_Event& event) {
        ImGui_ImplSDL2_ProcessEvent(&event);
        const bool ours = event.type != SDL_WINDOWEVENT || event.window.windowID == SDL_GetWindowID(m_window);
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && ours && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            m_procedure.OnCommand(m_state, DialogCommandCancel);
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            if (event.key.keysym.sym == SDLK_ESCAPE) {
                m_procedure.OnCommand(m_state, DialogCommandCancel);
            } else if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) {
                m_procedure.OnCommand(m_state, DefaultButton());
            }
        }
    }

    int DefaultButton() const {
        for (const DialogState::Control& control : m_state.Controls()) {
            if (control.control.kind == DialogControlKind::DefaultButton && control.visible) {
                return control.control.id;
            }
        }
        return DialogCommandOk;
    }

    void ApplyWindowState() {
        SDL_SetWindowTitle(m_window, m_state.Caption().c_str());
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(m_window, &width, &height);
        if (height != DialogPixelsY(m_state.GetHeight())) {
            SDL_SetWindowSize(m_window, width, DialogPixelsY(m_state.GetHeight()));
        }
    }

    SDL_Texture* TextureFor(const Picture* picture) {
        if (picture == nullptr || picture->pixels.empty()) {
            return nullptr;
        }
        auto found = m_textures.find(picture);
        if (found != m_textures.end()) {
            return found->second;
        }
        SDL_Texture* texture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888,
                                                 SDL_TEXTUREACCESS_STATIC, picture->width, picture->height);
        if (texture != nullptr) {
            SDL_UpdateTexture(texture, nullptr, picture->pixels.data(), picture->width * 4);
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
        }
        m_textures[picture] = texture;
        return texture;
    }

    void Draw() {
        ImGui::SetCurrentContext(m_context);
        ImGui_ImplSDLRenderer_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##dialog", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
        const float visibleHeight = static_cast<float>(DialogPixelsY(m_state.GetHeight()));
        int pressed = -1;
        for (const DialogState::Control& entry : m_state.Controls()) {
            const DialogControl& c = entry.control;
            if (!entry.visible || static_cast<float>(DialogPixelsY(c.y)) >= visibleHeight) {
                continue;
            }
            const ImVec2 position(static_cast<float>(DialogPixelsX(c.x)),
                                  static_cast<float>(DialogPixelsY(c.y)));
            const ImVec2 size(static_cast<float>(DialogPixelsX(c.width)),
                              static_cast<float>(DialogPixelsY(c.height)));
            ImGui::PushID(&entry);
            ImGui::SetCursorPos(position);
            switch (c.kind) {
            case DialogControlKind::Button:
            case DialogControlKind::DefaultButton:
                if (ImGui::Button(entry.text.c_str(), size)) {
                    pressed = c.id;
                }
                break;
            case DialogControlKind::CheckBox: {
                bool checked = entry.checked;
                if (ImGui::Checkbox(entry.text.c_str(), &checked)) {
                    m_state.SetChecked(c.id, checked);
                }
                break;
            }
            case DialogControlKind::Text:
            case DialogControlKind::Link:
                ImGui::BeginChild("text", size, false);
                ImGui::TextWrapped("%s", entry.text.c_str());
                ImGui::EndChild();
                break;
            case DialogControlKind::Edit: {
                std::string copy = entry.text;
                copy.resize(copy.size() + 1);
                ImGui::InputTextMultiline("##edit", copy.data(), copy.size(), size,
                                          ImGuiInputTextFlags_ReadOnly);
                break;
            }
            case DialogControlKind::GroupBox: {
                ImDrawList* draw = ImGui::GetWindowDrawList();
                const ImVec2 origin = ImGui::GetWindowPos();
                const ImVec2 topLeft(origin.x + position.x, origin.y + position.y + 6.0f);
                draw->AddRect(topLeft, ImVec2(topLeft.x + size.x, topLeft.y + size.y - 6.0f),
                              ImGui::GetColorU32(ImGuiCol_Border));
                if (!entry.text.empty()) {
                    ImGui::SetCursorPos(ImVec2(position.x + 8.0f, position.y - 2.0f));
                    ImGui::TextUnformatted(entry.text.c_str());
                }
                break;
            }
            case DialogControlKind::Icon:
                if (SDL_Texture* texture = TextureFor(entry.icon)) {
                    ImGui::Image(reinterpret_cast<ImTextureID>(texture), size);
                }
                break;
            }
            ImGui::PopID();
        }
        ImGui::End();
        ImGui::Render();
        SDL_SetRenderDrawColor(m_renderer, 240, 240, 240, 255);
        SDL_RenderClear(m_renderer);
        ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
        SDL_RenderPresent(m_renderer);
        if (pressed >= 0) {
            m_procedure.OnCommand(m_state, pressed);
        }
    }

    DialogState m_state;
    DialogProcedure& m_procedure;
    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    ImGuiContext* m_context = nullptr;
    ImGuiContext* m_previousContext = nullptr;
    std::map<const Picture*, SDL_Texture*> m_textures;
};

class SdlDialogPresenter : public DialogPresenter {
public:
    int RunModal(const DialogTemplate& dialog, DialogProcedure& procedure) override {
        const bool startedVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
        if (startedVideo && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return -1;
        }
        int result = -1;
        if (!HeadlessVideoDriver()) {
            // Pads answer dialogs too, also before the game has opened its controllers.
            const bool startedPads =
                SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0 && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
            {
                SdlDialogWindow window(dialog, procedure);
                if (window.Open()) {
                    result = window.Run();
                }
            }
            if (startedPads) {
                SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
            }
        }
        if (startedVideo) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
        return result;
    }
};

class SdlDialogInput : public DialogInput {
public:
    bool IsKeyDown(DialogKey key) override {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
            return false;
        }
        SDL_PumpEvents();
        int count = 0;
        const Uint8* keys = SDL_GetKeyboardState(&count);
        SDL_Scancode code = SDL_SCANCODE_UNKNOWN;
        switch (key) {
        case DialogKey::Delete:
            code = SDL_SCANCODE_DELETE;
            break;
        case DialogKey::Pause:
            code = SDL_SCANCODE_PAUSE;
            break;
        case DialogKey::F6:
            code = SDL_SCANCODE_F6;
            break;
        case DialogKey::F8:
            code = SDL_SCANCODE_F8;
            break;
        }
        return keys != nullptr && code < count && keys[code] != 0;
    }

    bool ReadPad(uint16_t& buttons) override {
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0) {
            return false;
        }
        SDL_GameControllerUpdate();
        // Found again by its id on every poll: a closed subsystem takes its controllers with it.
        SDL_GameController* pad = m_padId >= 0 ? SDL_GameControllerFromInstanceID(m_padId) : nullptr;
        if (pad == nullptr || SDL_GameControllerGetAttached(pad) == SDL_FALSE) {
            pad = nullptr;
            m_padId = -1;
            for (int i = 0; i < SDL_NumJoysticks() && pad == nullptr; ++i) {
                if (SDL_IsGameController(i)) {
                    pad = SDL_GameControllerOpen(i);
                }
            }
            if (pad != nullptr) {
                m_padId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            }
        }
        if (pad == nullptr) {
            return false;
        }
        buttons = 0;
        const struct {
            SDL_GameControllerButton button;
            uint16_t bit;
        } map[] = {{SDL_CONTROLLER_BUTTON_A, PadButtonA},
                   {SDL_CONTROLLER_BUTTON_B, PadButtonB},
                   {SDL_CONTROLLER_BUTTON_X, PadButtonX},
                   {SDL_CONTROLLER_BUTTON_Y, PadButtonY}};
        for (const auto& m : map) {
            if (SDL_GameControllerGetButton(pad, m.button) != 0) {
                buttons |= m.bit;
            }
        }
        return true;
    }

private:
    SDL_JoystickID m_padId = -1;
};

} // namespace

DialogPresenter& SystemDialogPresenter() {
    static SdlDialogPresenter presenter;
    return presenter;
}

DialogInput& SystemDialogInput() {
    static SdlDialogInput input;
    return input;
}

} // namespace yv::os
