// The Epic Online Services SDK as the porting layer sees it: its initialisation, logging, platform and the
// interface calls the Epic service makes, with the SDK's option and callback-info records (only the
// fields this program uses). The real SDK does not exist here; two back ends stand in for it: a local SDK
// of our own (StoreLocalEos.h: a local signed-in user, achievements and stats in files), which is the
// default, and an absent SDK whose initialisation fails. The process-wide back end is chosen on first use
// from ASHGROVE_STORE_EPIC ("absent" selects the absent SDK; anything else, or nothing, the local one);
// tests install their own with SetStoreEosSdk.
//
// As in the SDK, asynchronous calls complete inside a later Platform_Tick of their platform, on the thread
// that ticks, with the caller's client data in the callback info. Records returned by the Copy calls
// belong to the caller, who releases them with the matching Release call. Handles are opaque.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yv::os {

#define YV_EOS_RESULT_LIST(X)                                                                                \
    X(EOS_Success, 0)                                                                                        \
    X(EOS_NoConnection, 1)                                                                                   \
    X(EOS_InvalidCredentials, 2)                                                                             \
    X(EOS_InvalidUser, 3)                                                                                    \
    X(EOS_InvalidAuth, 4)                                                                                    \
    X(EOS_AccessDenied, 5)                                                                                   \
    X(EOS_TooManyRequests, 8)                                                                                \
    X(EOS_AlreadyPending, 9)                                                                                 \
    X(EOS_InvalidParameters, 10)                                                                             \
    X(EOS_InvalidRequest, 11)                                                                                \
    X(EOS_IncompatibleVersion, 13)                                                                           \
    X(EOS_NotConfigured, 14)                                                                                 \
    X(EOS_AlreadyConfigured, 15)                                                                             \
    X(EOS_NotImplemented, 16)                                                                                \
    X(EOS_Canceled, 17)                                                                                      \
    X(EOS_NotFound, 18)                                                                                      \
    X(EOS_LimitExceeded, 22)                                                                                 \
    X(EOS_UnexpectedError, 0x7FFFFFFF)

enum class EOS_EResult : int32_t {
#define YV_EOS_RESULT_ENUM(name, value) name = value,
    YV_EOS_RESULT_LIST(YV_EOS_RESULT_ENUM)
#undef YV_EOS_RESULT_ENUM
};

// The result's name ("EOS_Success" ...); "EOS_UnknownResult" for a value not in the list.
const char* EOS_EResult_ToString(EOS_EResult result);

using EOS_Bool = int32_t;

struct EOS_EpicAccountIdDetails;
using EOS_EpicAccountId = EOS_EpicAccountIdDetails*;
struct EOS_ProductUserIdDetails;
using EOS_ProductUserId = EOS_ProductUserIdDetails*;

struct EOS_PlatformHandle;
using EOS_HPlatform = EOS_PlatformHandle*;
struct EOS_AuthHandle;
using EOS_HAuth = EOS_AuthHandle*;
struct EOS_ConnectHandle;
using EOS_HConnect = EOS_ConnectHandle*;
struct EOS_AchievementsHandle;
using EOS_HAchievements = EOS_AchievementsHandle*;
struct EOS_StatsHandle;
using EOS_HStats = EOS_StatsHandle*;
struct EOS_LeaderboardsHandle;
using EOS_HLeaderboards = EOS_LeaderboardsHandle*;
struct EOS_FriendsHandle;
using EOS_HFriends = EOS_FriendsHandle*;
struct EOS_UserInfoHandle;
using EOS_HUserInfo = EOS_UserInfoHandle*;
struct EOS_LobbyHandle;
using EOS_HLobby = EOS_LobbyHandle*;

// Buffer sizes of the id texts, terminator included.
constexpr int32_t EOS_EPICACCOUNTID_MAX_LENGTH = 33;
constexpr int32_t EOS_PRODUCTUSERID_MAX_LENGTH = 129;

