// Per-site assertion counting on top of the assert dialog. Each assertion site owns a record slot
// (initially null) that the service fills on the site's first hit and keeps for the whole run. A site
// answered with "ignore always" never shows the dialog again; its hits are still counted and logged
// under "Assert". Implemented once by yv::YvAssertImpl; the component table offers no accessor.
#pragma once

#include <cstdint>

namespace yv {

struct AssertRecord {
    bool ignoreAll = false;
    uint64_t ignoreCount = 0;
    uint64_t hitCount = 0;
};

class IYvAssert {
public:
    virtual ~IYvAssert() = default;

    // Returns 0 (break into the debugger), 1 (continue, ignored this time) or 2 (continue, ignored for
    // good). Answering "Exit" ends the process at once with exit code -1, without running exit handlers.
    virtual int Report(const char* file, int line, const char* expression, AssertRecord** slot) = 0;
};

} // namespace yv
