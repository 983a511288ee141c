// The game's side of the Epic store service (yv::Epic::GameInterface): told the service's start-up status,
// it tells the player when the store could not be set up and stops the start-up. Registered with the
// Epic service by the process entry (RegisterYvEpic); lives as long as the process. Main thread.
#pragma once

#include "platform/store/IYvEpic.h"

class YvEpic : public yv::Epic::GameInterface {
public:
    // A failed status shows "Failed to initialize Epic." in an error box captioned with the product name
    // and answers false; every other status answers true.
    bool CheckStartupStatus(yv::EpicStartupStatus status) override;
};

// Hands the object to the Epic service once the component table exists; null unregisters.
void RegisterYvEpic(YvEpic* epic);
