#include "platform/store/YvEpicImpl.h"

#include "platform/app/YvComponents.h"
#include "platform/log/IYvLog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <strings.h>

namespace yv {

namespace {

using os::EOS_EResult;

void LogEpicLine(const char* text) {
    if (IYvLog* log = GetLog()) {
        log->Log("Epic", "%s", text);
    }
}

void LogEpicResult(const char* format, EOS_EResult result) {
    if (IYvLog* log = GetLog()) {
        char text[256];
        std::snprintf(text, sizeof(text), format, os::EOS_EResult_ToString(result));
        log->Log("Epic", "%s", text);
    }
}

void OnEpicUnlockAchievementsComplete(
    const os::EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo* info) {
    if (info != nullptr && info->ResultCode != EOS_EResult::EOS_Success) {
        LogEpicResult("[EOS SDK] Achievements - Unlock Achievements Error: %s", info->ResultCode);
    }
}

void OnEpicQueryPlayerAchievementsComplete(
    const os::EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo* info) {
    if (info != nullptr && info->ResultCode != EOS_EResult::EOS_Success) {
        LogEpicResult("[EOS SDK] Achievements - Query Achievements Error: %s", info->ResultCode);
    }
}

void OnEpicIngestStatComplete(const os::EOS_Stats_IngestStatCompleteCallbackInfo* info) {
    if (info != nullptr && info->ResultCode != EOS_EResult::EOS_Success) {
        LogEpicResult("Stats - Ingest Stats Error: %s", info->ResultCode);
    }
}

enum class EpicSwitchEffect {
    None,
    AuthPassword,
    AuthType,
    App,
    Environment,
    UserName,
    UserId,
    Locale,
    DevPort,
    DevCredentials
};

struct EpicSwitch {
    const char* name;
    EpicSwitchEffect effect;
};

constexpr EpicSwitch EpicSwitches[] = {
    {"-AUTH_LOGIN", EpicSwitchEffect::None},
    {"-AUTH_PASSWORD", EpicSwitchEffect::AuthPassword},
    {"-AUTH_TYPE", EpicSwitchEffect::AuthType},
    {"-epicapp", EpicSwitchEffect::App},
    {"-epicenv", EpicSwitchEffect::Environment},
    {"-EpicPortal", EpicSwitchEffect::None},
    {"-epicusername", EpicSwitchEffect::UserName},
    {"-epicuserid", EpicSwitchEffect::UserId},
    {"-epiclocale", EpicSwitchEffect::Locale},
    {"-DevPort", EpicSwitchEffect::DevPort},
    {"-DevCredentials", EpicSwitchEffect::DevCredentials},
};

} // namespace

YvEpicImpl::YvEpicImpl() : m_sdk(&os::GetStoreEosSdk()) {}

YvEpicImpl::~YvEpicImpl() {
    if (m_platform != nullptr) {
        m_sdk->Platform_Release(m_platform);
        m_platform = nullptr;
    }
    if (m_sdkInitialized) {
        m_sdk->Shutdown();
    }
    // Records whose completions the SDK dropped with the platform.
    for (ClientRecord* record : m_clientRecords) {
        record->~ClientRecord();
        Allocator::Free(record);
    }
    m_clientRecords.clear();
    m_pendingRequests.clear();
}

int32_t YvEpicImpl::NextRequestId(int32_t current) {
    const auto next = static_cast<int32_t>(static_cast<uint32_t>(current) + 1u);
    return next == -1 ? 0 : next;
}

void YvEpicImpl::OnEpicLogMessage(const os::EOS_LogMessage* message) {
    if (message == nullptr) {
        return;
    }
    IYvLog* log = GetLog();
    if (log == nullptr) {
        return;
    }
    const char* category = message->Category != nullptr ? message->Category : "";
    const char* text = message->Message != nullptr ? message->Message : "";
    switch (static_cast<int32_t>(message->Level)) {
    case 0:
        return;
    case 100:
    case 200:
        log->Log("Epic", "ERROR: %s: %s", category, text);
        return;
    case 300:
        log->Log("Epic", "WARNING: %s: %s", category, text);
        return;
    default:
        log->Log("Epic", "%s: %s", category, text);
        return;
    }
}

void YvEpicImpl::ParseCommandLine(const char* text) {
    if (text == nullptr) {
        return;
    }
    if (std::strstr(text, "-noepic") != nullptr) {
        m_enabled = false;
    }
    // Tokens are handled left to right, so a later switch wins. A token keeps its whole length.
    const std::string_view line(text);
    size_t start = 0;
    while (start < line.size()) {
        if (line[start] == ' ') {
            ++start;
            continue;
        }
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        const std::string_view token = line.substr(start, end - start);
        start = end;
        for (const EpicSwitch& entry : EpicSwitches) {
            const size_t length = std::strlen(entry.name);
            if (token.size() < length || strncasecmp(token.data(), entry.name, length) != 0) {
                continue;
            }
            const std::string_view view =
                token.size() > length + 1 ? token.substr(length + 1) : std::string_view();
            const String value(view.data(), view.size());
            switch (entry.effect) {
            case EpicSwitchEffect::None:
                break;
            case EpicSwitchEffect::AuthPassword:
                m_authPassword = value;
                break;
            case EpicSwitchEffect::AuthType:
                if (value.size() >= 12 && strncasecmp(value.c_str(), "exchangecode", 12) == 0) {
                    m_loginCredentialType = EpicLoginExchangeCode;
                }
                break;
            case EpicSwitchEffect::App:
                m_app = value;
                break;
            case EpicSwitchEffect::Environment:
                m_environment = value;
                break;
            case EpicSwitchEffect::UserName:
                m_userName = value;
                break;
            case EpicSwitchEffect::UserId:
                m_userId = value;
                break;
            case EpicSwitchEffect::Locale:
                m_locale = value;
                break;
            case EpicSwitchEffect::DevPort:
                m_devPort = value;
                m_loginCredentialType = EpicLoginDeveloper;
                break;
            case EpicSwitchEffect::DevCredentials:
                m_devCredentials = value;
                break;
            }
            break;
        }
    }
}

void YvEpicImpl::Initialize(EpicPlatformOptions options) {
    if (!m_enabled) {
        LogEpicLine("Disabling integration.");
        m_startupStatus = EpicStartupStatus::Ok;
        m_initialized = false;
        return;
    }
    m_options = std::move(options);
    m_initializeOptions = {};
    m_initializeOptions.ApiVersion = 4;
    if (m_options.UsePlatformMemoryFunctions) {
        m_initializeOptions.AllocateMemoryFunction = &Allocator::Alloc;
        m_initializeOptions.ReallocateMemoryFunction = &Allocator::Realloc;
        m_initializeOptions.ReleaseMemoryFunction = &Allocator::Free;
    }
    m_initializeOptions.ProductName = m_options.ProductName.c_str();
    m_initializeOptions.ProductVersion = m_options.ProductVersion.c_str();

    LogEpicLine("Initializing Epic SDK.");
    if (m_sdk->Initialize(&m_initializeOptions) != EOS_EResult::EOS_Success) {
        LogEpicLine("Initialization Failed!");
        m_startupStatus = EpicStartupStatus::Failed;
        return;
    }
    m_sdkInitialized = true;

    LogEpicLine("Initialized. Setting Logging Callback ...");
    if (m_sdk->Logging_SetCallback(&YvEpicImpl::OnEpicLogMessage) != EOS_EResult::EOS_Success) {
        LogEpicLine("Set Logging Callback Failed!");
    } else {
        LogEpicLine("Logging Callback Set");
        m_sdk->Logging_SetLogLevel(os::EOS_ELogCategory::EOS_LC_ALL_CATEGORIES,
                                   os::EOS_ELogLevel::EOS_LOG_Verbose);
    }

    os::EOS_Platform_Options platformOptions{};
    platformOptions.ApiVersion = 11;
    platformOptions.ProductId = m_options.ProductId.c_str();
    platformOptions.SandboxId = m_options.SandboxId.c_str();
    platformOptions.ClientCredentials.ClientId = m_options.ClientId.c_str();
    platformOptions.ClientCredentials.ClientSecret = m_options.ClientSecret.c_str();
    platformOptions.EncryptionKey = m_options.EncryptionKey.c_str();
    platformOptions.DeploymentId = m_options.DeploymentId.c_str();
    platformOptions.bIsServer = 0;
    LogEpicLine("Creating platform.");
    m_platform = m_sdk->Platform_Create(&platformOptions);
    if (m_platform == nullptr) {
        LogEpicLine("Failed to create platform!");
        m_startupStatus = EpicStartupStatus::Failed;
        return;
    }
    LogEpicLine("Platform created.");

    struct Step {
        bool obtained;
        const char* failure;
    };
    m_auth = m_sdk->Platform_GetAuthInterface(m_platform);
    m_connect = m_sdk->Platform_GetConnectInterface(m_platform);
    m_achievements = m_sdk->Platform_GetAchievementsInterface(m_platform);
    m_stats = m_sdk->Platform_GetStatsInterface(m_platform);
    m_leaderboards = m_sdk->Platform_GetLeaderboardsInterface(m_platform);
    m_friends = m_sdk->Platform_GetFriendsInterface(m_platform);
    m_userInfo = m_sdk->Platform_GetUserInfoInterface(m_platform);
    m_lobby = m_sdk->Platform_GetLobbyInterface(m_platform);
    const Step steps[] = {
        {m_auth != nullptr, "Failed to get a handle to the Auth Interface!"},
        {m_connect != nullptr, "Failed to get a handle to the Connect Interface!"},
        {m_achievements != nullptr, "Failed to get a handle to the Achievements Interface!"},
        {m_stats != nullptr, "Failed to get a handle to the Stats Interface!"},
        {m_leaderboards != nullptr, "Failed to get a handle to the Leaderboards Interface!"},
        {m_friends != nullptr, "Failed to get a handle to the Friends Interface!"},
        {m_userInfo != nullptr, "Failed to get a handle to the UserInfo Interface!"},
        {m_lobby != nullptr, "Failed to get a handle to the Lobby Interface!"},
    };
    for (const Step& step : steps) {
        if (!step.obtained) {
            LogEpicLine(step.failure);
            m_startupStatus = EpicStartupStatus::Failed;
            return;
        }
    }
    m_initialized = true;
}

bool YvEpicImpl::StartupSucceeded() {
    if (m_gameInterface != nullptr && !m_gameInterface->CheckStartupStatus(m_startupStatus)) {
        return false;
    }
    return m_startupStatus == EpicStartupStatus::Ok;
}

void YvEpicImpl::Tick() {
    if (IsAvailable() && m_platform != nullptr) {
        m_sdk->Platform_Tick(m_platform);
    }
}

void YvEpicImpl::UnlockAchievement(os::EOS_ProductUserId user, const char* achievementId) {
    if (!IsAvailable() || achievementId == nullptr) {
        return;
    }
    const char* ids[] = {achievementId};
    const os::EOS_Achievements_UnlockAchievementsOptions options = {1, user, ids, 1};
    m_sdk->Achievements_UnlockAchievements(m_achievements, &options, nullptr,
                                           &OnEpicUnlockAchievementsComplete);
}

void YvEpicImpl::QueryPlayerAchievements(os::EOS_ProductUserId user) {
    if (!IsAvailable()) {
        return;
    }
    const os::EOS_Achievements_QueryPlayerAchievementsOptions options = {2, user, user};
    m_sdk->Achievements_QueryPlayerAchievements(m_achievements, &options, nullptr,
                                                &OnEpicQueryPlayerAchievementsComplete);
}

bool YvEpicImpl::IsAchievementUnlocked(os::EOS_ProductUserId user, const char* achievementId) {
    if (!IsAvailable() || achievementId == nullptr) {
        return false;
    }
    const String id(achievementId);
    const os::EOS_Achievements_CopyPlayerAchievementByAchievementIdOptions options = {2, user, id.c_str(),
                                                                                      user};
    os::EOS_Achievements_PlayerAchievement* achievement = nullptr;
    if (m_sdk->Achievements_CopyPlayerAchievementByAchievementId(m_achievements, &options, &achievement) !=
            EOS_EResult::EOS_Success ||
        achievement == nullptr) {
        return false;
    }
    const bool unlocked = achievement->Progress == 1.0;
    m_sdk->Achievements_PlayerAchievement_Release(achievement);
    return unlocked;
}

bool YvEpicImpl::GetStat(os::EOS_ProductUserId user, const char* name, int32_t& value) {
    if (!IsAvailable() || name == nullptr) {
        return false;
    }
    const os::EOS_Stats_CopyStatByNameOptions options = {1, user, name};
    os::EOS_Stats_Stat* stat = nullptr;
    if (m_sdk->Stats_CopyStatByName(m_stats, &options, &stat) != EOS_EResult::EOS_Success ||
        stat == nullptr) {
        return false;
    }
    value = stat->Value;
    m_sdk->Stats_Stat_Release(stat);
    return true;
}

void YvEpicImpl::IngestStat(os::EOS_ProductUserId user, const char* name, int32_t amount) {
    if (!IsAvailable() || name == nullptr) {
        return;
    }
    const os::EOS_Stats_IngestData ingest = {1, name, amount};
    const os::EOS_Stats_IngestStatOptions options = {3, user, &ingest, 1, user};
    m_sdk->Stats_IngestStat(m_stats, &options, nullptr, &OnEpicIngestStatComplete);
}

template <class Info> void YvEpicImpl::CompleteRequest(const Info* info) {
    if (info == nullptr || info->ClientData == nullptr) {
        return;
    }
    auto* record = static_cast<ClientRecord*>(info->ClientData);
    YvEpicImpl& component = *record->component;
    const auto found = component.m_pendingRequests.find(record->requestId);
    if (found != component.m_pendingRequests.end()) {
        // Taken out before the call: the callback may start or cancel requests.
        AnyRequestCallback callback = std::move(found->second);
        component.m_pendingRequests.erase(found);
        if (callback) {
            Info copy = *info;
            copy.ClientData = record->userData;
            callback(record->requestId, &copy);
        }
    }
    component.m_clientRecords.erase(record);
    record->~ClientRecord();
    Allocator::Free(record);
}

template <class Handle, class Options, class Info>
int32_t YvEpicImpl::StartRequest(Handle handle,
                                 void (os::StoreEosSdk::*query)(Handle, const Options*, void*,
                                                                void (*)(const Info*)),
                                 const Options& options, void* userData, EpicRequestCallback<Info> callback) {
    if (!IsAvailable() || handle == nullptr) {
        return -1;
    }
    void* block = Allocator::Alloc(sizeof(ClientRecord), 0);
    if (block == nullptr) {
        return -1;
    }
    const int32_t id = m_nextRequestId;
    auto* record = new (block) ClientRecord{this, userData, id};
    m_clientRecords.insert(record);
    m_pendingRequests[id] = [callback = std::move(callback)](int32_t requestId, const void* info) {
        if (callback) {
            callback(requestId, static_cast<const Info*>(info));
        }
    };
    m_nextRequestId = NextRequestId(m_nextRequestId);
    (m_sdk->*query)(handle, &options, record, &YvEpicImpl::CompleteRequest<Info>);
    return id;
}

int32_t YvEpicImpl::QueryLeaderboardRanks(
    const os::EOS_Leaderboards_QueryLeaderboardRanksOptions& options, void* userData,
    EpicRequestCallback<os::EOS_Leaderboards_OnQueryLeaderboardRanksCompleteCallbackInfo> callback) {
    return StartRequest(m_leaderboards, &os::StoreEosSdk::Leaderboards_QueryLeaderboardRanks, options,
                        userData, std::move(callback));
}

int32_t YvEpicImpl::QueryStats(const os::EOS_Stats_QueryStatsOptions& options, void* userData,
                               EpicRequestCallback<os::EOS_Stats_OnQueryStatsCompleteCallbackInfo> callback) {
    return StartRequest(m_stats, &os::StoreEosSdk::Stats_QueryStats, options, userData, std::move(callback));
}

int32_t YvEpicImpl::QueryLeaderboardUserScores(
    const os::EOS_Leaderboards_QueryLeaderboardUserScoresOptions& options, void* userData,
    EpicRequestCallback<os::EOS_Leaderboards_OnQueryLeaderboardUserScoresCompleteCallbackInfo> callback) {
    return StartRequest(m_leaderboards, &os::StoreEosSdk::Leaderboards_QueryLeaderboardUserScores, options,
                        userData, std::move(callback));
}

int32_t YvEpicImpl::QueryExternalAccountMappings(
    const os::EOS_Connect_QueryExternalAccountMappingsOptions& options, void* userData,
    EpicRequestCallback<os::EOS_Connect_QueryExternalAccountMappingsCallbackInfo> callback) {
    return StartRequest(m_connect, &os::StoreEosSdk::Connect_QueryExternalAccountMappings, options, userData,
                        std::move(callback));
}

int32_t YvEpicImpl::QueryUserInfo(const os::EOS_UserInfo_QueryUserInfoOptions& options, void* userData,
                                  EpicRequestCallback<os::EOS_UserInfo_QueryUserInfoCallbackInfo> callback) {
    return StartRequest(m_userInfo, &os::StoreEosSdk::UserInfo_QueryUserInfo, options, userData,
                        std::move(callback));
}

int32_t YvEpicImpl::QueryUserInfoByExternalAccount(
    const os::EOS_UserInfo_QueryUserInfoByExternalAccountOptions& options, void* userData,
    EpicRequestCallback<os::EOS_UserInfo_QueryUserInfoByExternalAccountCallbackInfo> callback) {
    return StartRequest(m_userInfo, &os::StoreEosSdk::UserInfo_QueryUserInfoByExternalAccount, options,
                        userData, std::move(callback));
}

int32_t YvEpicImpl::QueryFriends(const os::EOS_Friends_QueryFriendsOptions& options, void* userData,
                                 EpicRequestCallback<os::EOS_Friends_QueryFriendsCallbackInfo> callback) {
    return StartRequest(m_friends, &os::StoreEosSdk::Friends_QueryFriends, options, userData,
                        std::move(callback));
}

String EpicAccountIdToString(os::EOS_EpicAccountId id) {
    os::StoreEosSdk& sdk = os::GetStoreEosSdk();
    if (!sdk.EpicAccountId_IsValid(id)) {
        return String("<invalid>");
    }
    char buffer[os::EOS_EPICACCOUNTID_MAX_LENGTH];
    int32_t length = sizeof(buffer);
    const EOS_EResult result = sdk.EpicAccountId_ToString(id, buffer, &length);
    if (result != EOS_EResult::EOS_Success) {
        if (IYvLog* log = GetLog()) {
            log->Log("Epic", "Account Id To String Error: %d(%s)", static_cast<int>(result),
                     os::EOS_EResult_ToString(result));
        }
        return String("<error>");
    }
    return String(buffer);
}

String ProductUserIdToString(os::EOS_ProductUserId id) {
    os::StoreEosSdk& sdk = os::GetStoreEosSdk();
    if (!sdk.ProductUserId_IsValid(id)) {
        return String("<invalid>");
    }
    char buffer[os::EOS_PRODUCTUSERID_MAX_LENGTH];
    int32_t length = sizeof(buffer);
    const EOS_EResult result = sdk.ProductUserId_ToString(id, buffer, &length);
    if (result != EOS_EResult::EOS_Success) {
        if (IYvLog* log = GetLog()) {
            log->Log("Epic", "Product Id To String Error: %d(%s)", static_cast<int>(result),
                     os::EOS_EResult_ToString(result));
        }
        return String("<error>");
    }
    return String(buffer);
}

os::EOS_ProductUserId ProductUserIdFromString(const char* text) {
    return os::GetStoreEosSdk().ProductUserId_FromString(text);
}

String UInt64ToString(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "%llu", static_cast<unsigned long long>(value));
    return String(text);
}

bool StringToUInt64(const char* text, uint64_t& target) {
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0') {
        return false;
    }
    target = value;
    return true;
}

} // namespace yv