using EOS_AllocateMemoryFunc = void* (*)(size_t size, size_t alignment);
using EOS_ReallocateMemoryFunc = void* (*)(void* block, size_t size, size_t alignment);
using EOS_ReleaseMemoryFunc = void (*)(void* block);

struct EOS_InitializeOptions {
    int32_t ApiVersion;
    EOS_AllocateMemoryFunc AllocateMemoryFunction;
    EOS_ReallocateMemoryFunc ReallocateMemoryFunction;
    EOS_ReleaseMemoryFunc ReleaseMemoryFunction;
    const char* ProductName;
    const char* ProductVersion;
    void* Reserved;
    void* SystemInitializeOptions;
    void* OverrideThreadAffinity;
};

enum class EOS_ELogLevel : int32_t {
    EOS_LOG_Off = 0,
    EOS_LOG_Fatal = 100,
    EOS_LOG_Error = 200,
    EOS_LOG_Warning = 300,
    EOS_LOG_Info = 400,
    EOS_LOG_Verbose = 500,
    EOS_LOG_VeryVerbose = 600,
};
enum class EOS_ELogCategory : int32_t { EOS_LC_ALL_CATEGORIES = 0x7FFFFFFF };

struct EOS_LogMessage {
    const char* Category;
    const char* Message;
    EOS_ELogLevel Level;
};
using EOS_LogMessageFunc = void (*)(const EOS_LogMessage* message);

struct EOS_Platform_ClientCredentials {
    const char* ClientId;
    const char* ClientSecret;
};

struct EOS_Platform_Options {
    int32_t ApiVersion;
    void* Reserved;
    const char* ProductId;
    const char* SandboxId;
    EOS_Platform_ClientCredentials ClientCredentials;
    EOS_Bool bIsServer;
    const char* EncryptionKey;
    const char* OverrideCountryCode;
    const char* OverrideLocaleCode;
    const char* DeploymentId;
    uint64_t Flags;
    const char* CacheDirectory;
    uint32_t TickBudgetInMilliseconds;
};

// Achievements.
struct EOS_Achievements_UnlockAchievementsOptions {
    int32_t ApiVersion;
    EOS_ProductUserId UserId;
    const char** AchievementIds;
    uint32_t AchievementsCount;
};
struct EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_ProductUserId UserId;
    uint32_t AchievementsCount;
};
using EOS_Achievements_OnUnlockAchievementsCompleteCallback =
    void (*)(const EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo* data);

struct EOS_Achievements_QueryPlayerAchievementsOptions {
    int32_t ApiVersion;
    EOS_ProductUserId TargetUserId;
    EOS_ProductUserId LocalUserId;
};
struct EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_ProductUserId TargetUserId;
    EOS_ProductUserId LocalUserId;
};
using EOS_Achievements_OnQueryPlayerAchievementsCompleteCallback =
    void (*)(const EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo* data);

struct EOS_Achievements_CopyPlayerAchievementByAchievementIdOptions {
    int32_t ApiVersion;
    EOS_ProductUserId TargetUserId;
    const char* AchievementId;
    EOS_ProductUserId LocalUserId;
};
struct EOS_Achievements_PlayerAchievement {
    int32_t ApiVersion;
    const char* AchievementId;
    double Progress; // 1.0 when unlocked
    int64_t UnlockTime;
};

// Stats.
struct EOS_Stats_IngestData {
    int32_t ApiVersion;
    const char* StatName;
    int32_t IngestAmount;
};
struct EOS_Stats_IngestStatOptions {
    int32_t ApiVersion;
    EOS_ProductUserId LocalUserId;
    const EOS_Stats_IngestData* Stats;
    uint32_t StatsCount;
    EOS_ProductUserId TargetUserId;
};
struct EOS_Stats_IngestStatCompleteCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_ProductUserId LocalUserId;
    EOS_ProductUserId TargetUserId;
};
using EOS_Stats_OnIngestStatCompleteCallback = void (*)(const EOS_Stats_IngestStatCompleteCallbackInfo* data);

