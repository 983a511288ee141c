// The input layer's 22 shared 32-bit state words, through which the game tells the input layer what the
// front end and the menus hold (word 1 only ever holds 0).
//
// Process-wide; written on the main thread. Out-of-range indices are ignored (the read answers 0).
#pragma once

#include <cstdint>

namespace qel {

constexpr uint32_t InputStateSlotCount = 22;

using InputStateSlots = int32_t[InputStateSlotCount];

// The words themselves (readable directly).
const InputStateSlots& GetInputStateSlots();
int32_t GetInputStateSlot(uint32_t index);
// Stores the value (word 1 stores 0 whatever the value) and answers the previous value.
int32_t SetInputStateSlot(uint32_t index, int32_t value);
// Words 1, 3, 5, 19 and 21 to 0, the others to -1.
void ResetInputStateSlots();

} // namespace qel
