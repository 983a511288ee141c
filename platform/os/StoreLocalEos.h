// The local Epic Online Services SDK: stands in for the real SDK on this machine.
//
// It has one signed-in user (GetLocalProductUserId, GetLocalEpicAccountId); ids are 32 hexadecimal
// digits. Each platform keeps its data in "<root>/<product id>/<product user id>/": "achievements.txt"
// (id, progress, unlock time) and "stats.txt" (name, value), each rewritten atomically when a request that
// changes it completes. The root is "<user data folder>/local-store/epic" unless given; a product id with
// characters other than letters, digits, '-' and '_' uses the folder "default". Stats add up what is
// ingested (saturating at the int32 range). Achievement ids and stat names are single words of at most
// 128 characters; others fail with EOS_InvalidParameters. Client secrets and encryption keys are only
// checked for presence, never stored or logged.
//
// Asynchronous calls complete, in call order, inside the next Platform_Tick of their platform. Records of
// the Copy calls are allocated with the memory functions given to Initialize, when there are any.
// Meant for one thread, like the SDK's own calls.
#pragma once

#include "platform/os/StoreEosSdk.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace yv::os {

class StoreLocalEos : public StoreEosSdk {
public:
    // An empty root means the default one.
    explicit StoreLocalEos(std::string root = std::string());
    ~StoreLocalEos() override;

    EOS_EResult Initialize(const EOS_InitializeOptions* options) override;
    EOS_EResult Shutdown() override;
    EOS_EResult Logging_SetCallback(EOS_LogMessageFunc callback) override;
    EOS_EResult Logging_SetLogLevel(EOS_ELogCategory category, EOS_ELogLevel level) override;

    EOS_HPlatform Platform_Create(const EOS_Platform_Options* options) override;
    void Platform_Release(EOS_HPlatform platform) override;
    void Platform_Tick(EOS_HPlatform platform) override;
    EOS_HAuth Platform_GetAuthInterface(EOS_HPlatform platform) override;
    EOS_HConnect Platform_GetConnectInterface(EOS_HPlatform platform) override;
    EOS_HAchievements Platform_GetAchievementsInterface(EOS_HPlatform platform) override;
    EOS_HStats Platform_GetStatsInterface(EOS_HPlatform platform) override;
    EOS_HLeaderboards Platform_GetLeaderboardsInterface(EOS_HPlatform platform) override;
    EOS_HFriends Platform_GetFriendsInterface(EOS_HPlatform platform) override;
    EOS_HUserInfo Platform_GetUserInfoInterface(EOS_HPlatform platform) override;
    EOS_HLobby Platform_GetLobbyInterface(EOS_HPlatform platform) override;

    void Achievements_UnlockAchievements(EOS_HAchievements handle,
                                         const EOS_Achievements_UnlockAchievementsOptions* options,
                                         void* clientData,
                                         EOS_Achievements_OnUnlockAchievementsCompleteCallback done) override;
    void Achievements_QueryPlayerAchievements(
        EOS_HAchievements handle, const EOS_Achievements_QueryPlayerAchievementsOptions* options,
        void* clientData, EOS_Achievements_OnQueryPlayerAchievementsCompleteCallback done) override;
    EOS_EResult Achievements_CopyPlayerAchievementByAchievementId(
        EOS_HAchievements handle, const EOS_Achievements_CopyPlayerAchievementByAchievementIdOptions* options,
        EOS_Achievements_PlayerAchievement** out) override;
    void Achievements_PlayerAchievement_Release(EOS_Achievements_PlayerAchievement* achievement) override;

    void Stats_IngestStat(EOS_HStats handle, const EOS_Stats_IngestStatOptions* options, void* clientData,
                          EOS_Stats_OnIngestStatCompleteCallback done) override;
    void Stats_QueryStats(EOS_HStats handle, const EOS_Stats_QueryStatsOptions* options, void* clientData,
                          EOS_Stats_OnQueryStatsCompleteCallback done) override;
    EOS_EResult Stats_CopyStatByName(EOS_HStats handle, const EOS_Stats_CopyStatByNameOptions* options,
                                     EOS_Stats_Stat** out) override;
    void Stats_Stat_Release(EOS_Stats_Stat* stat) override;