struct EOS_Stats_QueryStatsOptions {
    int32_t ApiVersion;
    EOS_ProductUserId LocalUserId;
    int64_t StartTime;
    int64_t EndTime;
    const char** StatNames;
    uint32_t StatNamesCount;
    EOS_ProductUserId TargetUserId;
};
struct EOS_Stats_OnQueryStatsCompleteCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_ProductUserId LocalUserId;
    EOS_ProductUserId TargetUserId;
};
using EOS_Stats_OnQueryStatsCompleteCallback =
    void (*)(const EOS_Stats_OnQueryStatsCompleteCallbackInfo* data);

struct EOS_Stats_CopyStatByNameOptions {
    int32_t ApiVersion;
    EOS_ProductUserId TargetUserId;
    const char* Name;
};
struct EOS_Stats_Stat {
    int32_t ApiVersion;
    const char* Name;
    int64_t StartTime;
    int64_t EndTime;
    int32_t Value;
};

// Leaderboards.
struct EOS_Leaderboards_QueryLeaderboardRanksOptions {
    int32_t ApiVersion;
    const char* LeaderboardId;
    EOS_ProductUserId LocalUserId;
};
struct EOS_Leaderboards_OnQueryLeaderboardRanksCompleteCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    const char* LeaderboardId;
};
using EOS_Leaderboards_OnQueryLeaderboardRanksCompleteCallback =
    void (*)(const EOS_Leaderboards_OnQueryLeaderboardRanksCompleteCallbackInfo* data);

struct EOS_Leaderboards_QueryLeaderboardUserScoresOptions {
    int32_t ApiVersion;
    const EOS_ProductUserId* UserIds;
    uint32_t UserIdsCount;
    int64_t StartTime;
    int64_t EndTime;
    EOS_ProductUserId LocalUserId;
};
struct EOS_Leaderboards_OnQueryLeaderboardUserScoresCompleteCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
};
using EOS_Leaderboards_OnQueryLeaderboardUserScoresCompleteCallback =
    void (*)(const EOS_Leaderboards_OnQueryLeaderboardUserScoresCompleteCallbackInfo* data);

// Connect.
struct EOS_Connect_QueryExternalAccountMappingsOptions {
    int32_t ApiVersion;
    EOS_ProductUserId LocalUserId;
    int32_t AccountIdType;
    const char** ExternalAccountIds;
    uint32_t ExternalAccountIdCount;
};
struct EOS_Connect_QueryExternalAccountMappingsCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_ProductUserId LocalUserId;
};
using EOS_Connect_OnQueryExternalAccountMappingsCallback =
    void (*)(const EOS_Connect_QueryExternalAccountMappingsCallbackInfo* data);

// User information.
struct EOS_UserInfo_QueryUserInfoOptions {
    int32_t ApiVersion;
    EOS_EpicAccountId LocalUserId;
    EOS_EpicAccountId TargetUserId;
};
struct EOS_UserInfo_QueryUserInfoCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_EpicAccountId LocalUserId;
    EOS_EpicAccountId TargetUserId;
};
using EOS_UserInfo_OnQueryUserInfoCallback = void (*)(const EOS_UserInfo_QueryUserInfoCallbackInfo* data);

struct EOS_UserInfo_QueryUserInfoByExternalAccountOptions {
    int32_t ApiVersion;
    EOS_EpicAccountId LocalUserId;
    const char* ExternalAccountId;
    int32_t AccountType;
};
struct EOS_UserInfo_QueryUserInfoByExternalAccountCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_EpicAccountId LocalUserId;
    const char* ExternalAccountId;
    int32_t AccountType;
    EOS_EpicAccountId TargetUserId;
};
using EOS_UserInfo_OnQueryUserInfoByExternalAccountCallback =
    void (*)(const EOS_UserInfo_QueryUserInfoByExternalAccountCallbackInfo* data);

