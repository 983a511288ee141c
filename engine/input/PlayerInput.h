// The engine input layer's player records: 20 player slots, each a PlayerInput with the current and
// previous value of every button and axis of that player's device, updated once per frame from the
// device's events, and pushed and popped (two levels) around pauses.
//
// Devices are made by the installed device maker (SetInputDeviceMaker; the combined devices install
// theirs). Without one, or when it makes no device for player slot 0, InitInput answers 0 and the layer
// stays uninitialised: the updates, resets, pushes and pops then do nothing. Records and devices live
// until ShutdownInput (tests) or the end of the process; the layer does not own the devices. Main thread
// only. Action mapping (the players' action mappers) is not part of this layer yet.
#pragma once

#include <cstdint>
#include <vector>

namespace qel {

constexpr uint32_t InputPlayerCount = 20;
constexpr uint32_t InputEventBufferSize = 512;
constexpr uint32_t InputPushLevels = 2;
constexpr float InputNoSpeedLimit = 1000000.0f;

struct InputEvent {
    static constexpr uint32_t Kind_Button = 1;
    static constexpr uint32_t Kind_Axis = 2;
    uint32_t kind = 0;
    uint32_t index = 0;
    uint32_t time = 0; // engine milliseconds of the reading
    float value = 0.0f;
};

// One player slot's device as the layer reads it.
class InputDevice {
public:
    virtual ~InputDevice() = default;
    virtual void Reset() = 0;
    virtual bool IsConnected() = 0;
    // Writes up to maxCount events; answers how many.
    virtual int32_t ReadEvents(InputEvent* out, int32_t maxCount, bool fullRefresh) = 0;
    virtual uint32_t GetButtonCount() = 0;
    virtual uint32_t GetAxisCount() = 0;
};

class PlayerInput {
public:
    // 16 buttons and 4 axes without a device.
    explicit PlayerInput(InputDevice* device);

    // One frame: previous values from current ones, the device's events, the stick filter.
    void Update();
    // Every value, previous value and raw sample to 0, maximum speeds to no limit, full refresh set.
    void Reset();
    void Push(uint32_t level);
    void Pop(uint32_t level);

    float GetButton(uint32_t button) const;
    float GetButtonPrevious(uint32_t button) const;
    float GetAxis(uint32_t axis) const;
    float GetAxisRaw(uint32_t axis) const;
    void SetAxisMaxSpeed(uint32_t axis, float speed);
    bool GetFullRefresh() const { return m_fullRefresh; }
    uint32_t GetButtonCount() const { return static_cast<uint32_t>(m_buttons.size()); }
    uint32_t GetAxisCount() const { return static_cast<uint32_t>(m_axes.size()); }
    InputDevice* GetDevice() const { return m_device; }

private:
    struct Button {
        float value = 0.0f;
        float previous = 0.0f;
        float saved[InputPushLevels] = {};
        float savedPrevious[InputPushLevels] = {};
    };
    struct Axis {
        float value = 0.0f;
        float previous = 0.0f;
        float raw = 0.0f;
        float maxSpeed = InputNoSpeedLimit;
        float saved[InputPushLevels][4] = {};
    };

    InputDevice* m_device;
    std::vector<Button> m_buttons;
    std::vector<Axis> m_axes;
    bool m_fullRefresh = false;
    uint32_t m_updateTime = 0;
    uint32_t m_previousUpdateTime = 0;
    uint64_t m_lastEventTime = 0;
    uint32_t m_savedUpdateTime[InputPushLevels] = {};
};

// Makes the device of a player slot (null: the slot has none).
using InputDeviceMaker = InputDevice* (*)(uint32_t player);
void SetInputDeviceMaker(InputDeviceMaker maker);

// 1 when player slot 0 got a device (the layer is then initialised with a record for every slot that
// got one), else 0.
int32_t InitInput();
bool IsInputInitialised();
// Player records and the initialised flag dropped (tests).
void ShutdownInput();
// The record of a player slot, null outside 0..19, before initialisation or for a slot without device.
PlayerInput* GetPlayerInput(uint32_t player);

// Updates every player record (force has no further effect); nothing before initialisation.
void UpdateAllInputDevices(bool force);
// Push depth 0 and every player record reset.
void ResetAllInputDevices();
// The pad vibration's simple rumbles are saved and cleared, then every player's values go into the next
// push level (at most two levels; a further push saves nothing more).
void PushInputState();
// Takes the last pushed level back (full refresh set, then every player updated twice), then restores the
// pad vibration's saved rumbles (the rumbles even without a push).
void PopInputState();
uint32_t GetInputPushDepth();

} // namespace qel
