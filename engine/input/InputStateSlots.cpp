#include "engine/input/InputStateSlots.h"

namespace qel {
namespace {

InputStateSlots& InputSlotWords() {
    static InputStateSlots words = {-1, 0,  -1, 0,  -1, 0,  -1, -1, -1, -1, -1,
                                    -1, -1, -1, -1, -1, -1, -1, -1, 0,  -1, 0};
    return words;
}

} // namespace

const InputStateSlots& GetInputStateSlots() {
    return InputSlotWords();
}

int32_t GetInputStateSlot(uint32_t index) {
    return index < InputStateSlotCount ? InputSlotWords()[index] : 0;
}

int32_t SetInputStateSlot(uint32_t index, int32_t value) {
    if (index >= InputStateSlotCount) {
        return 0;
    }
    const int32_t previous = InputSlotWords()[index];
    InputSlotWords()[index] = index == 1 ? 0 : value;
    return previous;
}

void ResetInputStateSlots() {
    for (uint32_t i = 0; i < InputStateSlotCount; ++i) {
        InputSlotWords()[i] = (i == 1 || i == 3 || i == 5 || i == 19 || i == 21) ? 0 : -1;
    }
}

} // namespace qel
