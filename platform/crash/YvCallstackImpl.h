// The one implementation of yv::IYvCallstack: libunwind walks the stack, libdw (elfutils) maps addresses
// to modules, symbols (demangled) and source lines. Addresses print as the original platform's "%p"
// does: 16 upper-case hexadecimal digits.
#pragma once

#include "platform/crash/IYvCallstack.h"

struct Dwfl;

namespace yv {

class YvCallstackImpl : public IYvCallstack {
public:
    ~YvCallstackImpl() override;

    void Initialize() override;
    const Vector<CallstackModule>* GetModules() override { return m_modules; }
    void Capture(Vector<CallstackFrame>& frames, const void* context, uint32_t maximum,
                 uint32_t skip) override;
    void CaptureText(String& text, const void* context, uint32_t maximum, uint32_t skip) override;
    void FramesToText(String& text, const Vector<CallstackFrame>& frames) override;

    bool IsInitialized() const { return m_initialized; }

private:
    void Symbolise(uint64_t address, bool exact, CallstackFrame& frame);

    bool m_initialized = false;
    Vector<CallstackModule>* m_modules = nullptr;
    Dwfl* m_dwfl = nullptr;
};

} // namespace yv
