// A game renderer for tests of the porting layer: every call does nothing, answers no first-run wish and a
// close state of 0. A test derives from it and overrides only what it records or answers. Header-only.
#pragma once

#include "platform/app/IYvRenderer.h"

namespace ash::testing {

class NullRenderer : public yv::IYvRenderer {
public:
    bool ForceFirstRun() override { return false; }
    void OnWindowMessage(void*, uint32_t, uint64_t, int64_t) override {}
    void OnActivate(bool) override {}
    int32_t GetCloseState() override { return 0; }
    void OnCloseRequested(uint64_t, uint64_t, uint64_t) override {}
    void OnDisplaySettingsApplied(const yv::DisplaySettings&) override {}
    void Initialize(void* const*) override {}
    void GetFirstRunDisplaySettings(yv::DisplaySettings&) override {}
    void OnShutdown() override {}
};

} // namespace ash::testing