    void Leaderboards_QueryLeaderboardRanks(
        EOS_HLeaderboards handle, const EOS_Leaderboards_QueryLeaderboardRanksOptions* options,
        void* clientData, EOS_Leaderboards_OnQueryLeaderboardRanksCompleteCallback done) override;
    void Leaderboards_QueryLeaderboardUserScores(
        EOS_HLeaderboards handle, const EOS_Leaderboards_QueryLeaderboardUserScoresOptions* options,
        void* clientData, EOS_Leaderboards_OnQueryLeaderboardUserScoresCompleteCallback done) override;
    void Connect_QueryExternalAccountMappings(
        EOS_HConnect handle, const EOS_Connect_QueryExternalAccountMappingsOptions* options, void* clientData,
        EOS_Connect_OnQueryExternalAccountMappingsCallback done) override;
    void UserInfo_QueryUserInfo(EOS_HUserInfo handle, const EOS_UserInfo_QueryUserInfoOptions* options,
                                void* clientData, EOS_UserInfo_OnQueryUserInfoCallback done) override;
    void UserInfo_QueryUserInfoByExternalAccount(
        EOS_HUserInfo handle, const EOS_UserInfo_QueryUserInfoByExternalAccountOptions* options,
        void* clientData, EOS_UserInfo_OnQueryUserInfoByExternalAccountCallback done) override;
    void Friends_QueryFriends(EOS_HFriends handle, const EOS_Friends_QueryFriendsOptions* options,
                              void* clientData, EOS_Friends_OnQueryFriendsCallback done) override;

    EOS_Bool EpicAccountId_IsValid(EOS_EpicAccountId id) override;
    EOS_EResult EpicAccountId_ToString(EOS_EpicAccountId id, char* out, int32_t* inOutLength) override;
    EOS_EpicAccountId EpicAccountId_FromString(const char* text) override;
    EOS_Bool ProductUserId_IsValid(EOS_ProductUserId id) override;
    EOS_EResult ProductUserId_ToString(EOS_ProductUserId id, char* out, int32_t* inOutLength) override;
    EOS_ProductUserId ProductUserId_FromString(const char* text) override;

    // The SDK's side, for the game's setup and for tests.
    EOS_ProductUserId GetLocalProductUserId();
    EOS_EpicAccountId GetLocalEpicAccountId();
    // Sends a record through the logging callback when its level passes the log level.
    void EmitLog(const char* category, const char* message, EOS_ELogLevel level);
    // The next Platform_Create fails / the interface with this index (in the order of the Platform_Get calls:
    // Auth 0 ... Lobby 7) is missing from the next platforms; -1 for none.
    void SetFailPlatformCreate(bool fail) { m_failPlatformCreate = fail; }
    void SetMissingInterface(int index) { m_missingInterface = index; }
    // What happened, for tests.
    int GetCallerAllocationCount() const { return m_callerAllocations; }
    EOS_ELogLevel GetLogLevel() const { return m_logLevel; }
    std::string GetUserFolder(EOS_HPlatform platform, EOS_ProductUserId user) const;

private:
    struct UserData {
        bool loaded = false;
        std::map<std::string, std::pair<double, int64_t>> achievements; // id -> progress, unlock time
        std::map<std::string, int32_t> stats;
    };

    template <class Info> void Complete(EOS_HPlatform platform, void (*done)(const Info*), Info info);
    UserData& DataOf(EOS_HPlatform platform, EOS_ProductUserId user);
    bool SaveAchievements(EOS_HPlatform platform, EOS_ProductUserId user);
    bool SaveStats(EOS_HPlatform platform, EOS_ProductUserId user);
    void* AllocateRecord(size_t size, size_t alignment);
    void ReleaseRecord(void* block);

    std::string m_root;
    bool m_initialized = false;
    EOS_AllocateMemoryFunc m_allocate = nullptr;
    EOS_ReleaseMemoryFunc m_release = nullptr;
    int m_callerAllocations = 0;
    EOS_LogMessageFunc m_logCallback = nullptr;
    EOS_ELogLevel m_logLevel = EOS_ELogLevel::EOS_LOG_Off;
    bool m_failPlatformCreate = false;
    int m_missingInterface = -1;
    std::vector<std::unique_ptr<EOS_PlatformHandle>> m_platforms;
    std::map<std::string, std::unique_ptr<EOS_ProductUserIdDetails>> m_productUserIds;
    std::map<std::string, std::unique_ptr<EOS_EpicAccountIdDetails>> m_epicAccountIds;
    std::map<std::string, UserData> m_userData; // by user folder
};

} // namespace yv::os
