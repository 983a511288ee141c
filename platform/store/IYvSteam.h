// The Steam store service: start-up and shutdown, the user's Steam id and persona name, friends and the
// names of other users, the Steam overlay, screenshots, user stats, cloud file writes, Big Picture
// detection, and the delivery of Steam callback messages on the game thread.
//
// Implemented once by yv::YvSteamImpl; a platform component created and destroyed with the component table
// (platform/app/YvComponents.h) and reached through yv::GetSteam. The game registers its side with
// SetGameInterface (not owned; it outlives the table). Every operation that needs a Steam interface does
// nothing and answers false, zero or the named fallback when the interface is not available, so the
// service stays usable when the client is absent or failed to start. Threads: the callback queueing
// operations run on the Steam thread, DispatchCallbacks and the handlers on the game thread, and
// RemoveCallbacks on any thread; everything else on the game thread.
#pragma once

#include "platform/app/YvAllocator.h"

#include <cstdint>
#include <functional>

namespace yv {

enum class SteamStartupStatus : uint32_t {
    Ok = 0,
    NotRunning = 1, // the Steam client is not running
    InitFailed = 2, // initialising the Steam API failed, or the Apps or User interface is missing
};

// The pages OpenOverlayToUser can open.
enum class SteamOverlayPage : int32_t {
    SteamId = 0,
    Chat = 1,
    JoinTrade = 2,
    Stats = 3,
    Achievements = 4,
    FriendAdd = 5,
    FriendRemove = 6,
    FriendRequestAccept = 7,
    FriendRequestIgnore = 8,
};

// The page name the Steam overlay knows a page by; null for a value outside the table.
const char* GetSteamOverlayPageName(SteamOverlayPage page);

namespace Steam {

class CallbackBase;

// The game's side of the service.
class GameInterface {
public:
    virtual ~GameInterface() = default;
    // Told the start-up status; false stops the start-up.
    virtual bool CheckStartupStatus(SteamStartupStatus status) = 0;
    // Shows a message to the player.
    virtual void DisplayMessage(const wchar_t* text) = 0;
};

} // namespace Steam

class IYvSteam {
public:
    using PersonaNameCallback = std::function<void(const char* name)>;

    virtual ~IYvSteam() = default;

    // Always true.
    virtual bool IsEnabled() = 0;
    virtual void SetGameInterface(Steam::GameInterface* gameInterface) = 0;
    // "-enablesteamoverlay" allows the overlay, then "-disablesteamoverlay" disallows it (substrings; the
    // second wins).
    virtual void ParseCommandLine(const char* text) = 0;
    virtual void Initialize(uint32_t appId) = 0;
    virtual bool IsInitialized() = 0;
    virtual SteamStartupStatus GetStartupStatus() = 0;
    // False when the game's status hook refuses; otherwise whether the status is Ok.
    virtual bool StartupSucceeded() = 0;
    // Once per frame on the game thread: delivers the queued callback messages in order, then wakes the
    // Steam thread, which pumps the Steam API's callbacks once.
    virtual void DispatchCallbacks() = 0;

    // 0 without the User interface.
    virtual uint64_t GetSteamId() = 0;
    // Without the Friends interface: the system's user name, or "?".
    virtual String GetPersonaName() = 0;
    virtual uint32_t GetAppId() = 0;
    virtual void TriggerScreenshot() = 0;
    virtual Vector<uint64_t> GetFriends(int friendFlags) = 0;
    // Answers at once when the name is known (or without the Friends interface, with the id in decimal),
    // otherwise once the name arrives; a later request for the same id replaces an earlier pending one.
    virtual void RequestPersonaName(uint64_t steamId, PersonaNameCallback callback) = 0;

    virtual bool IsOverlayActive() = 0;
    // The overlay openers answer false without the Friends interface and when the overlay is disabled in
    // the client (then, on request, the player is told through the game interface).
    virtual bool OpenOverlayToUser(SteamOverlayPage page, uint64_t steamId, bool showMessage) = 0;
    virtual bool OpenOverlayInviteDialog(uint64_t lobbyId, bool showMessage) = 0;
    virtual bool OpenOverlayWebPage(const char* url, bool showMessage) = 0;
    virtual bool OpenOverlayStore(uint32_t appId, int storeFlag, bool showMessage) = 0;
    virtual bool IsBigPictureMode() = 0;

    // Reads the stat, writes update(value) and stores the stats; false when any step fails.
    virtual bool UpdateStatInt(const char* name, const std::function<int32_t(int32_t)>& update) = 0;
    virtual bool UpdateStatFloat(const char* name, const std::function<float(float)>& update) = 0;
    virtual bool WriteCloudFile(const char* name, const void* data, int32_t size) = 0;

    // Called by callback objects on the thread that runs the Steam API's callbacks: the payload is copied
    // and delivered by the next DispatchCallbacks.
    virtual void QueueCallResult(Steam::CallbackBase* callback, void* payload, bool ioFailure,
                                 uint64_t apiCall) = 0;
    virtual void QueueCallback(Steam::CallbackBase* callback, void* payload) = 0;
    // Drops every queued entry of the object (other entries keep their order); once it returns, the object
    // is not delivered to again.
    virtual void RemoveCallbacks(Steam::CallbackBase* callback) = 0;
};

// Steam ids as decimal text ("%llu"); text that is not a decimal number in range gives 0.
uint64_t SteamIdFromString(const char* text);
String SteamIdToString(uint64_t steamId);

} // namespace yv
