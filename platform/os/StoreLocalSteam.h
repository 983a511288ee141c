// The local Steam client: stands in for the real client on this machine.
//
// It has one signed-in user (a fixed Steam id, the login name as persona name), friends and other known
// users that tests add, an overlay that is enabled unless told otherwise, and per application a folder
// "<root>/<app id>/" holding the user's stats ("stats.txt", rewritten atomically by StoreStats) and the
// remote storage ("remote/<file name>"). The root is "<user data folder>/local-store/steam" unless given.
// A stat that was never written reads as 0 of the type asked for; reading it as the other type fails.
// Cloud file names are single names: empty names, "." and "..", and names with a path separator are
// refused.
//
// Thread-safe. Callback messages (a requested persona name, the overlay being shown or hidden) are queued
// and handed to the registered callback objects by the next RunCallbacks, in order; RunCallbacks does
// nothing while the client is not initialised.
#pragma once

#include "platform/os/StoreSteamApi.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace yv::os {

class StoreLocalSteam : public StoreSteamApi,
                        ISteamUser,
                        ISteamFriends,
                        ISteamUtils,
                        ISteamUserStats,
                        ISteamApps,
                        ISteamRemoteStorage,
                        ISteamScreenshots {
public:
    enum class ClientState { Running, NotRunning, InitFails };
    enum class Interface { User, Friends, Utils, UserStats, Apps, RemoteStorage, Screenshots, Count };

    static constexpr SteamId DefaultSteamId = 76561197960265729ull;

    // An empty root means the default one.
    explicit StoreLocalSteam(std::string root = std::string());
    ~StoreLocalSteam() override;

    // StoreSteamApi
    bool IsSteamRunning() override;
    bool Init(uint32_t appId) override;
    void Shutdown() override;
    void RunCallbacks() override;
    void RegisterCallback(SteamCallbackBase* callback, int callbackId) override;
    void UnregisterCallback(SteamCallbackBase* callback) override;
    ISteamUser* SteamUser() override;
    ISteamFriends* SteamFriends() override;
    ISteamUtils* SteamUtils() override;
    ISteamUserStats* SteamUserStats() override;
    ISteamApps* SteamApps() override;
    ISteamRemoteStorage* SteamRemoteStorage() override;
    ISteamScreenshots* SteamScreenshots() override;

    // The client's side, for the game's setup and for tests.
    void SetClientState(ClientState state);
    void SetInterfaceAvailable(Interface which, bool available);
    void SetUser(SteamId id, const std::string& personaName);
    void AddFriend(SteamId id, const std::string& personaName);
    // A user who is not a friend: the name is sent only after RequestUserInformation.
    void AddKnownUser(SteamId id, const std::string& personaName);
    void SetOverlayEnabled(bool enabled);
    void SetLanguage(const std::string& language);
    void SetUILanguage(const std::string& language);
    // Shows or hides the overlay: queues a GameOverlayActivated_t.
    void ShowOverlay(bool active);
    // Queues any callback message.
    void PostCallback(int callbackId, const void* payload, size_t size);

    // What happened, for tests.
    std::string GetAppFolder() const; // "<root>/<app id>", empty before Init
    std::string GetLastOverlayRequest() const;
    int GetScreenshotCount() const;
    int GetRunCallbacksCount() const;
    // Waits until RunCallbacks has completed at least `count` times in total; false on timeout.
    bool WaitForRunCallbacks(int count, int timeoutMs);
    std::thread::id GetLastRunCallbacksThread() const;

private:
    struct User {
        std::string name;
        bool isFriend;
    };
    struct Stat {
        bool isFloat;
        int32_t intValue;
        float floatValue;
    };
    struct Message {
        int callbackId;
        std::vector<uint8_t> payload;
    };

    // ISteamUser
    SteamId GetSteamID() override;
    // ISteamFriends
    const char* GetPersonaName() override;
    int GetFriendCount(int friendFlags) override;
    SteamId GetFriendByIndex(int index, int friendFlags) override;
    bool HasFriend(SteamId id, int friendFlags) override;
    bool RequestUserInformation(SteamId id, bool requireNameOnly) override;
    const char* GetFriendPersonaName(SteamId id) override;
    void ActivateGameOverlayToUser(const char* dialog, SteamId id) override;
    void ActivateGameOverlayInviteDialog(SteamId lobbyId) override;
    void ActivateGameOverlayToWebPage(const char* url) override;
    void ActivateGameOverlayToStore(uint32_t appId, int storeFlag) override;
    // ISteamUtils
    bool IsOverlayEnabled() override;
    uint32_t GetAppID() override;
    const char* GetSteamUILanguage() override;
    // ISteamUserStats
    bool GetStat(const char* name, int32_t* value) override;
    bool GetStat(const char* name, float* value) override;
    bool SetStat(const char* name, int32_t value) override;
    bool SetStat(const char* name, float value) override;
    bool StoreStats() override;
    // ISteamApps
    const char* GetCurrentGameLanguage() override;
    // ISteamRemoteStorage
    bool FileWrite(const char* name, const void* data, int32_t size) override;
    // ISteamScreenshots
    void TriggerScreenshot() override;

    bool Available(Interface which) const;
    void LoadStats();
    void PostLocked(int callbackId, const void* payload, size_t size);

    mutable std::mutex m_mutex;
    // Held for the whole of RunCallbacks and by UnregisterCallback; recursive because a callback object may
    // unregister itself or another from inside Run.
    std::recursive_mutex m_runMutex;
    std::condition_variable m_runDone;

    std::string m_root;
    ClientState m_state = ClientState::Running;
    bool m_interfaces[static_cast<int>(Interface::Count)];
    bool m_initialized = false;
    uint32_t m_appId = 0;
    SteamId m_steamId = DefaultSteamId;
    std::string m_personaName;
    std::map<SteamId, User> m_users;
    std::string m_nameResult;
    bool m_overlayEnabled = true;
    std::string m_language = "english";
    std::string m_uiLanguage = "english";
    std::map<std::string, Stat> m_stats;
    std::vector<Message> m_queue;
    std::vector<std::pair<SteamCallbackBase*, int>> m_callbacks;
    std::string m_lastOverlayRequest;
    int m_screenshots = 0;
    int m_runCount = 0;
    std::thread::id m_lastRunThread;
};

} // namespace yv::os
