#include "platform/store/YvSteamImpl.h"

#include "platform/app/IYvLocalization.h"
#include "platform/app/YvComponents.h"
#include "platform/app/YvText.h"
#include "platform/input/IYvInput.h"
#include "platform/log/IYvLog.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace yv {

namespace {

constexpr const char* SteamOverlayPageNames[] = {"steamid",
                                                 "chat",
                                                 "jointrade",
                                                 "stats",
                                                 "achievements",
                                                 "friendadd",
                                                 "friendremove",
                                                 "friendrequestaccept",
                                                 "friendrequestignore"};

constexpr int SteamFriendFlagsForNames = 0x104; // immediate friends and requesting friends
constexpr uint64_t SteamInputResetMask = 0x7B;  // keys, mouse and pads
constexpr size_t SteamThreadStackSize = 0x20000;
constexpr size_t SteamUserNameLimit = 256;

void LogSteamLine(const char* text) {
    if (IYvLog* log = GetLog()) {
        log->Log("Steam", "%s", text);
    }
}

} // namespace

const char* GetSteamOverlayPageName(SteamOverlayPage page) {
    const auto index = static_cast<int32_t>(page);
    if (index < 0 || index >= static_cast<int32_t>(std::size(SteamOverlayPageNames))) {
        return nullptr;
    }
    return SteamOverlayPageNames[index];
}

uint64_t SteamIdFromString(const char* text) {
    if (text == nullptr || *text < '0' || *text > '9') {
        return 0;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') {
        return 0;
    }
    return value;
}

String SteamIdToString(uint64_t steamId) {
    char text[24];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(steamId));
    return String(text);
}

YvSteamImpl::YvSteamImpl() : m_api(&os::GetStoreSteamApi()) {
    m_overlayCallback.Register(*this, this, &YvSteamImpl::OnOverlayActivated);
    m_personaCallback.Register(*this, this, &YvSteamImpl::OnPersonaStateChange);

    // The wake event exists before the thread runs.
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        pthread_attr_setstacksize(&attributes, SteamThreadStackSize);
        m_threadStarted = pthread_create(&m_thread, &attributes, &YvSteamImpl::RunCallbacksThread, this) == 0;
        pthread_attr_destroy(&attributes);
    }
}

YvSteamImpl::~YvSteamImpl() {
    // The callback members go first, while the lock and the lists they touch still exist.
    m_overlayCallback.Unregister();
    m_personaCallback.Unregister();
    {
        std::lock_guard lock(m_wakeMutex);
        m_run = false;
        m_wakeSignaled = true;
    }
    m_wakeCondition.notify_one();
    if (m_threadStarted) {
        pthread_join(m_thread, nullptr);
    }
    m_api->Shutdown();
    std::lock_guard lock(m_lock);
    FreePayloads(m_pending);
    m_pending.clear();
    m_pendingNameRequests.clear();
}

void* YvSteamImpl::RunCallbacksThread(void* self) {
    YvSteamImpl& steam = *static_cast<YvSteamImpl*>(self);
    for (;;) {
        {
            std::unique_lock lock(steam.m_wakeMutex);
            steam.m_wakeCondition.wait(lock, [&] { return steam.m_wakeSignaled; });
            steam.m_wakeSignaled = false;
            if (!steam.m_run) {
                break;
            }
        }
        steam.m_api->RunCallbacks();
    }
    return nullptr;
}

void YvSteamImpl::ParseCommandLine(const char* text) {
    if (text == nullptr) {
        return;
    }
    if (std::strstr(text, "-enablesteamoverlay") != nullptr) {
        m_overlayAllowed = true;
    }
    if (std::strstr(text, "-disablesteamoverlay") != nullptr) {
        m_overlayAllowed = false;
    }
}

void YvSteamImpl::Initialize(uint32_t appId) {
    LogSteamLine("Initializing.");
    if (!m_api->IsSteamRunning()) {
        LogSteamLine("Not running.");
        m_startupStatus = SteamStartupStatus::NotRunning;
    } else if (!m_api->Init(appId) || m_api->SteamApps() == nullptr || m_api->SteamUser() == nullptr) {
        LogSteamLine("Failed to initialize.");
        m_startupStatus = SteamStartupStatus::InitFailed;
    }
    if (!m_bigPicture) {
        const char* tenfoot = std::getenv("SteamTenfoot");
        m_bigPicture = tenfoot != nullptr && strcasecmp(tenfoot, "1") == 0;
    }
    if (!m_overlayAllowed) {
        setenv("SteamOverlayDisableDX12", "1", 1);
    }
    if (m_bigPicture) {
        LogSteamLine("Big Picture mode active.");
    }
    if (m_startupStatus != SteamStartupStatus::Ok) {
        LogSteamLine(
            "Failed to initialize Steam. Make sure your Steam client is running before launching the game.");
        return;
    }
    LogSteamLine("Successfully initialized.");
    m_appId = appId;
    m_initialized = true;
}

