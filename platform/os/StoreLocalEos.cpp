#include "platform/os/StoreLocalEos.h"

#include "platform/os/Folders.h"
#include "platform/os/StoreFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <sstream>

namespace yv::os {

// The handles the local SDK hands out: every interface handle leads back to its platform.
struct EOS_AuthHandle {
    EOS_PlatformHandle* platform;
};
struct EOS_ConnectHandle {
    EOS_PlatformHandle* platform;
};
struct EOS_AchievementsHandle {
    EOS_PlatformHandle* platform;
};
struct EOS_StatsHandle {
    EOS_PlatformHandle* platform;
};
struct EOS_LeaderboardsHandle {
    EOS_PlatformHandle* platform;
};
struct EOS_FriendsHandle {
    EOS_PlatformHandle* platform;
};
struct EOS_UserInfoHandle {
    EOS_PlatformHandle* platform;
};
struct EOS_LobbyHandle {
    EOS_PlatformHandle* platform;
};

struct EOS_PlatformHandle {
    EOS_AuthHandle auth{this};
    EOS_ConnectHandle connect{this};
    EOS_AchievementsHandle achievements{this};
    EOS_StatsHandle stats{this};
    EOS_LeaderboardsHandle leaderboards{this};
    EOS_FriendsHandle friends{this};
    EOS_UserInfoHandle userInfo{this};
    EOS_LobbyHandle lobby{this};
    int missingInterface = -1;
    std::string folder; // "<root>/<product id>", empty when data cannot be kept
    std::vector<std::function<void()>> completions;
};

struct EOS_ProductUserIdDetails {
    std::string text;
};
struct EOS_EpicAccountIdDetails {
    std::string text;
};

namespace {

constexpr const char* LocalEosProductUserId = "0002a0c5e1d34f6b8a7e9c2d4b6f8a10";
constexpr const char* LocalEosEpicAccountId = "e1a2b3c4d5e6f708192a3b4c5d6e7f80";

// 32 hexadecimal digits, in lower case.
bool NormalizeLocalEosId(const char* text, std::string& out) {
    if (text == nullptr || std::strlen(text) != 32) {
        return false;
    }
    out.clear();
    for (const char* c = text; *c != '\0'; ++c) {
        if (!std::isxdigit(static_cast<unsigned char>(*c))) {
            return false;
        }
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    }
    return true;
}

bool IsLocalEosName(const char* name) {
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > 128) {
        return false;
    }
    for (const char* c = name; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) <= 0x20 || *c == 0x7F) {
            return false;
        }
    }
    return true;
}

bool IsPresent(const char* text) {
    return text != nullptr && text[0] != '\0';
}

std::string LocalEosProductFolderName(const char* productId) {
    const std::string id(productId);
    const bool plain = std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
    return plain && id.size() <= 64 ? id : "default";
}

template <class Details> EOS_EResult LocalEosIdToString(const Details* id, char* out, int32_t* inOutLength) {
    if (id == nullptr || out == nullptr || inOutLength == nullptr) {
        return EOS_EResult::EOS_InvalidParameters;
    }
    const int32_t needed = static_cast<int32_t>(id->text.size()) + 1;
    if (*inOutLength < needed) {
        *inOutLength = needed;
        return EOS_EResult::EOS_LimitExceeded;
    }
    std::memcpy(out, id->text.c_str(), static_cast<size_t>(needed));
    *inOutLength = needed;
    return EOS_EResult::EOS_Success;
}

} // namespace

StoreLocalEos::StoreLocalEos(std::string root) : m_root(std::move(root)) {
    if (m_root.empty()) {
        const std::string data = GetUserDataFolder();
        if (!data.empty()) {
            m_root = data + "/local-store/epic";
        }
    }
}

StoreLocalEos::~StoreLocalEos() = default;

