// The Steam client as the porting layer sees it: the Steam API context with its interfaces, its callback
// registration and its callback pump. The real client does not exist here; two back ends stand in for it:
// a local client of our own (StoreLocalSteam.h: a local signed-in user, stats in a file, remote storage
// as a folder), which is the default because the game expects a running store client, and an absent
// client (no client running, no interfaces). The process-wide back end is chosen on first use from
// ASHGROVE_STORE_STEAM ("absent" selects the absent client; anything else, or nothing, the local one);
// tests install their own with SetStoreSteamApi.
//
// Interfaces are present only after a successful Init, as in the real context; an operation of the Steam
// service checks an interface for null before using it. Callbacks registered with RegisterCallback are run
// by RunCallbacks on the thread that calls it; UnregisterCallback waits while RunCallbacks runs on another
// thread, so an unregistered callback object is never run again once it returns.
#pragma once

#include <cstdint>
#include <string>

namespace yv::os {

using SteamId = uint64_t;
using SteamApiCall = uint64_t;

// Callback messages the porting layer handles (their layout is the Steam API's).
struct GameOverlayActivated_t {
    static constexpr int k_iCallback = 331;
    uint8_t m_bActive;
};
static_assert(sizeof(GameOverlayActivated_t) == 1);

struct PersonaStateChange_t {
    static constexpr int k_iCallback = 304;
    static constexpr int k_EPersonaChangeName = 0x1;
    uint64_t m_ulSteamID;
    int32_t m_nChangeFlags;
};
static_assert(sizeof(PersonaStateChange_t) == 16);

// The base of every object the Steam API calls back: the slots the API uses, in its order.
class SteamCallbackBase {
public:
    virtual ~SteamCallbackBase() = default;
    virtual void Run(void* payload, bool ioFailure, SteamApiCall apiCall) = 0;
    virtual void Run(void* payload) = 0;
    virtual int GetCallbackSizeBytes() = 0;

    uint8_t m_nCallbackFlags = 0;
    int m_iCallback = 0;
};

class ISteamUser {
public:
    virtual SteamId GetSteamID() = 0;

protected:
    ~ISteamUser() = default;
};

class ISteamFriends {
public:
    // Valid until the next call into the client.
    virtual const char* GetPersonaName() = 0;
    virtual int GetFriendCount(int friendFlags) = 0;
    virtual SteamId GetFriendByIndex(int index, int friendFlags) = 0;
    virtual bool HasFriend(SteamId id, int friendFlags) = 0;
    // True when the name must be fetched first: it then arrives as a PersonaStateChange_t callback.
    virtual bool RequestUserInformation(SteamId id, bool requireNameOnly) = 0;
    // "[unknown]" for a user the client knows nothing about; valid until the next call into the client.
    virtual const char* GetFriendPersonaName(SteamId id) = 0;
    virtual void ActivateGameOverlayToUser(const char* dialog, SteamId id) = 0;
    virtual void ActivateGameOverlayInviteDialog(SteamId lobbyId) = 0;
    virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
    virtual void ActivateGameOverlayToStore(uint32_t appId, int storeFlag) = 0;

protected:
    ~ISteamFriends() = default;
};

class ISteamUtils {
public:
    virtual bool IsOverlayEnabled() = 0;
    virtual uint32_t GetAppID() = 0;
    // The language of the client's own user interface (such as "english"); valid until the next call.
    virtual const char* GetSteamUILanguage() = 0;

protected:
    ~ISteamUtils() = default;
};

class ISteamUserStats {
public:
    virtual bool GetStat(const char* name, int32_t* value) = 0;
    virtual bool GetStat(const char* name, float* value) = 0;
    virtual bool SetStat(const char* name, int32_t value) = 0;
    virtual bool SetStat(const char* name, float value) = 0;
    virtual bool StoreStats() = 0;

protected:
    ~ISteamUserStats() = default;
};

class ISteamApps {
public:
    virtual const char* GetCurrentGameLanguage() = 0;

protected:
    ~ISteamApps() = default;
};

class ISteamRemoteStorage {
public:
    virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;

protected:
    ~ISteamRemoteStorage() = default;
};

class ISteamScreenshots {
public:
    virtual void TriggerScreenshot() = 0;

protected:
    ~ISteamScreenshots() = default;
};

class StoreSteamApi {
public:
    virtual ~StoreSteamApi() = default;

    virtual bool IsSteamRunning() = 0;
    // Connects to the client for the application; false when that fails.
    virtual bool Init(uint32_t appId) = 0;
    virtual void Shutdown() = 0;
    virtual void RunCallbacks() = 0;
    virtual void RegisterCallback(SteamCallbackBase* callback, int callbackId) = 0;
    virtual void UnregisterCallback(SteamCallbackBase* callback) = 0;

    // Null when the interface is not available.
    virtual ISteamUser* SteamUser() = 0;
    virtual ISteamFriends* SteamFriends() = 0;
    virtual ISteamUtils* SteamUtils() = 0;
    virtual ISteamUserStats* SteamUserStats() = 0;
    virtual ISteamApps* SteamApps() = 0;
    virtual ISteamRemoteStorage* SteamRemoteStorage() = 0;
    virtual ISteamScreenshots* SteamScreenshots() = 0;
};

// No client at all: it is not running, cannot be initialised and offers no interface.
class StoreAbsentSteam : public StoreSteamApi {
public:
    bool IsSteamRunning() override { return false; }
    bool Init(uint32_t) override { return false; }
    void Shutdown() override {}
    void RunCallbacks() override {}
    void RegisterCallback(SteamCallbackBase*, int) override {}
    void UnregisterCallback(SteamCallbackBase*) override {}
    ISteamUser* SteamUser() override { return nullptr; }
    ISteamFriends* SteamFriends() override { return nullptr; }
    ISteamUtils* SteamUtils() override { return nullptr; }
    ISteamUserStats* SteamUserStats() override { return nullptr; }
    ISteamApps* SteamApps() override { return nullptr; }
    ISteamRemoteStorage* SteamRemoteStorage() override { return nullptr; }
    ISteamScreenshots* SteamScreenshots() override { return nullptr; }
};

// The process's back end (see the top of this file). Not thread-safe against SetStoreSteamApi.
StoreSteamApi& GetStoreSteamApi();
// Installs a back end (not owned) for tests; null returns to the selected one.
void SetStoreSteamApi(StoreSteamApi* api);

// The name of the user running the process (the login name), empty when it cannot be read.
std::string GetOsUserName();

} // namespace yv::os
