// NetState: the base of the network states and their controller. So far only the idle state (0) exists;
// a request for a network state that is not registered is refused.
//
// Owned by the network manager; main thread only.
#pragma once

#include "game/net/StateControllerBase.h"

#include <cstdint>

enum NetStateID : int32_t {
    NetStateID_Idle = 0,
    NetStateID_Hosting = 1,
    NetStateID_Joining = 2,
    NetStateID_InSession = 7,
    NetStateID_LeavingPC = 8,
};

constexpr uint32_t NetStateCount = 9;

class NetState {
public:
    NetState() = default;
    NetState(const NetState&) = delete;
    NetState& operator=(const NetState&) = delete;
    virtual ~NetState() = default;

    virtual NetStateID GetID() const { return NetStateID_Idle; }
    virtual void Enter() {}
    virtual void Exit() {}
    virtual bool IsReadyToExit() const { return true; }
    virtual void Process() {}
};

class NetStateIdle : public NetState {};

class NetStateController : public StateControllerBase<NetState, NetStateID, NetStateCount> {};