EOS_EResult StoreLocalEos::Initialize(const EOS_InitializeOptions* options) {
    if (options == nullptr || !IsPresent(options->ProductName) || !IsPresent(options->ProductVersion)) {
        return EOS_EResult::EOS_InvalidParameters;
    }
    if (m_initialized) {
        return EOS_EResult::EOS_AlreadyConfigured;
    }
    // Memory functions come as a set or not at all.
    const bool some = options->AllocateMemoryFunction != nullptr ||
                      options->ReallocateMemoryFunction != nullptr ||
                      options->ReleaseMemoryFunction != nullptr;
    const bool all = options->AllocateMemoryFunction != nullptr &&
                     options->ReallocateMemoryFunction != nullptr &&
                     options->ReleaseMemoryFunction != nullptr;
    if (some && !all) {
        return EOS_EResult::EOS_InvalidParameters;
    }
    m_allocate = options->AllocateMemoryFunction;
    m_release = options->ReleaseMemoryFunction;
    m_initialized = true;
    return EOS_EResult::EOS_Success;
}

EOS_EResult StoreLocalEos::Shutdown() {
    if (!m_initialized) {
        return EOS_EResult::EOS_NotConfigured;
    }
    m_initialized = false;
    m_logCallback = nullptr;
    m_logLevel = EOS_ELogLevel::EOS_LOG_Off;
    return EOS_EResult::EOS_Success;
}

EOS_EResult StoreLocalEos::Logging_SetCallback(EOS_LogMessageFunc callback) {
    if (!m_initialized) {
        return EOS_EResult::EOS_NotConfigured;
    }
    m_logCallback = callback;
    return EOS_EResult::EOS_Success;
}

EOS_EResult StoreLocalEos::Logging_SetLogLevel(EOS_ELogCategory, EOS_ELogLevel level) {
    if (!m_initialized) {
        return EOS_EResult::EOS_NotConfigured;
    }
    m_logLevel = level;
    return EOS_EResult::EOS_Success;
}

void StoreLocalEos::EmitLog(const char* category, const char* message, EOS_ELogLevel level) {
    if (m_logCallback == nullptr || static_cast<int32_t>(level) > static_cast<int32_t>(m_logLevel)) {
        return;
    }
    const EOS_LogMessage record = {category, message, level};
    m_logCallback(&record);
}

EOS_HPlatform StoreLocalEos::Platform_Create(const EOS_Platform_Options* options) {
    if (!m_initialized || options == nullptr || m_failPlatformCreate || !IsPresent(options->ProductId) ||
        !IsPresent(options->SandboxId) || !IsPresent(options->DeploymentId)) {
        EmitLog("LogEOS", "Platform creation failed.", EOS_ELogLevel::EOS_LOG_Error);
        return nullptr;
    }
    auto platform = std::make_unique<EOS_PlatformHandle>();
    platform->missingInterface = m_missingInterface;
    if (!m_root.empty()) {
        platform->folder = m_root + "/" + LocalEosProductFolderName(options->ProductId);
    }
    m_platforms.push_back(std::move(platform));
    EmitLog("LogEOS", "Local platform created.", EOS_ELogLevel::EOS_LOG_Info);
    return m_platforms.back().get();
}

void StoreLocalEos::Platform_Release(EOS_HPlatform platform) {
    std::erase_if(m_platforms, [platform](const auto& owned) { return owned.get() == platform; });
}

void StoreLocalEos::Platform_Tick(EOS_HPlatform platform) {
    if (platform == nullptr) {
        return;
    }
    // Completions queued while these run wait for the next tick.
    std::vector<std::function<void()>> completions;
    completions.swap(platform->completions);
    for (const std::function<void()>& completion : completions) {
        completion();
    }
}

#define YV_LOCAL_EOS_INTERFACE(Type, Getter, member, index)                                                  \
    Type StoreLocalEos::Getter(EOS_HPlatform platform) {                                                     \
        if (platform == nullptr || platform->missingInterface == (index)) {                                  \
            return nullptr;                                                                                  \
        }                                                                                                    \
        return &platform->member;                                                                            \
    }
