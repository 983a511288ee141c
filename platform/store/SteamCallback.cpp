#include "platform/store/SteamCallback.h"

namespace yv::Steam {

void CallbackBase::Run(void* payload, bool ioFailure, os::SteamApiCall apiCall) {
    if (m_steam != nullptr) {
        m_steam->QueueCallResult(this, payload, ioFailure, apiCall);
    }
}

void CallbackBase::Run(void* payload) {
    if (m_steam != nullptr) {
        m_steam->QueueCallback(this, payload);
    }
}

void CallbackBase::RegisterWith(IYvSteam& steam, int callbackId) {
    m_steam = &steam;
    m_api = &os::GetStoreSteamApi();
    m_api->RegisterCallback(this, callbackId);
}

void CallbackBase::Unregister() {
    if (m_steam == nullptr) {
        return;
    }
    // First the API, which waits for a callback pump in progress, so nothing is queued for this object
    // after its entries are dropped.
    m_api->UnregisterCallback(this);
    m_steam->RemoveCallbacks(this);
    m_steam = nullptr;
    m_api = nullptr;
}

} // namespace yv::Steam
