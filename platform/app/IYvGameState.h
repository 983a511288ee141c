// The platform game-state stack (cursor, clipping, lighting scheme).
// Implemented once by yv::YvGameStateImpl; a platform component created and destroyed with the component
// table (platform/app/YvComponents.h) and reached through yv::GetGameState. The operations come with the
// features that use them.
#pragma once

namespace yv {

class IYvGameState {
public:
    virtual ~IYvGameState() = default;
};

} // namespace yv