YV_LOCAL_EOS_INTERFACE(EOS_HAuth, Platform_GetAuthInterface, auth, 0)
YV_LOCAL_EOS_INTERFACE(EOS_HConnect, Platform_GetConnectInterface, connect, 1)
YV_LOCAL_EOS_INTERFACE(EOS_HAchievements, Platform_GetAchievementsInterface, achievements, 2)
YV_LOCAL_EOS_INTERFACE(EOS_HStats, Platform_GetStatsInterface, stats, 3)
YV_LOCAL_EOS_INTERFACE(EOS_HLeaderboards, Platform_GetLeaderboardsInterface, leaderboards, 4)
YV_LOCAL_EOS_INTERFACE(EOS_HFriends, Platform_GetFriendsInterface, friends, 5)
YV_LOCAL_EOS_INTERFACE(EOS_HUserInfo, Platform_GetUserInfoInterface, userInfo, 6)
YV_LOCAL_EOS_INTERFACE(EOS_HLobby, Platform_GetLobbyInterface, lobby, 7)
#undef YV_LOCAL_EOS_INTERFACE

template <class Info>
void StoreLocalEos::Complete(EOS_HPlatform platform, void (*done)(const Info*), Info info) {
    if (platform == nullptr || done == nullptr) {
        return;
    }
    platform->completions.push_back([done, info] { done(&info); });
}

std::string StoreLocalEos::GetUserFolder(EOS_HPlatform platform, EOS_ProductUserId user) const {
    if (platform == nullptr || user == nullptr || platform->folder.empty()) {
        return std::string();
    }
    return platform->folder + "/" + user->text;
}

StoreLocalEos::UserData& StoreLocalEos::DataOf(EOS_HPlatform platform, EOS_ProductUserId user) {
    const std::string folder = GetUserFolder(platform, user);
    UserData& data = m_userData[folder + "|" + user->text];
    if (data.loaded || folder.empty()) {
        data.loaded = true;
        return data;
    }
    data.loaded = true;
    // Lines that do not parse are skipped: a damaged file loses those entries, never the others.
    if (const std::optional<std::string> text = ReadWholeFile(folder + "/achievements.txt")) {
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string id;
            double progress = 0.0;
            long long unlockTime = 0;
            if (fields >> id >> progress >> unlockTime && IsLocalEosName(id.c_str()) && progress >= 0.0 &&
                progress <= 1.0) {
                data.achievements[id] = {progress, unlockTime};
            }
        }
    }
    if (const std::optional<std::string> text = ReadWholeFile(folder + "/stats.txt")) {
        std::istringstream lines(*text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string name;
            long long value = 0;
            if (fields >> name >> value && IsLocalEosName(name.c_str()) && value >= INT32_MIN &&
                value <= INT32_MAX) {
                data.stats[name] = static_cast<int32_t>(value);
            }
        }
    }
    return data;
}

bool StoreLocalEos::SaveAchievements(EOS_HPlatform platform, EOS_ProductUserId user) {
    const std::string folder = GetUserFolder(platform, user);
    if (folder.empty() || !CreateDirectories(folder)) {
        return false;
    }
    std::string text;
    char line[256];
    for (const auto& [id, entry] : DataOf(platform, user).achievements) {
        std::snprintf(line, sizeof(line), "%s %.17g %lld\n", id.c_str(), entry.first,
                      static_cast<long long>(entry.second));
        text += line;
    }
    return WriteFileAtomically(folder + "/achievements.txt", text.data(), text.size());
}

bool StoreLocalEos::SaveStats(EOS_HPlatform platform, EOS_ProductUserId user) {
    const std::string folder = GetUserFolder(platform, user);
    if (folder.empty() || !CreateDirectories(folder)) {
        return false;
    }
    std::string text;
    char line[256];
    for (const auto& [name, value] : DataOf(platform, user).stats) {
        std::snprintf(line, sizeof(line), "%s %d\n", name.c_str(), value);
        text += line;
    }
    return WriteFileAtomically(folder + "/stats.txt", text.data(), text.size());
}

