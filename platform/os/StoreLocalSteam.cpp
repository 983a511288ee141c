#include "platform/os/StoreLocalSteam.h"

#include "platform/os/Folders.h"
#include "platform/os/StoreFiles.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace yv::os {

namespace {

// Stat names are written one per line with their value: no blanks or control characters.
bool IsLocalSteamStatName(const char* name) {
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

} // namespace

StoreLocalSteam::StoreLocalSteam(std::string root) : m_root(std::move(root)) {
    if (m_root.empty()) {
        const std::string data = GetUserDataFolder();
        if (!data.empty()) {
            m_root = data + "/local-store/steam";
        }
    }
    std::fill(std::begin(m_interfaces), std::end(m_interfaces), true);
    m_personaName = GetOsUserName();
    if (m_personaName.empty()) {
        m_personaName = "Player";
    }
}

StoreLocalSteam::~StoreLocalSteam() = default;

bool StoreLocalSteam::IsSteamRunning() {
    std::lock_guard lock(m_mutex);
    return m_state != ClientState::NotRunning;
}

bool StoreLocalSteam::Init(uint32_t appId) {
    std::lock_guard lock(m_mutex);
    if (m_state != ClientState::Running) {
        return false;
    }
    m_appId = appId;
    m_initialized = true;
    LoadStats();
    return true;
}

void StoreLocalSteam::Shutdown() {
    std::lock_guard lock(m_mutex);
    m_initialized = false;
    m_queue.clear();
}

void StoreLocalSteam::RunCallbacks() {
    std::lock_guard run(m_runMutex);
    std::vector<Message> queue;
    {
        std::lock_guard lock(m_mutex);
        if (m_initialized) {
            queue.swap(m_queue);
        }
    }
    for (Message& message : queue) {
        std::vector<SteamCallbackBase*> targets;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& [callback, id] : m_callbacks) {
                if (id == message.callbackId) {
                    targets.push_back(callback);
                }
            }
        }
        for (SteamCallbackBase* target : targets) {
            bool registered;
            {
                // A callback run earlier may have unregistered this one.
                std::lock_guard lock(m_mutex);
                registered = std::any_of(m_callbacks.begin(), m_callbacks.end(),
                                         [target](const auto& entry) { return entry.first == target; });
            }
            if (registered) {
                target->Run(message.payload.data());
            }
        }
    }
    std::lock_guard lock(m_mutex);
    ++m_runCount;
    m_lastRunThread = std::this_thread::get_id();
    m_runDone.notify_all();
}

void StoreLocalSteam::RegisterCallback(SteamCallbackBase* callback, int callbackId) {
    std::lock_guard lock(m_mutex);
    callback->m_iCallback = callbackId;
    callback->m_nCallbackFlags |= 0x01; // registered
    m_callbacks.emplace_back(callback, callbackId);
}

void StoreLocalSteam::UnregisterCallback(SteamCallbackBase* callback) {
    std::lock_guard run(m_runMutex);
    std::lock_guard lock(m_mutex);
    std::erase_if(m_callbacks, [callback](const auto& entry) { return entry.first == callback; });
    callback->m_nCallbackFlags &= static_cast<uint8_t>(~0x01);
}

bool StoreLocalSteam::Available(Interface which) const {
    return m_initialized && m_interfaces[static_cast<int>(which)];
}

ISteamUser* StoreLocalSteam::SteamUser() {
    std::lock_guard lock(m_mutex);
    return Available(Interface::User) ? this : nullptr;
}

ISteamFriends* StoreLocalSteam::SteamFriends() {
    std::lock_guard lock(m_mutex);
    return Available(Interface::Friends) ? this : nullptr;
}

ISteamUtils* StoreLocalSteam::SteamUtils() {
    std::lock_guard lock(m_mutex);
    return Available(Interface::Utils) ? this : nullptr;
}

ISteamUserStats* StoreLocalSteam::SteamUserStats() {
    std::lock_guard lock(m_mutex);
    return Available(Interface::UserStats) ? this : nullptr;
}

ISteamApps* StoreLocalSteam::SteamApps() {
    std::lock_guard lock(m_mutex);
    return Available(Interface::Apps) ? this : nullptr;
}

ISteamRemoteStorage* StoreLocalSteam::SteamRemoteStorage() {
    std::lock_guard lock(m_mutex);
    return Available(Interface::RemoteStorage) ? this : nullptr;
}

ISteamScreenshots* StoreLocalSteam::SteamScreenshots() {
    std::lock_guard lock(m_mutex);
    return Available(Interface::Screenshots) ? this : nullptr;
}

void StoreLocalSteam::SetClientState(ClientState state) {
    std::lock_guard lock(m_mutex);
    m_state = state;
}

void StoreLocalSteam::SetInterfaceAvailable(Interface which, bool available) {
    std::lock_guard lock(m_mutex);
    m_interfaces[static_cast<int>(which)] = available;
}

void StoreLocalSteam::SetUser(SteamId id, const std::string& personaName) {
    std::lock_guard lock(m_mutex);
    m_steamId = id;
    m_personaName = personaName;
}

