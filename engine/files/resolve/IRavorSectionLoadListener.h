// The interfaces of everything that waits for sections of the section table. Listeners are called on the
// main thread from the section table's operations and its per-update pump; a listener must stay alive
// while it is registered with a section.
#pragma once

#include "engine/files/resolve/SectionDescriptor.h"

#include <cstdint>

namespace qel {

class IRavorSectionLoadListener {
public:
    virtual ~IRavorSectionLoadListener() = default;
    // The section's object was created (handle = its id, or -1), or its creation failed or was cancelled.
    virtual void OnSectionCreated(const SectionDescriptor& descriptor, const SectionLocator& locator,
                                  int32_t handle, bool failed) {
        (void)descriptor, (void)locator, (void)handle, (void)failed;
    }
    // The section's data and relocations are in place.
    virtual void OnSectionLoaded(uint32_t key) { (void)key; }
    // The section's loading was abandoned while it streamed.
    virtual void OnSectionCancelled() {}
    // The section's data could not be loaded (unreadable or damaged): nothing of it is usable.
    virtual void OnSectionFailed(uint32_t key) { (void)key; }
    virtual const char* GetRequesterName() = 0;
};

// The owner of a section loader (a resource receiver). Exactly one of the two ends a loader that was armed
// (unless its sections are released first).
class IRavorSectionBatchListener : public IRavorSectionLoadListener {
public:
    virtual void OnAllSectionsResolved() = 0;
    // Every section has ended, but one of them or a prerequisite failed: nothing was resolved.
    virtual void OnSectionsFailed() = 0;
};

} // namespace qel
