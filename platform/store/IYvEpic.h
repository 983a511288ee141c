// The Epic Online Services store service: starts the SDK and its platform, keeps the handles of the SDK
// interfaces the game uses, routes the SDK's log into the platform log, keeps the Epic command-line values,
// and offers achievements, stats and asynchronous queries with request ids and typed callbacks.
//
// Implemented once by yv::YvEpicImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetEpic. The game registers its side with
// SetGameInterface (not owned). Everything runs on the game thread: Tick runs the SDK's completions, and so
// the request callbacks and the log callback, on the thread that calls it. While the service is not
// available (disabled, or start-up failed) the interface handles are null, the achievement and stat calls
// do nothing and answer false, and the queries answer -1 without calling back.
#pragma once

#include "platform/os/StoreEosSdk.h"
#include "platform/store/EpicPlatformOptions.h"

#include <cstdint>
#include <functional>

namespace yv {

enum class EpicStartupStatus : uint32_t {
    Ok = 0,
    Failed = 1,
};

// The SDK's login credential types the service sets.
enum EpicLoginCredentialType : int32_t {
    EpicLoginExchangeCode = 1,
    EpicLoginDeveloper = 4,
    EpicLoginAccountPortal = 6,
    EpicLoginExternalAuth = 7,
};

namespace Epic {

// The game's side of the service.
class GameInterface {
public:
    virtual ~GameInterface() = default;
    // Told the start-up status; false stops the start-up.
    virtual bool CheckStartupStatus(EpicStartupStatus status) = 0;
};

} // namespace Epic

// Called with the request id and the query's callback info, whose ClientData is the caller's user data.
template <class Info> using EpicRequestCallback = std::function<void(int32_t requestId, const Info* info)>;

class IYvEpic {
public:
    virtual ~IYvEpic() = default;

    // Initialised and enabled.
    virtual bool IsAvailable() = 0;
    virtual void SetGameInterface(Epic::GameInterface* gameInterface) = 0;
    // "-noepic" anywhere disables the service; the other switches are read from blank-separated tokens,
    // compared without regard to case, their value following the switch and one separator character.
    virtual void ParseCommandLine(const char* text) = 0;
    virtual void Initialize(EpicPlatformOptions options) = 0;
    virtual bool IsInitialized() = 0;
    virtual const EpicPlatformOptions& GetPlatformOptions() = 0;
    // False when the game's status hook refuses; otherwise whether the status is Ok.
    virtual bool StartupSucceeded() = 0;
    // Once per frame: runs the SDK's completions.
    virtual void Tick() = 0;

    virtual os::EOS_HPlatform GetPlatform() = 0;
    virtual os::EOS_HAuth GetAuthInterface() = 0;
    virtual os::EOS_HConnect GetConnectInterface() = 0;
    virtual os::EOS_HLeaderboards GetLeaderboardsInterface() = 0;
    virtual os::EOS_HFriends GetFriendsInterface() = 0;
    virtual os::EOS_HUserInfo GetUserInfoInterface() = 0;
    virtual os::EOS_HLobby GetLobbyInterface() = 0;

    virtual int32_t GetLoginCredentialType() = 0;
    virtual void SetLoginCredentialType(int32_t type) = 0;

    // The values of "-epicusername", "-AUTH_PASSWORD", "-epicuserid", "-epiclocale", "-epicapp", "-epicenv",
    // "-DevPort" and "-DevCredentials". The password is a secret: never log or store it.
    virtual const char* GetEpicUserName() = 0;
    virtual const char* GetAuthPassword() = 0;
    virtual const char* GetEpicUserId() = 0;
    virtual const char* GetEpicLocale() = 0;
    virtual const char* GetEpicApp() = 0;
    virtual const char* GetEpicEnv() = 0;
    virtual const char* GetDevPort() = 0;
    virtual const char* GetDevCredentials() = 0;

    // Errors are only logged.
    virtual void UnlockAchievement(os::EOS_ProductUserId user, const char* achievementId) = 0;
    virtual void QueryPlayerAchievements(os::EOS_ProductUserId user) = 0;
    // True when the user's copy of the achievement has progress 1.
    virtual bool IsAchievementUnlocked(os::EOS_ProductUserId user, const char* achievementId) = 0;
    virtual bool GetStat(os::EOS_ProductUserId user, const char* name, int32_t& value) = 0;
    virtual void IngestStat(os::EOS_ProductUserId user, const char* name, int32_t amount) = 0;

    // The callback of a cancelled request is not called.
    virtual void CancelRequest(int32_t requestId) = 0;
    virtual int32_t QueryLeaderboardRanks(
        const os::EOS_Leaderboards_QueryLeaderboardRanksOptions& options, void* userData,
        EpicRequestCallback<os::EOS_Leaderboards_OnQueryLeaderboardRanksCompleteCallbackInfo> callback) = 0;
    virtual int32_t
    QueryStats(const os::EOS_Stats_QueryStatsOptions& options, void* userData,
               EpicRequestCallback<os::EOS_Stats_OnQueryStatsCompleteCallbackInfo> callback) = 0;
    virtual int32_t QueryLeaderboardUserScores(
        const os::EOS_Leaderboards_QueryLeaderboardUserScoresOptions& options, void* userData,
        EpicRequestCallback<os::EOS_Leaderboards_OnQueryLeaderboardUserScoresCompleteCallbackInfo>
            callback) = 0;
    virtual int32_t QueryExternalAccountMappings(
        const os::EOS_Connect_QueryExternalAccountMappingsOptions& options, void* userData,
        EpicRequestCallback<os::EOS_Connect_QueryExternalAccountMappingsCallbackInfo> callback) = 0;
    virtual int32_t
    QueryUserInfo(const os::EOS_UserInfo_QueryUserInfoOptions& options, void* userData,
                  EpicRequestCallback<os::EOS_UserInfo_QueryUserInfoCallbackInfo> callback) = 0;
    virtual int32_t QueryUserInfoByExternalAccount(
        const os::EOS_UserInfo_QueryUserInfoByExternalAccountOptions& options, void* userData,
        EpicRequestCallback<os::EOS_UserInfo_QueryUserInfoByExternalAccountCallbackInfo> callback) = 0;
    virtual int32_t QueryFriends(const os::EOS_Friends_QueryFriendsOptions& options, void* userData,
                                 EpicRequestCallback<os::EOS_Friends_QueryFriendsCallbackInfo> callback) = 0;
};

// Id texts: "<invalid>" for an invalid id, "<error>" (and a log line) when the SDK cannot write it.
String EpicAccountIdToString(os::EOS_EpicAccountId id);
String ProductUserIdToString(os::EOS_ProductUserId id);
os::EOS_ProductUserId ProductUserIdFromString(const char* text);
String UInt64ToString(uint64_t value);
// Decimal; false, leaving the target unchanged, for a text that is not a number in range.
bool StringToUInt64(const char* text, uint64_t& target);

} // namespace yv