bool YvSteamImpl::StartupSucceeded() {
    if (m_gameInterface != nullptr && !m_gameInterface->CheckStartupStatus(m_startupStatus)) {
        return false;
    }
    return m_startupStatus == SteamStartupStatus::Ok;
}

void YvSteamImpl::DispatchCallbacks() {
    {
        std::lock_guard lock(m_lock);
        if (!m_delivering.empty()) {
            return; // called from a handler: the outer dispatch delivers
        }
        m_delivering.swap(m_pending);
        m_deliveryThread = std::this_thread::get_id();
    }
    for (size_t i = 0;; ++i) {
        PendingCallback entry;
        {
            std::lock_guard lock(m_lock);
            if (i >= m_delivering.size()) {
                break;
            }
            entry = m_delivering[i];
            if (entry.callback == nullptr) {
                continue; // removed since it was queued
            }
            m_deliveringTo = entry.callback;
        }
        if (entry.isCallResult) {
            entry.callback->DeliverCallResult(entry.payload, entry.ioFailure, entry.apiCall);
        } else {
            entry.callback->Deliver(entry.payload);
        }
        {
            std::lock_guard lock(m_lock);
            m_deliveringTo = nullptr;
        }
        m_deliveryEnded.notify_all();
    }
    {
        std::lock_guard lock(m_lock);
        FreePayloads(m_delivering);
        m_delivering.clear();
        m_deliveryThread = std::thread::id();
    }
    if (m_threadStarted) {
        {
            std::lock_guard lock(m_wakeMutex);
            m_wakeSignaled = true;
        }
        m_wakeCondition.notify_one();
    } else {
        m_api->RunCallbacks(); // without a Steam thread the game thread pumps
    }
}

void YvSteamImpl::Enqueue(Steam::CallbackBase* callback, void* payload, bool isCallResult, bool ioFailure,
                          uint64_t apiCall) {
    if (callback == nullptr) {
        return;
    }
    const int size = callback->GetCallbackSizeBytes();
    void* copy = nullptr;
    if (payload != nullptr && size > 0) {
        copy = Allocator::Alloc(static_cast<size_t>(size), 0);
        if (copy == nullptr) {
            return; // the allocator has reported the failure; the message is lost
        }
        std::memcpy(copy, payload, static_cast<size_t>(size));
    }
    std::lock_guard lock(m_lock);
    m_pending.push_back({callback, copy, isCallResult, ioFailure, apiCall});
}

void YvSteamImpl::QueueCallResult(Steam::CallbackBase* callback, void* payload, bool ioFailure,
                                  uint64_t apiCall) {
    Enqueue(callback, payload, true, ioFailure, apiCall);
}

void YvSteamImpl::QueueCallback(Steam::CallbackBase* callback, void* payload) {
    Enqueue(callback, payload, false, false, 0);
}

void YvSteamImpl::RemoveCallbacks(Steam::CallbackBase* callback) {
    std::unique_lock lock(m_lock);
    m_deliveryEnded.wait(
        lock, [&] { return m_deliveringTo != callback || std::this_thread::get_id() == m_deliveryThread; });
    std::erase_if(m_pending, [callback](PendingCallback& entry) {
        if (entry.callback != callback) {
            return false;
        }
        Allocator::Free(entry.payload);
        return true;
    });
    // Entries being walked keep their payloads (a handler may still read its own) until the walk ends.
    for (PendingCallback& entry : m_delivering) {
        if (entry.callback == callback) {
            entry.callback = nullptr;
        }
    }
}

void YvSteamImpl::FreePayloads(std::vector<PendingCallback>& entries) {
    for (PendingCallback& entry : entries) {
        Allocator::Free(entry.payload);
        entry.payload = nullptr;
    }
}

uint64_t YvSteamImpl::GetSteamId() {
    os::ISteamUser* user = m_api->SteamUser();
    return user != nullptr ? user->GetSteamID() : 0;
}

String YvSteamImpl::GetPersonaName() {
    if (os::ISteamFriends* friends = m_api->SteamFriends()) {
        const char* name = friends->GetPersonaName();
        return String(name != nullptr ? name : "");
    }
    const std::string user = os::GetOsUserName();
    if (user.empty()) {
        return String("?");
    }
    return String(user.substr(0, SteamUserNameLimit));
}

void YvSteamImpl::TriggerScreenshot() {
    if (os::ISteamScreenshots* screenshots = m_api->SteamScreenshots()) {
        screenshots->TriggerScreenshot();
    }
}

Vector<uint64_t> YvSteamImpl::GetFriends(int friendFlags) {
    Vector<uint64_t> result;
    if (os::ISteamFriends* friends = m_api->SteamFriends()) {
        const int count = friends->GetFriendCount(friendFlags);
        for (int i = 0; i < count; ++i) {
            result.push_back(friends->GetFriendByIndex(i, friendFlags));
        }
    }
    return result;
}

