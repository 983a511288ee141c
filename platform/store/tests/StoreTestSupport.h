// Test support for the store services: a component table with a recording log, the real input and
// localization components, and scoped installation of a store back end.
#pragma once

#include "platform/app/YvComponentTable.h"
#include "platform/app/YvLocalizationImpl.h"
#include "platform/input/YvInputImpl.h"
#include "platform/log/IYvLog.h"
#include "testing/RecordingLog.h"

#include <string>
#include <vector>

namespace yv::storetest {

using ash::testing::RecordingLog;

// Points the component table at a recording log and real input and localization components for the
// lifetime of the object; the other fields are null.
class ScopedStoreTable {
public:
    ScopedStoreTable() : m_previous(detail::g_componentTable) {
        m_table.log = &m_log;
        m_table.input = &m_input;
        m_table.localization = &m_localization;
        detail::g_componentTable = &m_table;
    }
    ~ScopedStoreTable() { detail::g_componentTable = m_previous; }
    ScopedStoreTable(const ScopedStoreTable&) = delete;
    ScopedStoreTable& operator=(const ScopedStoreTable&) = delete;

    RecordingLog& Log() { return m_log; }
    YvInputImpl& Input() { return m_input; }
    YvLocalizationImpl& Localization() { return m_localization; }

private:
    RecordingLog m_log;
    YvInputImpl m_input;
    YvLocalizationImpl m_localization;
    detail::ComponentTable m_table{};
    detail::ComponentTable* m_previous;
};

} // namespace yv::storetest
