// UiInputManager: every live UI input handler (game/ui/IUiInputHandler.h) and the per-frame dispatch that
// asks each handler that accepts input whether its actions fired on its controllers and calls its
// pressed, repeat or released operation; and the two deadlines that block all UI input, or only repeated
// input, for a time.
//
// The input layer's answers (whether a controller's device is present and active, whether an action fired
// on it this frame and the trigger kind of its binding), the loading test, the active controller and the
// end of mouse navigation come through UiInputSource, installed at start-up. Without them nothing is
// delivered: no controller has an active device. One process-wide manager (Get); handlers are not owned.
// Changes to the handler list made during the dispatch take effect after it. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qel {
class IUiInputHandler;
}

struct UiInputSource {
    bool (*isLoading)() = nullptr;                 // the game state or the requested one is Loading
    uint8_t (*activeController)() = nullptr;       // the user manager's active controller; 255 all (default)
    bool (*isControllerActive)(uint8_t) = nullptr; // a device is present and reports itself active
    bool (*isActionPressed)(uint8_t controller, int32_t action) = nullptr; // fired this frame
    int32_t (*triggerKind)(uint8_t controller, int32_t action) = nullptr;  // of the active binding
    void (*stopMouseNavigation)() = nullptr; // the mouse is no longer the navigating device
};

class UiInputManager {
public:
    // The directional actions that end mouse navigation.
    static constexpr int32_t ActionUiUp = 339;
    static constexpr int32_t ActionUiDown = 345;
    static constexpr int32_t ActionUiLeft = 351;
    static constexpr int32_t ActionUiRight = 357;

    static UiInputManager& Get();

    // Added when absent / removed when present; during a dispatch the change waits for its end.
    void Register(qel::IUiInputHandler* handler);
    void Unregister(qel::IUiInputHandler* handler);
    uint32_t GetHandlerCount() const { return static_cast<uint32_t>(m_handlers.size()); }

    // The per-frame dispatch.
    void Update();

    void BlockInputForSeconds(float seconds);
    void BlockRepeatInputForSeconds(float seconds);
    void ResetBlocks();
    bool IsInputBlocked() const;

    static void SetInputSource(const UiInputSource& source);

private:
    UiInputManager() = default;
    void Deliver(qel::IUiInputHandler* handler, uint8_t controller);

    struct PendingChange {
        qel::IUiInputHandler* handler;
        bool add;
    };

    std::vector<qel::IUiInputHandler*> m_handlers;
    std::vector<PendingChange> m_pending;
    int64_t m_repeatBlockMs = 0;
    int64_t m_inputBlockMs = 0;
    bool m_dispatching = false;
};