void YvSteamImpl::RequestPersonaName(uint64_t steamId, PersonaNameCallback callback) {
    if (!callback) {
        return;
    }
    os::ISteamFriends* friends = m_api->SteamFriends();
    if (friends == nullptr) {
        char text[24];
        std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(steamId));
        callback(text);
        return;
    }
    if (!friends->HasFriend(steamId, SteamFriendFlagsForNames) &&
        friends->RequestUserInformation(steamId, true)) {
        m_pendingNameRequests[steamId] = std::move(callback);
        return;
    }
    const String name(friends->GetFriendPersonaName(steamId));
    callback(name.c_str());
}

void YvSteamImpl::OnPersonaStateChange(os::PersonaStateChange_t* message) {
    if ((message->m_nChangeFlags & os::PersonaStateChange_t::k_EPersonaChangeName) == 0) {
        return;
    }
    const auto found = m_pendingNameRequests.find(message->m_ulSteamID);
    if (found == m_pendingNameRequests.end()) {
        return;
    }
    // Taken out first: the callback may ask for another name.
    PersonaNameCallback callback = std::move(found->second);
    m_pendingNameRequests.erase(found);
    if (os::ISteamFriends* friends = m_api->SteamFriends()) {
        const String name(friends->GetFriendPersonaName(message->m_ulSteamID));
        callback(name.c_str());
    } else {
        char text[24];
        std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(message->m_ulSteamID));
        callback(text);
    }
}

void YvSteamImpl::OnOverlayActivated(os::GameOverlayActivated_t* message) {
    m_overlayActive = message->m_bActive == 1;
    if (m_overlayActive) {
        if (IYvInput* input = GetInput()) {
            input->RequestStateReset(SteamInputResetMask);
        }
    }
}

bool YvSteamImpl::ShowOverlayDisabledMessage() {
    if (m_gameInterface == nullptr) {
        return false;
    }
    String text;
    if (IYvLocalization* localization = GetLocalization()) {
        localization->GetText(text, "menu_steamoverlaydisabled", 2);
    } else {
        text = "?menu_steamoverlaydisabled";
    }
    const WString wide = Utf8ToWide(text);
    m_gameInterface->DisplayMessage(wide.c_str());
    return true;
}

bool YvSteamImpl::CanOpenOverlay(bool showMessage) {
    if (m_api->SteamFriends() == nullptr) {
        return false;
    }
    os::ISteamUtils* utils = m_api->SteamUtils();
    if (utils != nullptr && !utils->IsOverlayEnabled()) {
        if (showMessage) {
            ShowOverlayDisabledMessage();
        }
        return false;
    }
    return true;
}

bool YvSteamImpl::OpenOverlayToUser(SteamOverlayPage page, uint64_t steamId, bool showMessage) {
    const char* pageName = GetSteamOverlayPageName(page);
    if (pageName == nullptr || !CanOpenOverlay(showMessage)) {
        return false;
    }
    m_api->SteamFriends()->ActivateGameOverlayToUser(pageName, steamId);
    return true;
}

bool YvSteamImpl::OpenOverlayInviteDialog(uint64_t lobbyId, bool showMessage) {
    if (!CanOpenOverlay(showMessage)) {
        return false;
    }
    m_api->SteamFriends()->ActivateGameOverlayInviteDialog(lobbyId);
    return true;
}

bool YvSteamImpl::OpenOverlayWebPage(const char* url, bool showMessage) {
    if (url == nullptr || !CanOpenOverlay(showMessage)) {
        return false;
    }
    m_api->SteamFriends()->ActivateGameOverlayToWebPage(url);
    return true;
}

bool YvSteamImpl::OpenOverlayStore(uint32_t appId, int storeFlag, bool showMessage) {
    if (!CanOpenOverlay(showMessage)) {
        return false;
    }
    m_api->SteamFriends()->ActivateGameOverlayToStore(appId, storeFlag);
    return true;
}

bool YvSteamImpl::UpdateStatInt(const char* name, const std::function<int32_t(int32_t)>& update) {
    os::ISteamUserStats* stats = m_api->SteamUserStats();
    if (stats == nullptr || name == nullptr || !update) {
        return false;
    }
    int32_t value = 0;
    if (!stats->GetStat(name, &value) || !stats->SetStat(name, update(value))) {
        return false;
    }
    return stats->StoreStats();
}

bool YvSteamImpl::UpdateStatFloat(const char* name, const std::function<float(float)>& update) {
    os::ISteamUserStats* stats = m_api->SteamUserStats();
    if (stats == nullptr || name == nullptr || !update) {
        return false;
    }
    float value = 0.0f;
    if (!stats->GetStat(name, &value) || !stats->SetStat(name, update(value))) {
        return false;
    }
    return stats->StoreStats();
}

bool YvSteamImpl::WriteCloudFile(const char* name, const void* data, int32_t size) {
    os::ISteamRemoteStorage* storage = m_api->SteamRemoteStorage();
    return storage != nullptr && name != nullptr && storage->FileWrite(name, data, size);
}

} // namespace yv
