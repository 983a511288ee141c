// Shared by the source files of yv::YvAppImpl only: the component table's services, treated as absent when
// there is no table (an application object on its own, as in tests).
#pragma once

#include "platform/app/YvComponentTable.h"

namespace yv::detail {

template <class T> T* AppService(T* ComponentTable::*field) {
    return g_componentTable != nullptr ? g_componentTable->*field : nullptr;
}

} // namespace yv::detail
