#include "engine/object/ControllerScheduler.h"

namespace {

ControllerScheduler::PoolIterator g_controllerSchedulerIterator;

} // namespace

ControllerScheduler::PoolIterator& ControllerScheduler::GetIterator() {
    return g_controllerSchedulerIterator;
}

void ControllerScheduler::ResetIterator() {
    g_controllerSchedulerIterator = PoolIterator();
}
