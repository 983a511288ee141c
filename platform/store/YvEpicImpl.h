// The one implementation of yv::IYvEpic, over the process's SDK back end (platform/os/StoreEosSdk.h).
//
// Created enabled, not initialised, with login credential type 6 and request ids from 0. Initialize starts
// the SDK (memory functions of the platform allocator when the options ask for them), routes its log into
// the platform log under the tag "Epic", creates the platform and takes the eight interface handles; any
// failure is logged, leaves the status Failed and the service unavailable, and never stops the game.
// Requests carry a client record {component, user data, id} through the SDK; every record is freed when
// its completion runs, or at destruction when the SDK dropped it. Destruction releases the platform and
// shuts the SDK down. The auth password is kept in memory only.
#pragma once

#include "platform/store/IYvEpic.h"

#include <map>
#include <set>

namespace yv {

class YvEpicImpl : public IYvEpic {
public:
    YvEpicImpl();
    ~YvEpicImpl() override;
    YvEpicImpl(const YvEpicImpl&) = delete;
    YvEpicImpl& operator=(const YvEpicImpl&) = delete;

    bool IsAvailable() override { return m_initialized && m_enabled; }
    void SetGameInterface(Epic::GameInterface* gameInterface) override { m_gameInterface = gameInterface; }
    void ParseCommandLine(const char* text) override;
    void Initialize(EpicPlatformOptions options) override;
    bool IsInitialized() override { return m_initialized; }
    const EpicPlatformOptions& GetPlatformOptions() override { return m_options; }
    bool StartupSucceeded() override;
    void Tick() override;

    os::EOS_HPlatform GetPlatform() override { return m_platform; }
    os::EOS_HAuth GetAuthInterface() override { return m_auth; }
    os::EOS_HConnect GetConnectInterface() override { return m_connect; }
    os::EOS_HLeaderboards GetLeaderboardsInterface() override { return m_leaderboards; }
    os::EOS_HFriends GetFriendsInterface() override { return m_friends; }
    os::EOS_HUserInfo GetUserInfoInterface() override { return m_userInfo; }
    os::EOS_HLobby GetLobbyInterface() override { return m_lobby; }

    int32_t GetLoginCredentialType() override { return m_loginCredentialType; }
    void SetLoginCredentialType(int32_t type) override { m_loginCredentialType = type; }

    const char* GetEpicUserName() override { return m_userName.c_str(); }
    const char* GetAuthPassword() override { return m_authPassword.c_str(); }
    const char* GetEpicUserId() override { return m_userId.c_str(); }
    const char* GetEpicLocale() override { return m_locale.c_str(); }
    const char* GetEpicApp() override { return m_app.c_str(); }
    const char* GetEpicEnv() override { return m_environment.c_str(); }
    const char* GetDevPort() override { return m_devPort.c_str(); }
    const char* GetDevCredentials() override { return m_devCredentials.c_str(); }

    void UnlockAchievement(os::EOS_ProductUserId user, const char* achievementId) override;
    void QueryPlayerAchievements(os::EOS_ProductUserId user) override;
    bool IsAchievementUnlocked(os::EOS_ProductUserId user, const char* achievementId) override;
    bool GetStat(os::EOS_ProductUserId user, const char* name, int32_t& value) override;
    void IngestStat(os::EOS_ProductUserId user, const char* name, int32_t amount) override;