void* StoreLocalEos::AllocateRecord(size_t size, size_t alignment) {
    if (m_allocate != nullptr) {
        ++m_callerAllocations;
        return m_allocate(size, alignment);
    }
    return ::operator new(size, std::nothrow);
}

void StoreLocalEos::ReleaseRecord(void* block) {
    if (block == nullptr) {
        return;
    }
    if (m_release != nullptr) {
        m_release(block);
    } else {
        ::operator delete(block);
    }
}

void StoreLocalEos::Achievements_UnlockAchievements(
    EOS_HAchievements handle, const EOS_Achievements_UnlockAchievementsOptions* options, void* clientData,
    EOS_Achievements_OnUnlockAchievementsCompleteCallback done) {
    if (handle == nullptr || options == nullptr) {
        return;
    }
    EOS_HPlatform platform = handle->platform;
    EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo info = {
        EOS_EResult::EOS_Success, clientData, options->UserId, options->AchievementsCount};
    std::vector<std::string> ids;
    for (uint32_t i = 0; options->AchievementIds != nullptr && i < options->AchievementsCount; ++i) {
        if (!IsLocalEosName(options->AchievementIds[i])) {
            info.ResultCode = EOS_EResult::EOS_InvalidParameters;
            break;
        }
        ids.emplace_back(options->AchievementIds[i]);
    }
    if (ids.empty()) {
        info.ResultCode = EOS_EResult::EOS_InvalidParameters;
    }
    if (!ProductUserId_IsValid(options->UserId)) {
        info.ResultCode = EOS_EResult::EOS_InvalidUser;
    }
    if (info.ResultCode != EOS_EResult::EOS_Success) {
        Complete(platform, done, info);
        return;
    }
    EOS_ProductUserId user = options->UserId;
    platform->completions.push_back([this, platform, user, ids, done, info]() mutable {
        UserData& data = DataOf(platform, user);
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        for (const std::string& id : ids) {
            auto& entry = data.achievements[id];
            if (entry.first < 1.0) {
                entry = {1.0, now};
            }
        }
        if (!SaveAchievements(platform, user)) {
            info.ResultCode = EOS_EResult::EOS_UnexpectedError;
        }
        if (done != nullptr) {
            done(&info);
        }
    });
}

void StoreLocalEos::Achievements_QueryPlayerAchievements(
    EOS_HAchievements handle, const EOS_Achievements_QueryPlayerAchievementsOptions* options,
    void* clientData, EOS_Achievements_OnQueryPlayerAchievementsCompleteCallback done) {
    if (handle == nullptr || options == nullptr) {
        return;
    }
    const bool valid =
        ProductUserId_IsValid(options->TargetUserId) && ProductUserId_IsValid(options->LocalUserId);
    if (valid) {
        DataOf(handle->platform, options->TargetUserId);
    }
    Complete(handle->platform, done,
             EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo{
                 valid ? EOS_EResult::EOS_Success : EOS_EResult::EOS_InvalidUser, clientData,
                 options->TargetUserId, options->LocalUserId});
}

