#include "platform/launcher/SdlConfigDialogRunner.h"

#include "platform/launcher/YvConfigDialogImpl.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cmath>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>
#include <vector>

namespace yv {

namespace {

// What the user did during one frame, handed to the dialog once the frame is drawn.
struct SdlConfigDialogAction {
    enum Kind { Command, Check, Select, Tab, Thumb, Scroll } kind;
    int id;
    int value;
};

// One options dialog window with its renderer, ImGui context and header texture.
class SdlConfigDialogView {
public:
    SdlConfigDialogView(YvConfigDialogImpl& dialog, const SdlConfigDialogRunner::FrameHook& hook)
        : m_dialog(dialog), m_window(*dialog.GetWindow()), m_hook(hook) {}

    ~SdlConfigDialogView() {
        if (m_headerTexture != nullptr) {
            SDL_DestroyTexture(m_headerTexture);
        }
        if (m_context != nullptr) {
            ImGui::SetCurrentContext(m_context);
            ImGui_ImplSDLRenderer_Shutdown();
            ImGui::DestroyContext(m_context);
            ImGui::SetCurrentContext(m_previousContext);
        }
        if (m_renderer != nullptr) {
            SDL_DestroyRenderer(m_renderer);
        }
        if (m_sdlWindow != nullptr) {
            SDL_DestroyWindow(m_sdlWindow);
        }
    }
    SdlConfigDialogView(const SdlConfigDialogView&) = delete;
    SdlConfigDialogView& operator=(const SdlConfigDialogView&) = delete;

    bool Open(void* owner) {
        m_sdlWindow =
            SDL_CreateWindow(m_window.GetCaption().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             m_window.GetClientWidth(), m_window.GetClientHeight(), SDL_WINDOW_HIDDEN);
        if (m_sdlWindow == nullptr) {
            return false;
        }
        m_renderer = SDL_CreateRenderer(m_sdlWindow, -1, 0);
        if (m_renderer == nullptr) {
            return false;
        }
        m_windowId = SDL_GetWindowID(m_sdlWindow);
        if (owner != nullptr) {
            // Only some video drivers support it; the dialog works the same without.
            SDL_SetWindowModalFor(m_sdlWindow, static_cast<SDL_Window*>(owner));
        }
        m_previousContext = ImGui::GetCurrentContext();
        m_context = ImGui::CreateContext();
        ImGui::SetCurrentContext(m_context);
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsLight();
        // Framed controls, so that empty check boxes and lists stand out on the light page.
        ImGui::GetStyle().FrameBorderSize = 1.0f;
        ImGui_ImplSDLRenderer_Init(m_renderer);
        return true;
    }

    int Run() {
        m_dialog.InitDialog();
        SDL_SetWindowTitle(m_sdlWindow, m_window.GetCaption().c_str());
        SDL_SetWindowSize(m_sdlWindow, m_window.GetClientWidth(), m_window.GetClientHeight());
        SDL_ShowWindow(m_sdlWindow);
        SDL_RaiseWindow(m_sdlWindow);
        // Two frames settle ImGui's layout (hover, popups) after each change.
        DrawFrames();
        while (!m_window.IsEnded()) {
            SDL_Event event;
            if (SDL_WaitEvent(&event) == 0) {
                m_dialog.OnCommand(ConfigControl::Cancel);
                break;
            }
            HandleEvent(event);
            if (!m_window.IsEnded()) {
                DrawFrames();
            }
        }
        return m_window.IsEnded() ? m_window.GetEndCode() : 0;
    }

private:
    bool IsOurs(uint32_t windowId) const { return windowId == m_windowId; }