// Friends.
struct EOS_Friends_QueryFriendsOptions {
    int32_t ApiVersion;
    EOS_EpicAccountId LocalUserId;
};
struct EOS_Friends_QueryFriendsCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_EpicAccountId LocalUserId;
};
using EOS_Friends_OnQueryFriendsCallback = void (*)(const EOS_Friends_QueryFriendsCallbackInfo* data);

class StoreEosSdk {
public:
    virtual ~StoreEosSdk() = default;

    virtual EOS_EResult Initialize(const EOS_InitializeOptions* options) = 0;
    virtual EOS_EResult Shutdown() = 0;
    virtual EOS_EResult Logging_SetCallback(EOS_LogMessageFunc callback) = 0;
    virtual EOS_EResult Logging_SetLogLevel(EOS_ELogCategory category, EOS_ELogLevel level) = 0;

    // Null on failure.
    virtual EOS_HPlatform Platform_Create(const EOS_Platform_Options* options) = 0;
    // Pending completions of the platform are dropped without being called.
    virtual void Platform_Release(EOS_HPlatform platform) = 0;
    virtual void Platform_Tick(EOS_HPlatform platform) = 0;
    virtual EOS_HAuth Platform_GetAuthInterface(EOS_HPlatform platform) = 0;
    virtual EOS_HConnect Platform_GetConnectInterface(EOS_HPlatform platform) = 0;
    virtual EOS_HAchievements Platform_GetAchievementsInterface(EOS_HPlatform platform) = 0;
    virtual EOS_HStats Platform_GetStatsInterface(EOS_HPlatform platform) = 0;
    virtual EOS_HLeaderboards Platform_GetLeaderboardsInterface(EOS_HPlatform platform) = 0;
    virtual EOS_HFriends Platform_GetFriendsInterface(EOS_HPlatform platform) = 0;
    virtual EOS_HUserInfo Platform_GetUserInfoInterface(EOS_HPlatform platform) = 0;
    virtual EOS_HLobby Platform_GetLobbyInterface(EOS_HPlatform platform) = 0;

    virtual void Achievements_UnlockAchievements(
        EOS_HAchievements handle, const EOS_Achievements_UnlockAchievementsOptions* options, void* clientData,
        EOS_Achievements_OnUnlockAchievementsCompleteCallback done) = 0;
    virtual void Achievements_QueryPlayerAchievements(
        EOS_HAchievements handle, const EOS_Achievements_QueryPlayerAchievementsOptions* options,
        void* clientData, EOS_Achievements_OnQueryPlayerAchievementsCompleteCallback done) = 0;
    virtual EOS_EResult Achievements_CopyPlayerAchievementByAchievementId(
        EOS_HAchievements handle, const EOS_Achievements_CopyPlayerAchievementByAchievementIdOptions* options,
        EOS_Achievements_PlayerAchievement** out) = 0;
    virtual void Achievements_PlayerAchievement_Release(EOS_Achievements_PlayerAchievement* achievement) = 0;

    virtual void Stats_IngestStat(EOS_HStats handle, const EOS_Stats_IngestStatOptions* options,
                                  void* clientData, EOS_Stats_OnIngestStatCompleteCallback done) = 0;
    virtual void Stats_QueryStats(EOS_HStats handle, const EOS_Stats_QueryStatsOptions* options,
                                  void* clientData, EOS_Stats_OnQueryStatsCompleteCallback done) = 0;
    virtual EOS_EResult Stats_CopyStatByName(EOS_HStats handle,
                                             const EOS_Stats_CopyStatByNameOptions* options,
                                             EOS_Stats_Stat** out) = 0;
    virtual void Stats_Stat_Release(EOS_Stats_Stat* stat) = 0;

