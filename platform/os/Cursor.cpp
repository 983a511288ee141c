#include "platform/os/Cursor.h"

#include <SDL2/SDL.h>
#include <map>

namespace yv::os {

namespace {

int s_cursorDisplayCount = 0;

bool CursorVideoRunning() {
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

// SDL cursors made from pictures, kept for the process (as the original keeps its loaded cursors).
SDL_Cursor* CursorFor(const Picture* picture) {
    static std::map<const Picture*, SDL_Cursor*> cursors;
    const auto found = cursors.find(picture);
    if (found != cursors.end()) {
        return found->second;
    }
    SDL_Cursor* cursor = nullptr;
    if (picture->standardId == StandardHandCursor) {
        cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
    } else if (picture->standardId == StandardArrowCursor || picture->pixels.empty()) {
        cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    } else {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint32_t*>(picture->pixels.data()), picture->width, picture->height, 32,
            picture->width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (surface != nullptr) {
            cursor = SDL_CreateColorCursor(surface, 0, 0);
            SDL_FreeSurface(surface);
        }
    }
    if (cursor != nullptr) {
        cursors[picture] = cursor;
    }
    return cursor;
}

} // namespace

void SetWindowCursor(void*, const Picture* cursor) {
    if (cursor == nullptr || !CursorVideoRunning()) {
        return;
    }
    if (SDL_Cursor* sdlCursor = CursorFor(cursor)) {
        SDL_SetCursor(sdlCursor);
    }
}

int ShowCursor(bool show) {
    s_cursorDisplayCount += show ? 1 : -1;
    if (CursorVideoRunning()) {
        SDL_ShowCursor(s_cursorDisplayCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    }
    return s_cursorDisplayCount;
}

void ClipCursor(void* window, bool clip) {
    if (!CursorVideoRunning()) {
        return;
    }
    if (clip && window != nullptr) {
        SDL_SetWindowMouseGrab(static_cast<SDL_Window*>(window), SDL_TRUE);
    } else if (SDL_Window* grabbed = SDL_GetGrabbedWindow()) {
        SDL_SetWindowMouseGrab(grabbed, SDL_FALSE);
    }
}

} // namespace yv::os
