// The one implementation of yv::IYvMiniDump, over the minidump writer of platform/os. No save dialog
// exists on this platform: asking for a path is answered as a cancelled dialog.
#pragma once

#include "platform/crash/IYvMiniDump.h"

#include <atomic>

namespace yv {

class YvMiniDumpImpl : public IYvMiniDump {
public:
    static constexpr size_t MaxFileName = 255;

    bool Write(const ExceptionPointers* exception, const os::LocalTime& time, const char* comment,
               size_t commentSize, bool askPath) override;

    // The file name (without folder and extension) for a time.
    static String FormatFileName(const char* productName, const char* versionText, const os::LocalTime& time);

private:
    std::atomic<bool> m_written{false};
};

} // namespace yv
