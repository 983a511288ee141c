// The one implementation of yv::IYvSteam, over the process's Steam API back end
// (platform/os/StoreSteamApi.h).
//
// The component owns the Steam thread (128 KiB stack), which waits on an auto-reset wake event and pumps
// the Steam API's callbacks once each time DispatchCallbacks signals it; callback objects then queue copies
// of their messages (payloads through the platform allocator) under the component's lock, and the next
// DispatchCallbacks delivers them in order on the game thread. Delivery runs without the lock held, so a
// handler may queue, remove, create or destroy callback objects, and the Steam thread is never blocked by a
// handler: entries removed during a delivery are skipped, and RemoveCallbacks called on another thread for
// the object being delivered to waits until that delivery ends. Destruction stops and joins the thread,
// shuts the Steam API down and frees what is still queued.
#pragma once

#include "platform/store/IYvSteam.h"
#include "platform/store/SteamCallback.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace yv {

class YvSteamImpl : public IYvSteam {
public:
    YvSteamImpl();
    ~YvSteamImpl() override;

    bool IsEnabled() override { return true; }
    void SetGameInterface(Steam::GameInterface* gameInterface) override { m_gameInterface = gameInterface; }
    void ParseCommandLine(const char* text) override;
    void Initialize(uint32_t appId) override;
    bool IsInitialized() override { return m_initialized; }
    SteamStartupStatus GetStartupStatus() override { return m_startupStatus; }
    bool StartupSucceeded() override;
    void DispatchCallbacks() override;

    uint64_t GetSteamId() override;
    String GetPersonaName() override;
    uint32_t GetAppId() override { return m_appId; }
    void TriggerScreenshot() override;
    Vector<uint64_t> GetFriends(int friendFlags) override;
    void RequestPersonaName(uint64_t steamId, PersonaNameCallback callback) override;

    bool IsOverlayActive() override { return m_overlayActive; }
    bool OpenOverlayToUser(SteamOverlayPage page, uint64_t steamId, bool showMessage) override;
    bool OpenOverlayInviteDialog(uint64_t lobbyId, bool showMessage) override;
    bool OpenOverlayWebPage(const char* url, bool showMessage) override;
    bool OpenOverlayStore(uint32_t appId, int storeFlag, bool showMessage) override;
    bool IsBigPictureMode() override { return m_bigPicture; }

    bool UpdateStatInt(const char* name, const std::function<int32_t(int32_t)>& update) override;
    bool UpdateStatFloat(const char* name, const std::function<float(float)>& update) override;
    bool WriteCloudFile(const char* name, const void* data, int32_t size) override;

    void QueueCallResult(Steam::CallbackBase* callback, void* payload, bool ioFailure,
                         uint64_t apiCall) override;
    void QueueCallback(Steam::CallbackBase* callback, void* payload) override;
    void RemoveCallbacks(Steam::CallbackBase* callback) override;

    bool IsOverlayAllowed() const { return m_overlayAllowed; }
    // Tells the player that the overlay is disabled, through the game interface; false without one.
    bool ShowOverlayDisabledMessage();

private:
    struct PendingCallback {
        Steam::CallbackBase* callback; // null once removed
        void* payload;                 // platform allocator; null for an empty message
        bool isCallResult;
        bool ioFailure;
        uint64_t apiCall;
    };

    void OnOverlayActivated(os::GameOverlayActivated_t* message);
    void OnPersonaStateChange(os::PersonaStateChange_t* message);
    // Checks the Friends and Utils interfaces; true when the overlay may be asked to open.
    bool CanOpenOverlay(bool showMessage);
    void Enqueue(Steam::CallbackBase* callback, void* payload, bool isCallResult, bool ioFailure,
                 uint64_t apiCall);
    static void FreePayloads(std::vector<PendingCallback>& entries);
    static void* RunCallbacksThread(void* self);

    os::StoreSteamApi* m_api;

    Steam::Callback<YvSteamImpl, os::GameOverlayActivated_t> m_overlayCallback;
    Steam::Callback<YvSteamImpl, os::PersonaStateChange_t> m_personaCallback;
    uint32_t m_appId = 0;
    Steam::GameInterface* m_gameInterface = nullptr;
    SteamStartupStatus m_startupStatus = SteamStartupStatus::Ok;
    bool m_initialized = false;
    bool m_overlayActive = false;
    bool m_bigPicture = false;
    bool m_overlayAllowed = true;
    std::map<uint64_t, PersonaNameCallback> m_pendingNameRequests;

    std::mutex m_lock;
    std::condition_variable m_deliveryEnded;
    std::vector<PendingCallback> m_pending;
    std::vector<PendingCallback> m_delivering;     // the entries DispatchCallbacks is walking
    Steam::CallbackBase* m_deliveringTo = nullptr; // the object being called right now
    std::thread::id m_deliveryThread;

    pthread_t m_thread{};
    bool m_threadStarted = false;
    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
    bool m_wakeSignaled = false; // auto-reset: consumed by the waiting thread
    bool m_run = true;
};

} // namespace yv
