// SDL helpers shared by the tests that run a launcher window on SDL's offscreen driver: the environment
// that selects that driver with the software renderer, an event watch that pushes a script of user input
// once a window is shown, and the key and mouse events such a script is made of. Header-only; one script
// at a time, on the thread that runs the window.
#pragma once

#include "testing/ScopedEnv.h"

#include <SDL2/SDL.h>
#include <vector>

namespace yv::offscreen_sdl {

// While alive, SDL's video comes up offscreen and draws with the software renderer into the window's own
// surface, with no GL library to load (the GL driver behind an accelerated surface keeps allocations the
// leak checker reports).
struct OffscreenVideo {
    ash::testing::ScopedEnv driver{"SDL_VIDEODRIVER", "offscreen"};
    ash::testing::ScopedEnv renderer{"SDL_RENDER_DRIVER", "software"};
    ash::testing::ScopedEnv surface{"SDL_FRAMEBUFFER_ACCELERATION", "0"};
};

// An SDL event watch (userData: std::vector<SDL_Event>*): when a window is shown, pushes the scripted
// events addressed to that window, as a user's clicks and keys arrive, and empties the script so that
// it runs once.
inline int PushScriptWhenShown(void* userData, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT || event->window.event != SDL_WINDOWEVENT_SHOWN) {
        return 1;
    }
    auto* script = static_cast<std::vector<SDL_Event>*>(userData);
    for (SDL_Event scripted : *script) {
        switch (scripted.type) {
        case SDL_MOUSEMOTION:
            scripted.motion.windowID = event->window.windowID;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            scripted.button.windowID = event->window.windowID;
            break;
        case SDL_KEYDOWN:
            scripted.key.windowID = event->window.windowID;
            break;
        case SDL_WINDOWEVENT:
            scripted.window.windowID = event->window.windowID;
            break;
        default:
            break;
        }
        SDL_PushEvent(&scripted);
    }
    script->clear();
    return 1;
}

inline SDL_Event KeyDown(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    return event;
}

inline SDL_Event PointerMove(int x, int y) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = x;
    motion.motion.y = y;
    return motion;
}

// The left button going down (pressed) or up at a point.
inline SDL_Event LeftButton(bool pressed, int x, int y) {
    SDL_Event button{};
    button.type = pressed ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    button.button.button = SDL_BUTTON_LEFT;
    button.button.state = pressed ? SDL_PRESSED : SDL_RELEASED;
    button.button.x = x;
    button.button.y = y;
    return button;
}

// A left click at a point: the pointer moves there, the button goes down and comes up.
inline std::vector<SDL_Event> LeftClick(int x, int y) {
    return {PointerMove(x, y), LeftButton(true, x, y), LeftButton(false, x, y)};
}

} // namespace yv::offscreen_sdl
