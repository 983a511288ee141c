// The resource-type interface: a handler is told when RIR data records of its resource type are loaded,
// resolved and unloaded, so that the subsystem owning that kind of data can build and drop its own
// structures. Handlers are stateless, created once and never destroyed.
//
// The table has 128 entries (the 7-bit resource type); null means no handler. It is written on the main
// thread (start-up, and a subsystem's own start-up) and read without locks.
#pragma once

#include "engine/files/resolve/SectionDescriptor.h"

#include <cstdint>

namespace qel {

class ResourceTypeHandler {
public:
    virtual ~ResourceTypeHandler();
    virtual uint32_t Query();
    // A RIR record of this type has all its data.
    virtual void OnDataComplete(int32_t rirId, const SectionDescriptor& descriptor);
    // The record is resolved.
    virtual void OnResolve(int32_t rirId, const SectionDescriptor& descriptor);
    // The record is about to be freed or replaced: drop what was built from it.
    virtual void OnUnload(int32_t rirId);
};

// Stores the handler, replacing any earlier one, and answers the resource type; a type of 128 or more is
// refused (fatal error) and answers -1.
int32_t RegisterResourceTypeHandler(uint32_t resourceType, ResourceTypeHandler* handler);
// The handler of a resource type, null when it has none or lies outside the table.
ResourceTypeHandler* GetResourceTypeHandler(uint32_t resourceType);

} // namespace qel
