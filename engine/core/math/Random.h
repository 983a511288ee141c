// The engine's global random generator: one process-wide unsigned 64-bit state, 891723 at start and
// never reseeded. Every draw multiplies the state by 0x27bb2ee687b0b0fd (modulo 2^64, no increment).
//
// Threads: any thread may draw. Each draw replaces the state atomically, so concurrent draws never lose
// or repeat a step; the sequence is reproducible from the start state only while one thread draws.
#pragma once

#include <cstdint>

namespace qel {

// Advances the state one step and returns the upper 32 bits of the new state. Code that draws integers
// (h modulo n) or advances the shared state directly goes through this.
uint32_t Random();

// A uniform value in [a, b]: c = (upper 32 bits) modulo 2^23 + 1; b when c = 2^23, else
// a + (b - a) * (c / 2^23). Each of the 2^23 + 1 values is equally likely.
float RandomRange(float a, float b);

} // namespace qel
