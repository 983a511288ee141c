// Objects that receive Steam callback messages on the game thread.
//
// A yv::Steam::Callback<Owner, Message> registered with the Steam service is called by the Steam API on the
// Steam thread, which only queues a copy of the message in the service; the service's DispatchCallbacks then
// calls the owner's member function with that copy on the game thread. Destroying (or unregistering) the
// object unregisters it from the Steam API and drops its queued messages, so it is never called after it is
// gone. Register and unregister from any thread, but not while another thread destroys the same object.
#pragma once

#include "platform/os/StoreSteamApi.h"
#include "platform/store/IYvSteam.h"

namespace yv::Steam {

class CallbackBase : public os::SteamCallbackBase {
public:
    CallbackBase() = default;
    CallbackBase(const CallbackBase&) = delete;
    CallbackBase& operator=(const CallbackBase&) = delete;
    ~CallbackBase() override { Unregister(); }

    // The Steam API's slots: each queues the message in the service.
    void Run(void* payload, bool ioFailure, os::SteamApiCall apiCall) override;
    void Run(void* payload) override;

    // Delivery on the game thread, by the service.
    virtual void DeliverCallResult(void* payload, bool ioFailure, uint64_t apiCall) = 0;
    virtual void Deliver(void* payload) = 0;

    bool IsRegistered() const { return m_steam != nullptr; }
    // Unregisters from the Steam API and drops the queued messages; nothing when not registered.
    void Unregister();

protected:
    // Registers with the process's Steam API for the message id; queues into the given service.
    void RegisterWith(IYvSteam& steam, int callbackId);

private:
    IYvSteam* m_steam = nullptr;
    os::StoreSteamApi* m_api = nullptr;
};

template <class Owner, class Message, int Flags = 0> class Callback : public CallbackBase {
public:
    using Handler = void (Owner::*)(Message*);

    Callback() = default;
    Callback(IYvSteam& steam, Owner* owner, Handler handler) { Register(steam, owner, handler); }

    void Register(IYvSteam& steam, Owner* owner, Handler handler) {
        Unregister();
        m_owner = owner;
        m_handler = handler;
        RegisterWith(steam, Message::k_iCallback);
    }

    int GetCallbackSizeBytes() override { return static_cast<int>(sizeof(Message)); }
    void DeliverCallResult(void* payload, bool, uint64_t) override { Deliver(payload); }
    void Deliver(void* payload) override { (m_owner->*m_handler)(static_cast<Message*>(payload)); }

private:
    Owner* m_owner = nullptr;
    Handler m_handler = nullptr;
};

} // namespace yv::Steam
