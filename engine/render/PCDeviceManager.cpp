#include "engine/render/PCDeviceManager.h"

#include <memory>

namespace {

struct PCDeviceManagerState {
    std::unique_ptr<qel::PCDeviceManager> manager;
    qel::RenderBackEndProbe direct3D11Probe = nullptr;
    qel::RenderBackEndProbe direct3D12Probe = nullptr;
};

PCDeviceManagerState s_pcDeviceManager;

bool PCDeviceManagerAvailable(qel::RenderApi api) {
    if (api == qel::RenderApi::Direct3D12) {
        return s_pcDeviceManager.direct3D12Probe != nullptr && s_pcDeviceManager.direct3D12Probe();
    }
    return s_pcDeviceManager.direct3D11Probe == nullptr || s_pcDeviceManager.direct3D11Probe();
}

} // namespace

namespace qel {

void SetRenderBackEndProbe(RenderApi api, RenderBackEndProbe probe) {
    if (api == RenderApi::Direct3D12) {
        s_pcDeviceManager.direct3D12Probe = probe;
    } else if (api == RenderApi::Direct3D11) {
        s_pcDeviceManager.direct3D11Probe = probe;
    }
}

bool CreatePCRenderDevice(bool applyDisplaySettings, bool wantDirect3D12) {
    return CreatePCRenderDevice(PCRenderSettings{}, applyDisplaySettings, wantDirect3D12);
}

bool CreatePCRenderDevice(const PCRenderSettings& settings, bool applyDisplaySettings, bool wantDirect3D12) {
    if (s_pcDeviceManager.manager != nullptr) {
        return false;
    }
    RenderApi api = RenderApi::None;
    if (wantDirect3D12 && PCDeviceManagerAvailable(RenderApi::Direct3D12)) {
        api = RenderApi::Direct3D12;
    } else if (PCDeviceManagerAvailable(RenderApi::Direct3D11)) {
        api = RenderApi::Direct3D11;
    }
    if (api == RenderApi::None) {
        return false;
    }
    s_pcDeviceManager.manager = std::make_unique<PCDeviceManager>(api, applyDisplaySettings, settings);
    return true;
}

PCDeviceManager* GetPCDeviceManager() {
    return s_pcDeviceManager.manager.get();
}

void DestroyPCDeviceManager() {
    s_pcDeviceManager.manager.reset();
}

} // namespace qel
