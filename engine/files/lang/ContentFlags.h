// The content flags: one 64-bit spec-mask word (text languages, voice languages, selector) naming the
// content the running game uses; archives and resource sections whose masks contain it apply. All ones
// until the first change.
//
// SetContentFlags applies a change on the main thread and returns when it is done: it updates the top file
// system until it is idle, remounts the language archives of every archive set, gives every archive the new
// required mask, reloads the localization table when the text languages changed and starts reading again
// every loaded resource that depends on a changed bit; a voice change is wrapped in the sound engine's
// pause and resume events. Main thread only; nothing is locked.
#pragma once

#include <cstdint>

namespace qel {

// The current content flags, read by archive-set rescans and resource parses. SetCurrentSpecMask only
// stores the word (start-up's selector, tools and tests); language changes go through SetContentFlags.
uint64_t GetCurrentSpecMask();
void SetCurrentSpecMask(uint64_t mask);

void SetContentFlags(uint64_t flags);
// One step of applying a change (SetContentFlags repeats it until the change is done).
void UpdateContentFlags();
// Starts reading again every resource entry whose content dependence shares a bit with old XOR new.
void ReResolveEntries(uint64_t oldFlags, uint64_t newFlags);

// The flags before the change being applied, and the stage: 0 change to apply, 1 applied and waiting for
// the file system to become idle, 2 done.
uint64_t GetPreviousContentFlags();
uint32_t GetContentFlagsStage();

// Back to all ones, stage done (shutdown and tests).
void ResetContentFlags();

} // namespace qel
