// The one implementation of yv::IYvAssert, over the log and the fail dialog given at creation.
#pragma once

#include "platform/crash/IYvAssert.h"
#include "platform/crash/IYvFailDialog.h"
#include "platform/log/IYvLog.h"

namespace yv {

class YvAssertImpl : public IYvAssert {
public:
    static constexpr size_t MessageSize = 2048;
    static constexpr size_t MaxFileName = 255;

    YvAssertImpl(IYvLog* log, IYvFailDialog* failDialog) : m_log(log), m_failDialog(failDialog) {}

    int Report(const char* file, int line, const char* expression, AssertRecord** slot) override;

private:
    IYvLog* m_log;
    IYvFailDialog* m_failDialog;
};

} // namespace yv