void StoreLocalSteam::AddFriend(SteamId id, const std::string& personaName) {
    std::lock_guard lock(m_mutex);
    m_users[id] = {personaName, true};
}

void StoreLocalSteam::AddKnownUser(SteamId id, const std::string& personaName) {
    std::lock_guard lock(m_mutex);
    m_users[id] = {personaName, false};
}

void StoreLocalSteam::SetOverlayEnabled(bool enabled) {
    std::lock_guard lock(m_mutex);
    m_overlayEnabled = enabled;
}

void StoreLocalSteam::SetLanguage(const std::string& language) {
    std::lock_guard lock(m_mutex);
    m_language = language;
}

void StoreLocalSteam::SetUILanguage(const std::string& language) {
    std::lock_guard lock(m_mutex);
    m_uiLanguage = language;
}

void StoreLocalSteam::ShowOverlay(bool active) {
    const GameOverlayActivated_t message = {static_cast<uint8_t>(active ? 1 : 0)};
    PostCallback(GameOverlayActivated_t::k_iCallback, &message, sizeof(message));
}

void StoreLocalSteam::PostCallback(int callbackId, const void* payload, size_t size) {
    std::lock_guard lock(m_mutex);
    PostLocked(callbackId, payload, size);
}

void StoreLocalSteam::PostLocked(int callbackId, const void* payload, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    m_queue.push_back({callbackId, std::vector<uint8_t>(bytes, bytes + size)});
}

std::string StoreLocalSteam::GetAppFolder() const {
    std::lock_guard lock(m_mutex);
    if (!m_initialized || m_root.empty()) {
        return std::string();
    }
    return m_root + "/" + std::to_string(m_appId);
}

std::string StoreLocalSteam::GetLastOverlayRequest() const {
    std::lock_guard lock(m_mutex);
    return m_lastOverlayRequest;
}

int StoreLocalSteam::GetScreenshotCount() const {
    std::lock_guard lock(m_mutex);
    return m_screenshots;
}

int StoreLocalSteam::GetRunCallbacksCount() const {
    std::lock_guard lock(m_mutex);
    return m_runCount;
}

bool StoreLocalSteam::WaitForRunCallbacks(int count, int timeoutMs) {
    std::unique_lock lock(m_mutex);
    return m_runDone.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_runCount >= count; });
}

std::thread::id StoreLocalSteam::GetLastRunCallbacksThread() const {
    std::lock_guard lock(m_mutex);
    return m_lastRunThread;
}

SteamId StoreLocalSteam::GetSteamID() {
    std::lock_guard lock(m_mutex);
    return m_steamId;
}

const char* StoreLocalSteam::GetPersonaName() {
    std::lock_guard lock(m_mutex);
    m_nameResult = m_personaName;
    return m_nameResult.c_str();
}

int StoreLocalSteam::GetFriendCount(int) {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_users.begin(), m_users.end(),
                                          [](const auto& entry) { return entry.second.isFriend; }));
}

SteamId StoreLocalSteam::GetFriendByIndex(int index, int) {
    std::lock_guard lock(m_mutex);
    for (const auto& [id, user] : m_users) {
        if (user.isFriend && index-- == 0) {
            return id;
        }
    }
    return 0;
}

bool StoreLocalSteam::HasFriend(SteamId id, int) {
    std::lock_guard lock(m_mutex);
    const auto found = m_users.find(id);
    return found != m_users.end() && found->second.isFriend;
}

bool StoreLocalSteam::RequestUserInformation(SteamId id, bool) {
    std::lock_guard lock(m_mutex);
    const auto found = m_users.find(id);
    if (found == m_users.end() || found->second.isFriend) {
        return false; // nothing to fetch: friends are known, strangers stay unknown
    }
    const PersonaStateChange_t message = {id, PersonaStateChange_t::k_EPersonaChangeName};
    PostLocked(PersonaStateChange_t::k_iCallback, &message, sizeof(message));
    return true;
}

const char* StoreLocalSteam::GetFriendPersonaName(SteamId id) {
    std::lock_guard lock(m_mutex);
    const auto found = m_users.find(id);
    if (id == m_steamId) {
        m_nameResult = m_personaName;
    } else {
        m_nameResult = found != m_users.end() ? found->second.name : "[unknown]";
    }
    return m_nameResult.c_str();
}

void StoreLocalSteam::ActivateGameOverlayToUser(const char* dialog, SteamId id) {
    std::lock_guard lock(m_mutex);
    m_lastOverlayRequest =
        std::string("user ") + (dialog != nullptr ? dialog : "") + " " + std::to_string(id);
}

void StoreLocalSteam::ActivateGameOverlayInviteDialog(SteamId lobbyId) {
    std::lock_guard lock(m_mutex);
    m_lastOverlayRequest = "invite " + std::to_string(lobbyId);
}

void StoreLocalSteam::ActivateGameOverlayToWebPage(const char* url) {
    std::lock_guard lock(m_mutex);
    m_lastOverlayRequest = std::string("web ") + (url != nullptr ? url : "");
}