    void CancelRequest(int32_t requestId) override { m_pendingRequests.erase(requestId); }
    int32_t QueryLeaderboardRanks(
        const os::EOS_Leaderboards_QueryLeaderboardRanksOptions& options, void* userData,
        EpicRequestCallback<os::EOS_Leaderboards_OnQueryLeaderboardRanksCompleteCallbackInfo> callback)
        override;
    int32_t QueryStats(const os::EOS_Stats_QueryStatsOptions& options, void* userData,
                       EpicRequestCallback<os::EOS_Stats_OnQueryStatsCompleteCallbackInfo> callback) override;
    int32_t QueryLeaderboardUserScores(
        const os::EOS_Leaderboards_QueryLeaderboardUserScoresOptions& options, void* userData,
        EpicRequestCallback<os::EOS_Leaderboards_OnQueryLeaderboardUserScoresCompleteCallbackInfo> callback)
        override;
    int32_t QueryExternalAccountMappings(
        const os::EOS_Connect_QueryExternalAccountMappingsOptions& options, void* userData,
        EpicRequestCallback<os::EOS_Connect_QueryExternalAccountMappingsCallbackInfo> callback) override;
    int32_t QueryUserInfo(const os::EOS_UserInfo_QueryUserInfoOptions& options, void* userData,
                          EpicRequestCallback<os::EOS_UserInfo_QueryUserInfoCallbackInfo> callback) override;
    int32_t QueryUserInfoByExternalAccount(
        const os::EOS_UserInfo_QueryUserInfoByExternalAccountOptions& options, void* userData,
        EpicRequestCallback<os::EOS_UserInfo_QueryUserInfoByExternalAccountCallbackInfo> callback) override;
    int32_t QueryFriends(const os::EOS_Friends_QueryFriendsOptions& options, void* userData,
                         EpicRequestCallback<os::EOS_Friends_QueryFriendsCallbackInfo> callback) override;

    bool IsEnabled() const { return m_enabled; }
    EpicStartupStatus GetStartupStatus() const { return m_startupStatus; }

    // The id after `current`: 0, 1, ... the largest int32, then the negative values up to -2, then 0 again;
    // -1 is never handed out.
    static int32_t NextRequestId(int32_t current);
    // Writes an SDK log record to the platform log (tag "Epic"): nothing for level 0, "ERROR: " before levels
    // 100 and 200, "WARNING: " before 300, then "category: message".
    static void OnEpicLogMessage(const os::EOS_LogMessage* message);

private:
    struct ClientRecord {
        YvEpicImpl* component;
        void* userData;
        int32_t requestId;
    };
    using AnyRequestCallback = std::function<void(int32_t requestId, const void* info)>;

    template <class Handle, class Options, class Info>
    int32_t StartRequest(Handle handle,
                         void (os::StoreEosSdk::*query)(Handle, const Options*, void*, void (*)(const Info*)),
                         const Options& options, void* userData, EpicRequestCallback<Info> callback);
    template <class Info> static void CompleteRequest(const Info* info);

    os::StoreEosSdk* m_sdk;
    EpicPlatformOptions m_options;
    os::EOS_InitializeOptions m_initializeOptions{};
    bool m_sdkInitialized = false;
    os::EOS_HPlatform m_platform = nullptr;
    os::EOS_HAuth m_auth = nullptr;
    os::EOS_HConnect m_connect = nullptr;
    os::EOS_HAchievements m_achievements = nullptr;
    os::EOS_HStats m_stats = nullptr;
    os::EOS_HLeaderboards m_leaderboards = nullptr;
    os::EOS_HFriends m_friends = nullptr;
    os::EOS_HUserInfo m_userInfo = nullptr;
    os::EOS_HLobby m_lobby = nullptr;
    int32_t m_loginCredentialType = EpicLoginAccountPortal;
    String m_userName;
    String m_authPassword;
    String m_userId;
    String m_locale;
    String m_app;
    String m_environment;
    String m_devPort;
    String m_devCredentials;
    Epic::GameInterface* m_gameInterface = nullptr;
    EpicStartupStatus m_startupStatus = EpicStartupStatus::Ok;
    bool m_initialized = false;
    bool m_enabled = true;
    int32_t m_nextRequestId = 0;
    std::map<int32_t, AnyRequestCallback> m_pendingRequests;
    std::set<ClientRecord*> m_clientRecords;
};

} // namespace yv