EOS_EResult StoreLocalEos::Achievements_CopyPlayerAchievementByAchievementId(
    EOS_HAchievements handle, const EOS_Achievements_CopyPlayerAchievementByAchievementIdOptions* options,
    EOS_Achievements_PlayerAchievement** out) {
    if (handle == nullptr || options == nullptr || out == nullptr ||
        !IsLocalEosName(options->AchievementId)) {
        return EOS_EResult::EOS_InvalidParameters;
    }
    *out = nullptr;
    if (!ProductUserId_IsValid(options->TargetUserId)) {
        return EOS_EResult::EOS_InvalidUser;
    }
    const UserData& data = DataOf(handle->platform, options->TargetUserId);
    const auto found = data.achievements.find(options->AchievementId);
    if (found == data.achievements.end()) {
        return EOS_EResult::EOS_NotFound;
    }
    // One block: the record, then its id text.
    const size_t length = found->first.size() + 1;
    void* block = AllocateRecord(sizeof(EOS_Achievements_PlayerAchievement) + length,
                                 alignof(EOS_Achievements_PlayerAchievement));
    if (block == nullptr) {
        return EOS_EResult::EOS_UnexpectedError;
    }
    char* text = static_cast<char*>(block) + sizeof(EOS_Achievements_PlayerAchievement);
    std::memcpy(text, found->first.c_str(), length);
    *out = new (block) EOS_Achievements_PlayerAchievement{2, text, found->second.first, found->second.second};
    return EOS_EResult::EOS_Success;
}

void StoreLocalEos::Achievements_PlayerAchievement_Release(EOS_Achievements_PlayerAchievement* achievement) {
    ReleaseRecord(achievement);
}

void StoreLocalEos::Stats_IngestStat(EOS_HStats handle, const EOS_Stats_IngestStatOptions* options,
                                     void* clientData, EOS_Stats_OnIngestStatCompleteCallback done) {
    if (handle == nullptr || options == nullptr) {
        return;
    }
    EOS_HPlatform platform = handle->platform;
    EOS_Stats_IngestStatCompleteCallbackInfo info = {EOS_EResult::EOS_Success, clientData,
                                                     options->LocalUserId, options->TargetUserId};
    std::vector<std::pair<std::string, int32_t>> ingests;
    for (uint32_t i = 0; options->Stats != nullptr && i < options->StatsCount; ++i) {
        if (!IsLocalEosName(options->Stats[i].StatName)) {
            info.ResultCode = EOS_EResult::EOS_InvalidParameters;
            break;
        }
        ingests.emplace_back(options->Stats[i].StatName, options->Stats[i].IngestAmount);
    }
    if (ingests.empty()) {
        info.ResultCode = EOS_EResult::EOS_InvalidParameters;
    }
    if (!ProductUserId_IsValid(options->LocalUserId) || !ProductUserId_IsValid(options->TargetUserId)) {
        info.ResultCode = EOS_EResult::EOS_InvalidUser;
    }
    if (info.ResultCode != EOS_EResult::EOS_Success) {
        Complete(platform, done, info);
        return;
    }
    EOS_ProductUserId user = options->TargetUserId;
    platform->completions.push_back([this, platform, user, ingests, done, info]() mutable {
        UserData& data = DataOf(platform, user);
        for (const auto& [name, amount] : ingests) {
            const int64_t sum = static_cast<int64_t>(data.stats[name]) + amount;
            data.stats[name] = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        }
        if (!SaveStats(platform, user)) {
            info.ResultCode = EOS_EResult::EOS_UnexpectedError;
        }
        if (done != nullptr) {
            done(&info);
        }
    });
}

void StoreLocalEos::Stats_QueryStats(EOS_HStats handle, const EOS_Stats_QueryStatsOptions* options,
                                     void* clientData, EOS_Stats_OnQueryStatsCompleteCallback done) {
    if (handle == nullptr || options == nullptr) {
        return;
    }
    const bool valid =
        ProductUserId_IsValid(options->LocalUserId) && ProductUserId_IsValid(options->TargetUserId);
    Complete(handle->platform, done,
             EOS_Stats_OnQueryStatsCompleteCallbackInfo{
                 valid ? EOS_EResult::EOS_Success : EOS_EResult::EOS_InvalidUser, clientData,
                 options->LocalUserId, options->TargetUserId});
}

