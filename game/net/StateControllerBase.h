// StateControllerBase: the state-machine template shared by the game-state and network-state controllers.
//
// The controller owns the states registered with AddState (the first registration of an id wins; a later
// state for that id is not stored and stays the caller's). A request is only recorded: the change is applied
// by the next Update (Exit of the old state, Enter of the new one, then its Process). Main thread only. The
// update guard is one process-wide flag per instantiation: it turns a nested Update of the same kind of
// controller (a loading loop inside Process pumping the network manager) into a no-op; it does not protect
// against other threads.
#pragma once

#include <cstdint>

template <class State, class StateID, uint32_t Count> class StateControllerBase {
public:
    StateControllerBase() = default;
    StateControllerBase(const StateControllerBase&) = delete;
    StateControllerBase& operator=(const StateControllerBase&) = delete;

    virtual ~StateControllerBase() {
        for (State*& state : m_states) {
            delete state;
            state = nullptr;
        }
    }

    // Accepts a change to the state of that id unless a change is pending, CanRequestState refuses it, the
    // id is current already, or no state is registered under it.
    virtual bool RequestState(StateID id, bool force) {
        if (m_transitionPending) {
            return false;
        }
        if (!CanRequestState(id, force)) {
            return false;
        }
        if (id == GetCurrentStateID()) {
            return false;
        }
        State* requested = GetState(id);
        if (requested == nullptr) {
            return false;
        }
        m_transitionPending = true;
        m_next = requested;
        return true;
    }

    virtual void Update() {
        if (!s_updateGuard) {
            return;
        }
        s_updateGuard = false;
        if (m_transitionPending && (m_current == nullptr || m_current->IsReadyToExit())) {
            m_transitionPending = false;
            m_previous = m_current;
            if (m_previous != nullptr) {
                m_previous->Exit();
            }
            m_current = m_next;
            OnStateChanged(m_previous, m_current);
            m_current->Enter();
        }
        if (m_current != nullptr) {
            m_current->Process();
        }
        s_updateGuard = true;
    }

    // Takes ownership of state when the id is free; with makeCurrent the state becomes current, next and
    // previous at once. Answers id either way.
    virtual StateID AddState(State* state, StateID id, bool makeCurrent) {
        const uint32_t index = uint32_t(id);
        if (index >= Count || m_states[index] != nullptr) {
            return id;
        }
        m_states[index] = state;
        if (makeCurrent) {
            m_current = state;
            m_next = state;
            m_previous = state;
        }
        return id;
    }

    // The state registered under the id; null for a free or out-of-range id.
    virtual State* GetState(StateID id) const {
        const uint32_t index = uint32_t(id);
        return index < Count ? m_states[index] : nullptr;
    }

    virtual StateID GetCurrentStateID() const { return IdOf(m_current); }
    virtual StateID GetPreviousStateID() const { return IdOf(m_previous); }
    virtual StateID GetNextStateID() const { return IdOf(m_next); }
    virtual bool CanRequestState(StateID /*id*/, bool /*force*/) const { return true; }
    // Called once per applied change, after the old state's Exit and before the new state's Enter.
    virtual void OnStateChanged(const State* /*from*/, const State* /*to*/) {}

    State* GetCurrentState() const { return m_current; }
    State* GetNextState() const { return m_next; }
    bool IsTransitionPending() const { return m_transitionPending; }

private:
    static StateID IdOf(const State* state) { return state != nullptr ? state->GetID() : StateID(0); }

    State* m_states[Count] = {};
    State* m_current = nullptr;
    State* m_next = nullptr;
    State* m_previous = nullptr;
    bool m_transitionPending = false;

    static inline bool s_updateGuard = true;
};
