#include "engine/input/PlayerInput.h"

#include "engine/core/thread/Clock.h"
#include "engine/input/Padshock.h"

#include <cmath>
#include <memory>

namespace qel {

namespace {

struct PlayerInputLayer {
    std::unique_ptr<PlayerInput> players[InputPlayerCount];
    bool initialised = false;
    uint32_t pushDepth = 0;
};

PlayerInputLayer& PlayerInputState() {
    static PlayerInputLayer layer;
    return layer;
}

InputDeviceMaker s_inputDeviceMaker = nullptr;

} // namespace

PlayerInput::PlayerInput(InputDevice* device) : m_device(device) {
    m_buttons.resize(device != nullptr ? device->GetButtonCount() : 16);
    m_axes.resize(device != nullptr ? device->GetAxisCount() : 4);
    Reset();
}

void PlayerInput::Reset() {
    for (Button& button : m_buttons) {
        button.value = 0.0f;
        button.previous = 0.0f;
    }
    for (Axis& axis : m_axes) {
        axis.value = 0.0f;
        axis.previous = 0.0f;
        axis.raw = 0.0f;
        axis.maxSpeed = InputNoSpeedLimit;
    }
    m_fullRefresh = true;
}

void PlayerInput::Update() {
    if (m_device == nullptr || !m_device->IsConnected()) {
        m_fullRefresh = false;
        return;
    }
    m_previousUpdateTime = m_updateTime;
    m_updateTime = static_cast<uint32_t>(GetTimeMs());
    const float elapsedFrames = static_cast<float>(m_updateTime - m_previousUpdateTime) * 0.03f;
    for (Button& button : m_buttons) {
        button.previous = button.value;
    }
    for (Axis& axis : m_axes) {
        axis.previous = axis.value;
        axis.value = axis.raw;
    }
    InputEvent events[InputEventBufferSize];
    bool anyEvent = false;
    int32_t count = 0;
    do {
        count = m_device->ReadEvents(events, static_cast<int32_t>(InputEventBufferSize), m_fullRefresh);
        for (int32_t i = 0; i < count; ++i) {
            const InputEvent& event = events[i];
            anyEvent = true;
            if (event.kind == InputEvent::Kind_Button && event.index < m_buttons.size()) {
                m_buttons[event.index].value = event.value;
            } else if (event.kind == InputEvent::Kind_Axis && event.index < m_axes.size()) {
                m_axes[event.index].value = event.value;
            }
        }
    } while (count == static_cast<int32_t>(InputEventBufferSize));
    // Stick filter: a pair of axes that moved faster than either axis allows keeps its previous values
    // for this frame; the raw samples always take the new values.
    for (size_t first = 0; first + 1 < m_axes.size(); first += 2) {
        Axis& x = m_axes[first];
        Axis& y = m_axes[first + 1];
        const float dx = x.value - x.raw;
        const float dy = y.value - y.raw;
        x.raw = x.value;
        y.raw = y.value;
        const float change = std::sqrt(dx * dx + dy * dy);
        if (change > elapsedFrames * x.maxSpeed || change > elapsedFrames * y.maxSpeed) {
            x.value = x.previous;
            y.value = y.previous;
        }
    }
    if (anyEvent) {
        m_lastEventTime = GetTimeMs();
    }
    m_fullRefresh = false;
}

void PlayerInput::Push(uint32_t level) {
    if (level >= InputPushLevels) {
        return;
    }
    m_savedUpdateTime[level] = m_updateTime;
    for (Button& button : m_buttons) {
        button.saved[level] = button.value;
        button.savedPrevious[level] = button.previous;
    }
    for (Axis& axis : m_axes) {
        axis.saved[level][0] = axis.value;
        axis.saved[level][1] = axis.previous;
        axis.saved[level][2] = axis.raw;
        axis.saved[level][3] = axis.maxSpeed;
    }
}

void PlayerInput::Pop(uint32_t level) {
    if (level >= InputPushLevels) {
        return;
    }
    for (Button& button : m_buttons) {
        button.value = button.saved[level];
        button.previous = button.savedPrevious[level];
    }
    for (Axis& axis : m_axes) {
        axis.value = axis.saved[level][0];
        axis.previous = axis.saved[level][1];
        axis.raw = axis.saved[level][2];
        axis.maxSpeed = axis.saved[level][3];
    }
    m_fullRefresh = true;
}

float PlayerInput::GetButton(uint32_t button) const {
    return button < m_buttons.size() ? m_buttons[button].value : 0.0f;
}

float PlayerInput::GetButtonPrevious(uint32_t button) const {
    return button < m_buttons.size() ? m_buttons[button].previous : 0.0f;
}

float PlayerInput::GetAxis(uint32_t axis) const {
    return axis < m_axes.size() ? m_axes[axis].value : 0.0f;
}

float PlayerInput::GetAxisRaw(uint32_t axis) const {
    return axis < m_axes.size() ? m_axes[axis].raw : 0.0f;
}

void PlayerInput::SetAxisMaxSpeed(uint32_t axis, float speed) {
    if (axis < m_axes.size()) {
        m_axes[axis].maxSpeed = speed;
    }
}

void SetInputDeviceMaker(InputDeviceMaker maker) {
    s_inputDeviceMaker = maker;
}

int32_t InitInput() {
    PlayerInputLayer& layer = PlayerInputState();
    ShutdownInput();
    if (s_inputDeviceMaker == nullptr) {
        return 0;
    }
    InputDevice* devices[InputPlayerCount] = {};
    for (uint32_t player = 0; player < InputPlayerCount; ++player) {
        devices[player] = s_inputDeviceMaker(player);
    }
    if (devices[0] == nullptr) {
        return 0;
    }
    for (uint32_t player = 0; player < InputPlayerCount; ++player) {
        if (devices[player] != nullptr) {
            layer.players[player] = std::make_unique<PlayerInput>(devices[player]);
        }
    }
    layer.initialised = true;
    layer.pushDepth = 0;
    return 1;
}

bool IsInputInitialised() {
    return PlayerInputState().initialised;
}

void ShutdownInput() {
    PlayerInputLayer& layer = PlayerInputState();
    for (std::unique_ptr<PlayerInput>& player : layer.players) {
        player.reset();
    }
    layer.initialised = false;
    layer.pushDepth = 0;
}

PlayerInput* GetPlayerInput(uint32_t player) {
    PlayerInputLayer& layer = PlayerInputState();
    return layer.initialised && player < InputPlayerCount ? layer.players[player].get() : nullptr;
}

void UpdateAllInputDevices(bool) {
    PlayerInputLayer& layer = PlayerInputState();
    if (!layer.initialised) {
        return;
    }
    for (std::unique_ptr<PlayerInput>& player : layer.players) {
        if (player != nullptr) {
            player->Update();
        }
    }
}

void ResetAllInputDevices() {
    PlayerInputLayer& layer = PlayerInputState();
    layer.pushDepth = 0;
    for (std::unique_ptr<PlayerInput>& player : layer.players) {
        if (player != nullptr) {
            player->Reset();
        }
    }
}

void PushInputState() {
    Padshock::SaveState();
    PlayerInputLayer& layer = PlayerInputState();
    if (!layer.initialised || layer.pushDepth >= InputPushLevels) {
        return;
    }
    for (std::unique_ptr<PlayerInput>& player : layer.players) {
        if (player != nullptr) {
            player->Push(layer.pushDepth);
        }
    }
    ++layer.pushDepth;
}

void PopInputState() {
    PlayerInputLayer& layer = PlayerInputState();
    if (!layer.initialised || layer.pushDepth == 0) {
        Padshock::RestoreState();
        return;
    }
    --layer.pushDepth;
    for (std::unique_ptr<PlayerInput>& player : layer.players) {
        if (player != nullptr) {
            player->Pop(layer.pushDepth);
            player->Update();
            player->Update();
        }
    }
    Padshock::RestoreState();
}

uint32_t GetInputPushDepth() {
    return PlayerInputState().pushDepth;
}

} // namespace qel
