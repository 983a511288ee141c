// The platform component table: thirty singleton services, built once by the process entry before
// anything else of the porting layer runs and torn down at the very end.
//
// CreateComponents installs the game's allocator (the bridge of YvAllocator.h), creates the components in
// their fixed order and returns false, changing nothing, when a table already exists. DestroyComponents
// logs "Destroying" (tag "YvApp"), stops the message thread and deletes the components in their own fixed
// order; it always clears the installed allocator. Both run on the main thread while no other thread of
// the layer exists. Between the two, the accessors read the table without a lock or a check from any
// thread; calling one outside that window is a programming error. A component whose allocation failed
// is null.
#pragma once

#include "platform/app/YvComponentList.h"

namespace yv {

namespace Allocator {
class GameInterface;
}
struct AppConfig;

#define YV_DECLARE_INTERFACE(id, field, interface, ...) class interface;
YV_COMPONENT_LIST(YV_DECLARE_INTERFACE, YV_DECLARE_INTERFACE)
#undef YV_DECLARE_INTERFACE

bool CreateComponents(Allocator::GameInterface* allocator);
void DestroyComponents();

// The layer's pre-initialisation: false without a table; otherwise the application object's PreInit, and
// when that fails, whether a device check has already found an adequate feature level.
bool PreInitialize(const AppConfig& config);

#define YV_DECLARE_ACCESSOR(id, field, interface, accessor) interface* accessor();
#define YV_NO_ACCESSOR(id, field, interface)
YV_COMPONENT_LIST(YV_DECLARE_ACCESSOR, YV_NO_ACCESSOR)
#undef YV_DECLARE_ACCESSOR
#undef YV_NO_ACCESSOR

} // namespace yv
