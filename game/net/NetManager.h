// The network manager, as far as others ask it so far: the id of this machine's local user, which the
// online layer sets when a user signs in (0 until then).
//
// Process-wide; main thread only. No operation fails.
#pragma once

#include <cstdint>

class NetManager {
public:
    static uint64_t GetLocalUserID();
    static void SetLocalUserID(uint64_t userId);
};
