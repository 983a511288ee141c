// The one implementation of yv::IYvAssert; minimal until the features that use it are built.
#pragma once

#include "platform/crash/IYvAssert.h"
#include "platform/crash/IYvFailDialog.h"
#include "platform/log/IYvLog.h"

namespace yv {

class YvAssertImpl : public IYvAssert {
public:
    YvAssertImpl(IYvLog* log, IYvFailDialog* failDialog) : m_log(log), m_failDialog(failDialog) {}

private:
    [[maybe_unused]] IYvLog* m_log;
    [[maybe_unused]] IYvFailDialog* m_failDialog;
};

} // namespace yv
