// IUiInputHandler: a menu or widget that takes UI input: the controllers it listens to (0 to 19) and the
// input actions it consumes, and the pressed, repeat and released calls the UI input manager makes for
// them once per frame (game/ui/UiInputManager.h).
//
// A handler registers with the UI input manager when constructed and unregisters when destroyed; it must
// not be destroyed while its own input call runs. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace qel {

class IUiInputHandler {
public:
    static constexpr uint8_t AllControllers = 255;
    static constexpr uint8_t ControllerCount = 20;

    IUiInputHandler();
    virtual ~IUiInputHandler();
    IUiInputHandler(const IUiInputHandler&) = delete;
    IUiInputHandler& operator=(const IUiInputHandler&) = delete;

    // An ordinary press (trigger kinds other than 0, 2 and 5).
    virtual void OnInputPressed(int32_t action, uint8_t controller) = 0;
    // A held or repeating action (trigger kinds 0 and 5), only once the repeat block has run out.
    virtual void OnInputRepeat(int32_t action, uint8_t controller) = 0;
    // A release action (trigger kind 2).
    virtual void OnInputReleased(int32_t action, uint8_t controller) = 0;
    // Polled once per frame before anything is delivered to the handler.
    virtual bool AcceptsInput() = 0;
    // Moves the manager's repeat-block (or input-block) deadline to now + seconds when that is later.
    virtual void BlockRepeatInputForSeconds(float seconds);
    virtual void BlockInputForSeconds(float seconds);

    // Appends the action (duplicates allowed); removes its first occurrence; empties the list.
    void AddInputAction(int32_t action);
    void RemoveInputAction(int32_t action);
    void ClearInputActions();
    // 255 listens to all 20 controllers (0 to 19 in order); other indices above 19 are ignored; an index
    // already listed is not added again.
    void AddController(uint8_t index);
    // Removes every occurrence of an index below 20.
    void RemoveController(uint8_t index);
    void ReplaceController(uint8_t from, uint8_t to);

    const std::vector<uint8_t>& GetControllers() const { return m_controllers; }
    const std::vector<int32_t>& GetInputActions() const { return m_actions; }

private:
    std::vector<uint8_t> m_controllers;
    std::vector<int32_t> m_actions;
};

} // namespace qel