EOS_EResult StoreLocalEos::Stats_CopyStatByName(EOS_HStats handle,
                                                const EOS_Stats_CopyStatByNameOptions* options,
                                                EOS_Stats_Stat** out) {
    if (handle == nullptr || options == nullptr || out == nullptr || !IsLocalEosName(options->Name)) {
        return EOS_EResult::EOS_InvalidParameters;
    }
    *out = nullptr;
    if (!ProductUserId_IsValid(options->TargetUserId)) {
        return EOS_EResult::EOS_InvalidUser;
    }
    const UserData& data = DataOf(handle->platform, options->TargetUserId);
    const auto found = data.stats.find(options->Name);
    if (found == data.stats.end()) {
        return EOS_EResult::EOS_NotFound;
    }
    const size_t length = found->first.size() + 1;
    void* block = AllocateRecord(sizeof(EOS_Stats_Stat) + length, alignof(EOS_Stats_Stat));
    if (block == nullptr) {
        return EOS_EResult::EOS_UnexpectedError;
    }
    char* text = static_cast<char*>(block) + sizeof(EOS_Stats_Stat);
    std::memcpy(text, found->first.c_str(), length);
    *out = new (block) EOS_Stats_Stat{1, text, -1, -1, found->second};
    return EOS_EResult::EOS_Success;
}

void StoreLocalEos::Stats_Stat_Release(EOS_Stats_Stat* stat) {
    ReleaseRecord(stat);
}

void StoreLocalEos::Leaderboards_QueryLeaderboardRanks(
    EOS_HLeaderboards handle, const EOS_Leaderboards_QueryLeaderboardRanksOptions* options, void* clientData,
    EOS_Leaderboards_OnQueryLeaderboardRanksCompleteCallback done) {
    if (handle == nullptr || options == nullptr) {
        return;
    }
    // No leaderboard has entries here: a named one answers with success and nothing in it.
    Complete(handle->platform, done,
             EOS_Leaderboards_OnQueryLeaderboardRanksCompleteCallbackInfo{
                 IsLocalEosName(options->LeaderboardId) ? EOS_EResult::EOS_Success
                                                        : EOS_EResult::EOS_InvalidParameters,
                 clientData, nullptr});
}

void StoreLocalEos::Leaderboards_QueryLeaderboardUserScores(
    EOS_HLeaderboards handle, const EOS_Leaderboards_QueryLeaderboardUserScoresOptions* options,
    void* clientData, EOS_Leaderboards_OnQueryLeaderboardUserScoresCompleteCallback done) {
    if (handle == nullptr || options == nullptr) {
        return;
    }
    const bool valid = options->UserIds != nullptr && options->UserIdsCount > 0;
    Complete(handle->platform, done,
             EOS_Leaderboards_OnQueryLeaderboardUserScoresCompleteCallbackInfo{
                 valid ? EOS_EResult::EOS_Success : EOS_EResult::EOS_InvalidParameters, clientData});
}

void StoreLocalEos::Connect_QueryExternalAccountMappings(
    EOS_HConnect handle, const EOS_Connect_QueryExternalAccountMappingsOptions* options, void* clientData,
    EOS_Connect_OnQueryExternalAccountMappingsCallback done) {
    if (handle == nullptr || options == nullptr) {
        return;
    }
    Complete(handle->platform, done,
             EOS_Connect_QueryExternalAccountMappingsCallbackInfo{ProductUserId_IsValid(options->LocalUserId)
                                                                      ? EOS_EResult::EOS_Success
                                                                      : EOS_EResult::EOS_InvalidUser,
                                                                  clientData, options->LocalUserId});
}

void StoreLocalEos::UserInfo_QueryUserInfo(EOS_HUserInfo handle,
                                           const EOS_UserInfo_QueryUserInfoOptions* options, void* clientData,
                                           EOS_UserInfo_OnQueryUserInfoCallback done) {
    if (handle == nullptr || options == nullptr) {
        return;
    }
    const bool valid =
        EpicAccountId_IsValid(options->LocalUserId) && EpicAccountId_IsValid(options->TargetUserId);
    Complete(handle->platform, done,
             EOS_UserInfo_QueryUserInfoCallbackInfo{valid ? EOS_EResult::EOS_Success
                                                          : EOS_EResult::EOS_InvalidUser,
                                                    clientData, options->LocalUserId, options->TargetUserId});
}

