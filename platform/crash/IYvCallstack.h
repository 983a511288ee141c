// Call-stack capture and symbolisation: walks the current thread's stack (or the one of a captured
// processor context, such as a signal handler's) and turns return addresses into frames with module,
// symbol, source file and line.
//
// Initialize runs once, on the main thread during pre-initialisation; before it, Capture returns an empty
// list. The service takes no lock: its callers use it from one thread at a time. Frame records are large
// (over 2 KB): callers keep the maximum small.
// Implemented once by yv::YvCallstackImpl, reached through yv::GetCallstack.
#pragma once

#include "platform/app/YvAllocator.h"

#include <cstdint>

namespace yv {

struct CallstackFrame {
    uint32_t index = 0;        // position among the reported frames, from 0
    char symbol[1024] = {};    // the symbol's name, or the address when no symbol was found
    char sourceFile[256] = {}; // empty without line information
    int32_t line = 0;
    char module[1024] = {};    // "<image>(<base>)"
    uint64_t address = 0;      // filled only when a symbol was found
    uint64_t displacement = 0; // from the symbol's start
};

struct CallstackModule {
    char baseName[256] = {};
    char filePath[260] = {};
};

class IYvCallstack {
public:
    virtual ~IYvCallstack() = default;

    virtual void Initialize() = 0;
    // The modules of the process as found by Initialize; null before it.
    virtual const Vector<CallstackModule>* GetModules() = 0;
    // context: a ucontext_t of a signal handler, or null for the calling thread. Frames from skip on,
    // in walk order, at most maximum walked.
    virtual void Capture(Vector<CallstackFrame>& frames, const void* context, uint32_t maximum,
                         uint32_t skip) = 0;
    virtual void CaptureText(String& text, const void* context, uint32_t maximum, uint32_t skip) = 0;
    // One line "--- <frame>\r\n" per frame; empty for no frames.
    virtual void FramesToText(String& text, const Vector<CallstackFrame>& frames) = 0;
};

} // namespace yv