    void HandleEvent(const SDL_Event& event) {
        ImGui::SetCurrentContext(m_context);
        ImGuiIO& io = ImGui::GetIO();
        switch (event.type) {
        case SDL_QUIT:
            m_dialog.OnCommand(ConfigControl::Cancel);
            break;
        case SDL_WINDOWEVENT:
            if (IsOurs(event.window.windowID) && event.window.event == SDL_WINDOWEVENT_CLOSE) {
                m_dialog.OnCommand(ConfigControl::Cancel);
            }
            break;
        case SDL_KEYDOWN:
            if (IsOurs(event.key.windowID)) {
                HandleKey(event.key.keysym.sym);
            }
            break;
        case SDL_MOUSEMOTION:
            if (IsOurs(event.motion.windowID)) {
                io.MousePos = ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (IsOurs(event.button.windowID) && event.button.button >= 1 && event.button.button <= 3) {
                io.MousePos = ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
                // ImGui numbers left, right, middle.
                static constexpr int ImGuiButton[] = {0, 0, 2, 1};
                io.MouseDown[ImGuiButton[event.button.button]] = event.type == SDL_MOUSEBUTTONDOWN;
            }
            break;
        default:
            break;
        }
    }

    void HandleKey(SDL_Keycode key) {
        if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId) && key == SDLK_ESCAPE) {
            ImGui::GetIO().MouseDown[0] = false;
            m_closePopups = true; // Escape first closes an open list
            return;
        }
        switch (key) {
        case SDLK_ESCAPE:
            m_dialog.OnCommand(ConfigControl::Cancel);
            return;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            m_dialog.OnCommand(ConfigControl::Ok);
            return;
        default:
            break;
        }
        int request = -1;
        switch (key) {
        case SDLK_LEFT:
        case SDLK_UP:
            request = ConfigSlider::LineUp;
            break;
        case SDLK_RIGHT:
        case SDLK_DOWN:
            request = ConfigSlider::LineDown;
            break;
        case SDLK_PAGEUP:
            request = ConfigSlider::PageUp;
            break;
        case SDLK_PAGEDOWN:
            request = ConfigSlider::PageDown;
            break;
        case SDLK_HOME:
            request = ConfigSlider::Top;
            break;
        case SDLK_END:
            request = ConfigSlider::Bottom;
            break;
        default:
            break;
        }
        const ConfigDialogControl* slider = m_window.Find(m_focusedSlider);
        if (request >= 0 && slider != nullptr && slider->visible && slider->enabled) {
            m_dialog.OnScroll(m_focusedSlider, request, 0);
        }
    }

    SDL_Texture* HeaderTexture(PictureHandle picture) {
        if (picture == nullptr || picture->width <= 0 || picture->height <= 0 ||
            picture->pixels.size() <
                static_cast<size_t>(picture->width) * static_cast<size_t>(picture->height)) {
            return nullptr;
        }
        if (m_headerTexture == nullptr) {
            m_headerTexture = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888,
                                                SDL_TEXTUREACCESS_STATIC, picture->width, picture->height);
            if (m_headerTexture != nullptr) {
                SDL_SetTextureBlendMode(m_headerTexture, SDL_BLENDMODE_NONE);
                SDL_UpdateTexture(m_headerTexture, nullptr, picture->pixels.data(), picture->width * 4);
            }
        }
        return m_headerTexture;
    }

    void DrawFrames() {
        for (int i = 0; i < 2 && !m_window.IsEnded(); ++i) {
            DrawFrame();
        }
    }

    void DrawFrame() {
        ImGui::SetCurrentContext(m_context);
        ImGuiIO& io = ImGui::GetIO();
        int width = 0;
        int height = 0;
        SDL_GetWindowSize(m_sdlWindow, &width, &height);
        io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
        io.DeltaTime = 1.0f / 60.0f;
        ImGui_ImplSDLRenderer_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("##options", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                         ImGuiWindowFlags_NoScrollWithMouse);
        m_actions.clear();
        for (const ConfigDialogControl& control : m_window.GetControls()) {
            if (control.visible) {
                DrawControl(control);
            }
        }
        m_closePopups = false;
        ImGui::End();
        ImGui::Render();
        SDL_SetRenderDrawColor(m_renderer, 240, 240, 240, 255);
        SDL_RenderClear(m_renderer);
        ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
        if (m_hook) {
            m_hook(m_sdlWindow, m_renderer);
        }
        SDL_RenderPresent(m_renderer);
        ApplyActions();
    }