void StoreLocalEos::UserInfo_QueryUserInfoByExternalAccount(
    EOS_HUserInfo handle, const EOS_UserInfo_QueryUserInfoByExternalAccountOptions* options, void* clientData,
    EOS_UserInfo_OnQueryUserInfoByExternalAccountCallback done) {
    if (handle == nullptr || options == nullptr) {
        return;
    }
    // No external accounts are linked here.
    Complete(handle->platform, done,
             EOS_UserInfo_QueryUserInfoByExternalAccountCallbackInfo{EOS_EResult::EOS_NotFound, clientData,
                                                                     options->LocalUserId, nullptr,
                                                                     options->AccountType, nullptr});
}

void StoreLocalEos::Friends_QueryFriends(EOS_HFriends handle, const EOS_Friends_QueryFriendsOptions* options,
                                         void* clientData, EOS_Friends_OnQueryFriendsCallback done) {
    if (handle == nullptr || options == nullptr) {
        return;
    }
    Complete(handle->platform, done,
             EOS_Friends_QueryFriendsCallbackInfo{EpicAccountId_IsValid(options->LocalUserId)
                                                      ? EOS_EResult::EOS_Success
                                                      : EOS_EResult::EOS_InvalidUser,
                                                  clientData, options->LocalUserId});
}

EOS_Bool StoreLocalEos::EpicAccountId_IsValid(EOS_EpicAccountId id) {
    return id != nullptr && std::any_of(m_epicAccountIds.begin(), m_epicAccountIds.end(),
                                        [id](const auto& entry) { return entry.second.get() == id; });
}

EOS_EResult StoreLocalEos::EpicAccountId_ToString(EOS_EpicAccountId id, char* out, int32_t* inOutLength) {
    return EpicAccountId_IsValid(id) ? LocalEosIdToString(id, out, inOutLength)
                                     : EOS_EResult::EOS_InvalidParameters;
}

EOS_EpicAccountId StoreLocalEos::EpicAccountId_FromString(const char* text) {
    std::string normalized;
    if (!NormalizeLocalEosId(text, normalized)) {
        return nullptr;
    }
    auto& slot = m_epicAccountIds[normalized];
    if (slot == nullptr) {
        slot = std::make_unique<EOS_EpicAccountIdDetails>(EOS_EpicAccountIdDetails{normalized});
    }
    return slot.get();
}

EOS_Bool StoreLocalEos::ProductUserId_IsValid(EOS_ProductUserId id) {
    return id != nullptr && std::any_of(m_productUserIds.begin(), m_productUserIds.end(),
                                        [id](const auto& entry) { return entry.second.get() == id; });
}

EOS_EResult StoreLocalEos::ProductUserId_ToString(EOS_ProductUserId id, char* out, int32_t* inOutLength) {
    return ProductUserId_IsValid(id) ? LocalEosIdToString(id, out, inOutLength)
                                     : EOS_EResult::EOS_InvalidParameters;
}

EOS_ProductUserId StoreLocalEos::ProductUserId_FromString(const char* text) {
    std::string normalized;
    if (!NormalizeLocalEosId(text, normalized)) {
        return nullptr;
    }
    auto& slot = m_productUserIds[normalized];
    if (slot == nullptr) {
        slot = std::make_unique<EOS_ProductUserIdDetails>(EOS_ProductUserIdDetails{normalized});
    }
    return slot.get();
}

EOS_ProductUserId StoreLocalEos::GetLocalProductUserId() {
    return ProductUserId_FromString(LocalEosProductUserId);
}

EOS_EpicAccountId StoreLocalEos::GetLocalEpicAccountId() {
    return EpicAccountId_FromString(LocalEosEpicAccountId);
}

} // namespace yv::os