    virtual void Leaderboards_QueryLeaderboardRanks(
        EOS_HLeaderboards handle, const EOS_Leaderboards_QueryLeaderboardRanksOptions* options,
        void* clientData, EOS_Leaderboards_OnQueryLeaderboardRanksCompleteCallback done) = 0;
    virtual void Leaderboards_QueryLeaderboardUserScores(
        EOS_HLeaderboards handle, const EOS_Leaderboards_QueryLeaderboardUserScoresOptions* options,
        void* clientData, EOS_Leaderboards_OnQueryLeaderboardUserScoresCompleteCallback done) = 0;
    virtual void Connect_QueryExternalAccountMappings(
        EOS_HConnect handle, const EOS_Connect_QueryExternalAccountMappingsOptions* options, void* clientData,
        EOS_Connect_OnQueryExternalAccountMappingsCallback done) = 0;
    virtual void UserInfo_QueryUserInfo(EOS_HUserInfo handle,
                                        const EOS_UserInfo_QueryUserInfoOptions* options, void* clientData,
                                        EOS_UserInfo_OnQueryUserInfoCallback done) = 0;
    virtual void UserInfo_QueryUserInfoByExternalAccount(
        EOS_HUserInfo handle, const EOS_UserInfo_QueryUserInfoByExternalAccountOptions* options,
        void* clientData, EOS_UserInfo_OnQueryUserInfoByExternalAccountCallback done) = 0;
    virtual void Friends_QueryFriends(EOS_HFriends handle, const EOS_Friends_QueryFriendsOptions* options,
                                      void* clientData, EOS_Friends_OnQueryFriendsCallback done) = 0;

    virtual EOS_Bool EpicAccountId_IsValid(EOS_EpicAccountId id) = 0;
    // Writes the text and its length (terminator included); EOS_LimitExceeded when the buffer is too small.
    virtual EOS_EResult EpicAccountId_ToString(EOS_EpicAccountId id, char* out, int32_t* inOutLength) = 0;
    virtual EOS_EpicAccountId EpicAccountId_FromString(const char* text) = 0;
    virtual EOS_Bool ProductUserId_IsValid(EOS_ProductUserId id) = 0;
    virtual EOS_EResult ProductUserId_ToString(EOS_ProductUserId id, char* out, int32_t* inOutLength) = 0;
    // Null for a text that is not a product user id.
    virtual EOS_ProductUserId ProductUserId_FromString(const char* text) = 0;
};

