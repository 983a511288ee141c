// Keyboard, mouse and pad input of the game window.
// Implemented once by yv::YvInputImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetInput. Update, the button queries and the
// action sets belong to the main thread (and to a fail dialog waiting on whichever thread reported the
// problem); RequestStateReset may come from any thread. No operation fails.
#pragma once

#include <cstdint>

namespace yv {

// Button ids of the pad buttons: 400 plus the bit of the pad's button mask for the D-pad, start, back,
// sticks and shoulders, then A, B, X and Y.
enum InputButtonId : uint32_t {
    InputButtonPadUp = 400,
    InputButtonPadDown = 401,
    InputButtonPadLeft = 402,
    InputButtonPadRight = 403,
    InputButtonPadStart = 404,
    InputButtonPadBack = 405,
    InputButtonPadLeftStick = 406,
    InputButtonPadRightStick = 407,
    InputButtonPadLeftShoulder = 408,
    InputButtonPadRightShoulder = 409,
    InputButtonPadA = 410,
    InputButtonPadB = 411,
    InputButtonPadX = 412,
    InputButtonPadY = 413,
};

// Bits of a button state.
constexpr uint32_t InputButtonPressed = 2; // pressed since the previous update

class IYvInput {
public:
    virtual ~IYvInput() = default;

    // ORs the mask into the pending reset flags; the next update clears the selected key, mouse and pad
    // states and then the flags. Any thread.
    virtual void RequestStateReset(uint64_t mask) = 0;
    // Per-frame update of all input devices: applies the pending resets, then reads the devices.
    virtual void Update(float seconds, bool active) = 0;
    // The state bits of a button (InputButtonId for pad buttons) on the device at that index; 0 for an
    // unknown button or device.
    virtual uint32_t GetButtonState(uint32_t button, uint32_t device) const = 0;
    // Makes the named controller action set the active one on every connected controller; an empty name
    // included.
    virtual void ActivateActionSet(const char* name) = 0;
    // Sets the devices up for the game window (an SDL_Window*), raw input included; reads
    // "EnableMouseSmoothing" from the "Input" settings. True on success.
    virtual bool Init(void* window) = 0;
    // Offers the game window's queued message to the input service (keyboard layout changes, characters,
    // raw input, device changes); true when it was consumed. The payload of WM_INPUT is the raw input
    // record (RawInput), null otherwise.
    virtual bool HandleMessage(uint32_t message, uint64_t wparam, int64_t lparam, const void* payload) = 0;
    // Inactive clears the held key and button states.
    virtual void SetActive(bool active) = 0;
};

} // namespace yv
