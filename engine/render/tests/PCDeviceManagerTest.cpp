#include "engine/render/PCDeviceManager.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

bool s_pcDeviceTest11 = true;
bool s_pcDeviceTest12 = true;

// Direct3D 12 only when asked for and available, else Direct3D 11; nothing when neither is available.
TEST(PCDeviceManagerTest, ChoosesTheAskedApiOrFallsBack) {
    struct Case {
        bool probes; // back ends installed their probes
        bool available11;
        bool available12;
        bool want12;
        RenderApi api; // None: creation fails
    };
    const Case cases[] = {
        {false, false, false, true, RenderApi::Direct3D11}, // no probes: only the memory-backed 11
        {true, true, true, true, RenderApi::Direct3D12},    {true, true, true, false, RenderApi::Direct3D11},
        {true, true, false, true, RenderApi::Direct3D11}, // falls back
        {true, false, true, false, RenderApi::None},        {true, false, false, true, RenderApi::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases));
        s_pcDeviceTest11 = c.available11;
        s_pcDeviceTest12 = c.available12;
        SetRenderBackEndProbe(RenderApi::Direct3D11, c.probes ? +[] { return s_pcDeviceTest11; } : nullptr);
        SetRenderBackEndProbe(RenderApi::Direct3D12, c.probes ? +[] { return s_pcDeviceTest12; } : nullptr);
        EXPECT_EQ(CreatePCRenderDevice(false, c.want12), c.api != RenderApi::None);
        if (c.api == RenderApi::None) {
            EXPECT_EQ(GetPCDeviceManager(), nullptr);
            continue;
        }
        ASSERT_NE(GetPCDeviceManager(), nullptr);
        EXPECT_EQ(GetPCDeviceManager()->GetApi(), c.api);
        EXPECT_FALSE(CreatePCRenderDevice(false, c.want12)) << "one manager at a time";
        DestroyPCDeviceManager();
        EXPECT_EQ(GetPCDeviceManager(), nullptr);
    }
    SetRenderBackEndProbe(RenderApi::Direct3D11, nullptr);
    SetRenderBackEndProbe(RenderApi::Direct3D12, nullptr);
}

} // namespace
} // namespace qel