// The SDK of a machine where it is not installed: initialisation fails and nothing else exists.
class StoreAbsentEos : public StoreEosSdk {
public:
    EOS_EResult Initialize(const EOS_InitializeOptions*) override { return EOS_EResult::EOS_NotConfigured; }
    EOS_EResult Shutdown() override { return EOS_EResult::EOS_NotConfigured; }
    EOS_EResult Logging_SetCallback(EOS_LogMessageFunc) override { return EOS_EResult::EOS_NotConfigured; }
    EOS_EResult Logging_SetLogLevel(EOS_ELogCategory, EOS_ELogLevel) override {
        return EOS_EResult::EOS_NotConfigured;
    }
    EOS_HPlatform Platform_Create(const EOS_Platform_Options*) override { return nullptr; }
    void Platform_Release(EOS_HPlatform) override {}
    void Platform_Tick(EOS_HPlatform) override {}
    EOS_HAuth Platform_GetAuthInterface(EOS_HPlatform) override { return nullptr; }
    EOS_HConnect Platform_GetConnectInterface(EOS_HPlatform) override { return nullptr; }
    EOS_HAchievements Platform_GetAchievementsInterface(EOS_HPlatform) override { return nullptr; }
    EOS_HStats Platform_GetStatsInterface(EOS_HPlatform) override { return nullptr; }
    EOS_HLeaderboards Platform_GetLeaderboardsInterface(EOS_HPlatform) override { return nullptr; }
    EOS_HFriends Platform_GetFriendsInterface(EOS_HPlatform) override { return nullptr; }
    EOS_HUserInfo Platform_GetUserInfoInterface(EOS_HPlatform) override { return nullptr; }
    EOS_HLobby Platform_GetLobbyInterface(EOS_HPlatform) override { return nullptr; }
    void Achievements_UnlockAchievements(EOS_HAchievements, const EOS_Achievements_UnlockAchievementsOptions*,
                                         void*,
                                         EOS_Achievements_OnUnlockAchievementsCompleteCallback) override {}
    void Achievements_QueryPlayerAchievements(
        EOS_HAchievements, const EOS_Achievements_QueryPlayerAchievementsOptions*, void*,
        EOS_Achievements_OnQueryPlayerAchievementsCompleteCallback) override {}
    EOS_EResult Achievements_CopyPlayerAchievementByAchievementId(
        EOS_HAchievements, const EOS_Achievements_CopyPlayerAchievementByAchievementIdOptions*,
        EOS_Achievements_PlayerAchievement**) override {
        return EOS_EResult::EOS_NotConfigured;
    }
    void Achievements_PlayerAchievement_Release(EOS_Achievements_PlayerAchievement*) override {}
    void Stats_IngestStat(EOS_HStats, const EOS_Stats_IngestStatOptions*, void*,
                          EOS_Stats_OnIngestStatCompleteCallback) override {}
    void Stats_QueryStats(EOS_HStats, const EOS_Stats_QueryStatsOptions*, void*,
                          EOS_Stats_OnQueryStatsCompleteCallback) override {}
    EOS_EResult Stats_CopyStatByName(EOS_HStats, const EOS_Stats_CopyStatByNameOptions*,
                                     EOS_Stats_Stat**) override {
        return EOS_EResult::EOS_NotConfigured;
    }
    void Stats_Stat_Release(EOS_Stats_Stat*) override {}
    void
    Leaderboards_QueryLeaderboardRanks(EOS_HLeaderboards,
                                       const EOS_Leaderboards_QueryLeaderboardRanksOptions*, void*,
                                       EOS_Leaderboards_OnQueryLeaderboardRanksCompleteCallback) override {}
    void Leaderboards_QueryLeaderboardUserScores(
        EOS_HLeaderboards, const EOS_Leaderboards_QueryLeaderboardUserScoresOptions*, void*,
        EOS_Leaderboards_OnQueryLeaderboardUserScoresCompleteCallback) override {}
    void Connect_QueryExternalAccountMappings(EOS_HConnect,
                                              const EOS_Connect_QueryExternalAccountMappingsOptions*, void*,
                                              EOS_Connect_OnQueryExternalAccountMappingsCallback) override {}
    void UserInfo_QueryUserInfo(EOS_HUserInfo, const EOS_UserInfo_QueryUserInfoOptions*, void*,
                                EOS_UserInfo_OnQueryUserInfoCallback) override {}
    void
    UserInfo_QueryUserInfoByExternalAccount(EOS_HUserInfo,
                                            const EOS_UserInfo_QueryUserInfoByExternalAccountOptions*, void*,
                                            EOS_UserInfo_OnQueryUserInfoByExternalAccountCallback) override {}
    void Friends_QueryFriends(EOS_HFriends, const EOS_Friends_QueryFriendsOptions*, void*,
                              EOS_Friends_OnQueryFriendsCallback) override {}
    EOS_Bool EpicAccountId_IsValid(EOS_EpicAccountId) override { return 0; }
    EOS_EResult EpicAccountId_ToString(EOS_EpicAccountId, char*, int32_t*) override {
        return EOS_EResult::EOS_InvalidParameters;
    }
    EOS_EpicAccountId EpicAccountId_FromString(const char*) override { return nullptr; }
    EOS_Bool ProductUserId_IsValid(EOS_ProductUserId) override { return 0; }
    EOS_EResult ProductUserId_ToString(EOS_ProductUserId, char*, int32_t*) override {
        return EOS_EResult::EOS_InvalidParameters;
    }
    EOS_ProductUserId ProductUserId_FromString(const char*) override { return nullptr; }
};

// The process's back end (see the top of this file). Not thread-safe against SetStoreEosSdk.
StoreEosSdk& GetStoreEosSdk();
// Installs a back end (not owned) for tests; null returns to the selected one.
void SetStoreEosSdk(StoreEosSdk* sdk);

} // namespace yv::os
