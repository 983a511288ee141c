// The component table itself, for the code that builds it and for tests that point a field at a fake.
// Not for services: they use the accessors.
#pragma once

#include "platform/app/YvComponents.h"

namespace yv::detail {

enum class ComponentId {
#define YV_COMPONENT_ID(id, ...) id,
    YV_COMPONENT_LIST(YV_COMPONENT_ID, YV_COMPONENT_ID)
#undef YV_COMPONENT_ID
};

struct ComponentTable {
#define YV_COMPONENT_FIELD(id, field, interface, ...) interface* field;
    YV_COMPONENT_LIST(YV_COMPONENT_FIELD, YV_COMPONENT_FIELD)
#undef YV_COMPONENT_FIELD
};

// Null while no table exists.
extern ComponentTable* g_componentTable;

const char* GetComponentName(ComponentId id);

// An observer of the table's life: called after each component is created (with whether it exists) and
// right before each is deleted. Null in the game.
using ComponentTrace = void (*)(ComponentId id, bool created);
void SetComponentTrace(ComponentTrace trace);
ComponentTrace GetComponentTrace();

} // namespace yv::detail
