#include "platform/os/RawInput.h"

#include <cstring>

namespace yv::os {

namespace {

struct ScancodeVirtualKey {
    SDL_Scancode scancode;
    uint16_t virtualKey;
};

// Keys outside the letter, digit and function-key runs.
constexpr ScancodeVirtualKey RawInputKeyTable[] = {
    {SDL_SCANCODE_RETURN, 0x0D},   {SDL_SCANCODE_ESCAPE, 0x1B},   {SDL_SCANCODE_BACKSPACE, 0x08},
    {SDL_SCANCODE_TAB, 0x09},      {SDL_SCANCODE_SPACE, 0x20},    {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22}, {SDL_SCANCODE_END, 0x23},      {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_LEFT, 0x25},     {SDL_SCANCODE_UP, 0x26},       {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28},     {SDL_SCANCODE_INSERT, 0x2D},   {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_PAUSE, 0x13},    {SDL_SCANCODE_CAPSLOCK, 0x14}, {SDL_SCANCODE_LSHIFT, 0xA0},
    {SDL_SCANCODE_RSHIFT, 0xA1},   {SDL_SCANCODE_LCTRL, 0xA2},    {SDL_SCANCODE_RCTRL, 0xA3},
    {SDL_SCANCODE_LALT, 0xA4},     {SDL_SCANCODE_RALT, 0xA5},     {SDL_SCANCODE_KP_ENTER, 0x0D},
};

} // namespace

uint16_t VirtualKeyFromScancode(SDL_Scancode scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        return static_cast<uint16_t>('A' + (scancode - SDL_SCANCODE_A));
    }
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return static_cast<uint16_t>('1' + (scancode - SDL_SCANCODE_1));
    }
    if (scancode == SDL_SCANCODE_0) {
        return '0';
    }
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
        return static_cast<uint16_t>(0x70 + (scancode - SDL_SCANCODE_F1));
    }
    for (const ScancodeVirtualKey& entry : RawInputKeyTable) {
        if (entry.scancode == scancode) {
            return entry.virtualKey;
        }
    }
    return 0;
}

uint32_t GetRawInputData(int64_t handle, RawInput* out) {
    const auto* record = reinterpret_cast<const RawInput*>(static_cast<intptr_t>(handle));
    if (record == nullptr) {
        return 0;
    }
    if (out != nullptr) {
        std::memcpy(out, record, sizeof(RawInput));
    }
    return record->header.size;
}

} // namespace yv::os