void StoreLocalSteam::ActivateGameOverlayToStore(uint32_t appId, int storeFlag) {
    std::lock_guard lock(m_mutex);
    m_lastOverlayRequest = "store " + std::to_string(appId) + " " + std::to_string(storeFlag);
}

bool StoreLocalSteam::IsOverlayEnabled() {
    std::lock_guard lock(m_mutex);
    return m_overlayEnabled;
}

uint32_t StoreLocalSteam::GetAppID() {
    std::lock_guard lock(m_mutex);
    return m_appId;
}

const char* StoreLocalSteam::GetSteamUILanguage() {
    std::lock_guard lock(m_mutex);
    m_nameResult = m_uiLanguage;
    return m_nameResult.c_str();
}

bool StoreLocalSteam::GetStat(const char* name, int32_t* value) {
    std::lock_guard lock(m_mutex);
    if (!IsLocalSteamStatName(name) || value == nullptr) {
        return false;
    }
    const auto found = m_stats.find(name);
    if (found == m_stats.end()) {
        *value = 0;
        return true;
    }
    if (found->second.isFloat) {
        return false;
    }
    *value = found->second.intValue;
    return true;
}

bool StoreLocalSteam::GetStat(const char* name, float* value) {
    std::lock_guard lock(m_mutex);
    if (!IsLocalSteamStatName(name) || value == nullptr) {
        return false;
    }
    const auto found = m_stats.find(name);
    if (found == m_stats.end()) {
        *value = 0.0f;
        return true;
    }
    if (!found->second.isFloat) {
        return false;
    }
    *value = found->second.floatValue;
    return true;
}

bool StoreLocalSteam::SetStat(const char* name, int32_t value) {
    std::lock_guard lock(m_mutex);
    if (!IsLocalSteamStatName(name)) {
        return false;
    }
    const auto found = m_stats.find(name);
    if (found != m_stats.end() && found->second.isFloat) {
        return false;
    }
    m_stats[name] = {false, value, 0.0f};
    return true;
}

bool StoreLocalSteam::SetStat(const char* name, float value) {
    std::lock_guard lock(m_mutex);
    if (!IsLocalSteamStatName(name)) {
        return false;
    }
    const auto found = m_stats.find(name);
    if (found != m_stats.end() && !found->second.isFloat) {
        return false;
    }
    m_stats[name] = {true, 0, value};
    return true;
}

bool StoreLocalSteam::StoreStats() {
    std::lock_guard lock(m_mutex);
    if (!m_initialized || m_root.empty()) {
        return false;
    }
    const std::string folder = m_root + "/" + std::to_string(m_appId);
    if (!CreateDirectories(folder)) {
        return false;
    }
    std::string text;
    char line[256];
    for (const auto& [name, stat] : m_stats) {
        if (stat.isFloat) {
            std::snprintf(line, sizeof(line), "f %s %.9g\n", name.c_str(),
                          static_cast<double>(stat.floatValue));
        } else {
            std::snprintf(line, sizeof(line), "i %s %d\n", name.c_str(), stat.intValue);
        }
        text += line;
    }
    return WriteFileAtomically(folder + "/stats.txt", text.data(), text.size());
}

void StoreLocalSteam::LoadStats() {
    m_stats.clear();
    if (m_root.empty()) {
        return;
    }
    const std::optional<std::string> text =
        ReadWholeFile(m_root + "/" + std::to_string(m_appId) + "/stats.txt");
    if (!text) {
        return;
    }
    // Lines that do not parse are skipped: a damaged file loses those stats, never the others.
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string type, name, value;
        if (!(fields >> type >> name >> value) || !IsLocalSteamStatName(name.c_str())) {
            continue;
        }
        char* end = nullptr;
        errno = 0;
        if (type == "i") {
            const long parsed = std::strtol(value.c_str(), &end, 10);
            if (errno == 0 && *end == '\0' && parsed >= INT32_MIN && parsed <= INT32_MAX) {
                m_stats[name] = {false, static_cast<int32_t>(parsed), 0.0f};
            }
        } else if (type == "f") {
            const float parsed = std::strtof(value.c_str(), &end);
            if (errno == 0 && *end == '\0') {
                m_stats[name] = {true, 0, parsed};
            }
        }
    }
}

const char* StoreLocalSteam::GetCurrentGameLanguage() {
    std::lock_guard lock(m_mutex);
    m_nameResult = m_language;
    return m_nameResult.c_str();
}

bool StoreLocalSteam::FileWrite(const char* name, const void* data, int32_t size) {
    if (name == nullptr || size < 0 || (data == nullptr && size > 0) || !IsPlainFileName(name)) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (!m_initialized || m_root.empty()) {
        return false;
    }
    const std::string folder = m_root + "/" + std::to_string(m_appId) + "/remote";
    if (!CreateDirectories(folder)) {
        return false;
    }
    return WriteFileAtomically(folder + "/" + name, data, static_cast<size_t>(size));
}

void StoreLocalSteam::TriggerScreenshot() {
    std::lock_guard lock(m_mutex);
    ++m_screenshots;
}

} // namespace yv::os