    void DrawControl(const ConfigDialogControl& c) {
        const ImVec2 at(static_cast<float>(c.left), static_cast<float>(c.top));
        const ImVec2 size(static_cast<float>(c.width), static_cast<float>(c.height));
        ImGui::PushID(c.id);
        ImGui::SetCursorPos(at);
        ImGui::BeginDisabled(!c.enabled);
        switch (c.kind) {
        case ConfigControlKind::DefaultButton:
        case ConfigControlKind::Button:
            if (ImGui::Button(c.text.c_str(), size)) {
                m_actions.push_back({SdlConfigDialogAction::Command, c.id, 0});
            }
            break;
        case ConfigControlKind::CheckBox: {
            bool checked = c.checked;
            if (ImGui::Checkbox(c.text.c_str(), &checked)) {
                m_actions.push_back({SdlConfigDialogAction::Check, c.id, checked ? 1 : 0});
            }
            break;
        }
        case ConfigControlKind::Text: {
            ImDrawList* draw = ImGui::GetWindowDrawList();
            const ImVec2 origin = ImGui::GetWindowPos();
            const ImVec2 min(origin.x + at.x, origin.y + at.y);
            const ImVec2 max(min.x + size.x, min.y + std::max(size.y, ImGui::GetFontSize()));
            draw->PushClipRect(min, max, true);
            draw->AddText(min, ImGui::GetColorU32(ImGuiCol_Text), c.text.c_str());
            draw->PopClipRect();
            break;
        }
        case ConfigControlKind::List: {
            ImGui::SetNextItemWidth(size.x);
            const char* preview = c.selection >= 0 && static_cast<size_t>(c.selection) < c.entries.size()
                                      ? c.entries[static_cast<size_t>(c.selection)].c_str()
                                      : "";
            if (ImGui::BeginCombo("##list", preview, ImGuiComboFlags_HeightLarge)) {
                if (m_closePopups) {
                    ImGui::CloseCurrentPopup();
                }
                for (size_t i = 0; i < c.entries.size(); ++i) {
                    ImGui::PushID(static_cast<int>(i));
                    if (ImGui::Selectable(c.entries[i].c_str(), static_cast<int>(i) == c.selection)) {
                        m_actions.push_back({SdlConfigDialogAction::Select, c.id, static_cast<int>(i)});
                    }
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
            break;
        }
        case ConfigControlKind::Slider:
            DrawSlider(c, size);
            break;
        case ConfigControlKind::Bitmap:
            if (SDL_Texture* texture = HeaderTexture(c.picture)) {
                ImGui::Image(reinterpret_cast<ImTextureID>(texture), size);
            }
            break;
        case ConfigControlKind::TabControl:
            DrawTabs(c, at, size);
            break;
        case ConfigControlKind::GroupBox: {
            ImDrawList* draw = ImGui::GetWindowDrawList();
            const ImVec2 origin = ImGui::GetWindowPos();
            const ImVec2 min(origin.x + at.x, origin.y + at.y + 6.0f);
            draw->AddRect(min, ImVec2(min.x + size.x, min.y + size.y - 6.0f),
                          ImGui::GetColorU32(ImGuiCol_Border));
            draw->AddText(ImVec2(min.x + 8.0f, min.y - 8.0f), ImGui::GetColorU32(ImGuiCol_Text),
                          c.text.c_str());
            break;
        }
        }
        ImGui::EndDisabled();
        ImGui::PopID();
    }

    // A trackbar: a channel with ticks on both sides and a thumb. Pressing the thumb drags it, and the
    // position where it is released takes effect; pressing beside it asks for one page toward the press.
    void DrawSlider(const ConfigDialogControl& c, const ImVec2& size) {
        constexpr float ThumbWidth = 11.0f;
        constexpr float Inset = 8.0f;
        ImGui::InvisibleButton("##slider", size);
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        const float left = min.x + Inset;
        const float right = std::max(left + 1.0f, max.x - Inset);
        const auto thumbAt = [left, right](int position) {
            return left + (right - left) * static_cast<float>(position) / 100.0f;
        };
        const float mouseX = ImGui::GetIO().MousePos.x;
        if (ImGui::IsItemActivated()) {
            m_focusedSlider = c.id;
            if (std::abs(mouseX - thumbAt(c.position)) <= ThumbWidth / 2.0f) {
                m_draggedSlider = c.id;
                m_dragPosition = c.position;
            } else {
                m_actions.push_back(
                    {SdlConfigDialogAction::Scroll, c.id,
                     mouseX < thumbAt(c.position) ? ConfigSlider::PageUp : ConfigSlider::PageDown});
            }
        }
        if (ImGui::IsItemActive() && m_draggedSlider == c.id) {
            const float fraction = (mouseX - left) / (right - left);
            m_dragPosition = std::clamp(static_cast<int>(std::lround(fraction * 100.0f)), 0, 100);
        }
        if (ImGui::IsItemDeactivated() && m_draggedSlider == c.id) {
            m_actions.push_back({SdlConfigDialogAction::Thumb, c.id, m_dragPosition});
            m_draggedSlider = 0;
        }

        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImU32 line = ImGui::GetColorU32(ImGuiCol_Border);
        const float middle = (min.y + max.y) / 2.0f;
        draw->AddRectFilled(ImVec2(left, middle - 2.0f), ImVec2(right, middle + 2.0f),
                            ImGui::GetColorU32(ImGuiCol_FrameBg));
        draw->AddRect(ImVec2(left, middle - 2.0f), ImVec2(right, middle + 2.0f), line);
        for (int tick = 0; tick <= 100; tick += 10) {
            const float x = thumbAt(tick);
            draw->AddLine(ImVec2(x, min.y + 1.0f), ImVec2(x, min.y + 5.0f), line);
            draw->AddLine(ImVec2(x, max.y - 5.0f), ImVec2(x, max.y - 1.0f), line);
        }
        const float x = thumbAt(m_draggedSlider == c.id ? m_dragPosition : c.position);
        const ImVec2 thumbMin(x - ThumbWidth / 2.0f, middle - 8.0f);
        const ImVec2 thumbMax(x + ThumbWidth / 2.0f, middle + 8.0f);
        const bool hot = ImGui::IsItemActive() || ImGui::IsItemHovered();
        draw->AddRectFilled(thumbMin, thumbMax,
                            ImGui::GetColorU32(hot ? ImGuiCol_SliderGrabActive : ImGuiCol_SliderGrab));
        draw->AddRect(thumbMin, thumbMax, line);
    }

    // The tab control: a frame with one header per tab along its top; the selected header joins the frame.
    void DrawTabs(const ConfigDialogControl& c, const ImVec2& at, const ImVec2& size) {
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 origin = ImGui::GetWindowPos();
        const float headerHeight = ImGui::GetFrameHeight();
        const ImVec2 frameMin(origin.x + at.x, origin.y + at.y + headerHeight);
        draw->AddRectFilled(frameMin, ImVec2(origin.x + at.x + size.x, origin.y + at.y + size.y),
                            IM_COL32(252, 252, 252, 255));
        draw->AddRect(frameMin, ImVec2(origin.x + at.x + size.x, origin.y + at.y + size.y),
                      ImGui::GetColorU32(ImGuiCol_Border));
        float x = at.x;
        const Vector<String>& tabs = m_window.GetTabs();
        for (size_t i = 0; i < tabs.size(); ++i) {
            const bool selected = static_cast<int>(i) == m_window.GetSelectedTab();
            const float width =
                ImGui::CalcTextSize(tabs[i].c_str()).x + 2.0f * ImGui::GetStyle().FramePadding.x + 8.0f;
            ImGui::SetCursorPos(ImVec2(x, at.y));
            ImGui::PushID(static_cast<int>(i));
            ImGui::PushStyleColor(ImGuiCol_Button, selected ? ImVec4(0.99f, 0.99f, 0.99f, 1.0f)
                                                            : ImVec4(0.85f, 0.85f, 0.85f, 1.0f));
            if (ImGui::Button(tabs[i].c_str(), ImVec2(width, headerHeight)) && !selected) {
                m_actions.push_back({SdlConfigDialogAction::Tab, c.id, static_cast<int>(i)});
            }
            ImGui::PopStyleColor();
            ImGui::PopID();
            x += width + 2.0f;
        }
    }

    void ApplyActions() {
        for (const SdlConfigDialogAction& action : std::vector<SdlConfigDialogAction>(m_actions)) {
            if (m_window.IsEnded()) {
                break;
            }
            switch (action.kind) {
            case SdlConfigDialogAction::Command:
                m_dialog.OnCommand(action.id);
                break;
            case SdlConfigDialogAction::Check:
                m_window.SetChecked(action.id, action.value != 0);
                m_dialog.OnCommand(action.id);
                break;
            case SdlConfigDialogAction::Select:
                m_window.SetSelection(action.id, action.value);
                m_dialog.OnListChanged(action.id);
                break;
            case SdlConfigDialogAction::Tab:
                m_window.SetSelectedTab(action.value);
                m_dialog.OnTabSelected(action.value);
                break;
            case SdlConfigDialogAction::Thumb:
                m_window.SetPosition(action.id, action.value);
                m_dialog.OnScroll(action.id, ConfigSlider::ThumbPosition, action.value);
                break;
            case SdlConfigDialogAction::Scroll:
                m_dialog.OnScroll(action.id, action.value, 0);
                break;
            }
        }
        m_actions.clear();
    }

    YvConfigDialogImpl& m_dialog;
    ConfigDialogWindow& m_window;
    const SdlConfigDialogRunner::FrameHook& m_hook;
    SDL_Window* m_sdlWindow = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    uint32_t m_windowId = 0;
    ImGuiContext* m_context = nullptr;
    ImGuiContext* m_previousContext = nullptr;
    SDL_Texture* m_headerTexture = nullptr;
    std::vector<SdlConfigDialogAction> m_actions;
    int m_focusedSlider = 0;
    int m_draggedSlider = 0;
    int m_dragPosition = 0;
    bool m_closePopups = false;
};

} // namespace

int SdlConfigDialogRunner::RunModal(YvConfigDialogImpl& dialog, void* owner) {
    if (dialog.GetWindow() == nullptr) {
        return -1;
    }
    const bool startedVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
    if (startedVideo && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return -1;
    }
    int result = -1;
    {
        SdlConfigDialogView view(dialog, m_frameHook);
        if (view.Open(owner)) {
            result = view.Run();
        }
    }
    if (startedVideo) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return result;
}

ConfigDialogRunner& SystemConfigDialogRunner() {
    static SdlConfigDialogRunner runner;
    return runner;
}

} // namespace yv
