#include "engine/files/dlc/DLCFeatureEvent.h"

#include "engine/core/event/EventSystem.h"
#include "engine/files/dlc/DLCSystemW32.h"

namespace qel {

void BroadcastDlcFeatureStateChanged(uint32_t featureId) {
    EventSystem* events = EventSystem::Get();
    if (events == nullptr) {
        return;
    }
    const EventId id = EventSystem::GetEventId(DlcFeatureStateChangedEvent);
    const DlcFeatureStateRecord record{DlcFeatureStateRecord::FeatureIdType, 0, nullptr, featureId, 0};
    events->BroadcastEvent(&id, nullptr, sizeof(record), &record, 0);
}

} // namespace qel
