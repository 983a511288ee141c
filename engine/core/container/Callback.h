// Delegates: notifications between subsystems are delivered through CallbackBase0P ... CallbackBase3P.
//
// A delegate is created by its owner with `new` and kept in a list; the dispatcher calls Invoke (or
// Call, which always forwards to Invoke). Callback0P ... Callback3P call a member function on an owner
// object and can be compared with IsEqual, so an owner can find and remove its own delegate;
// CallbackStatic2P calls a free function. A delegate neither owns nor counts its owner: the owner must
// remove its delegates before it dies. Not synchronised: the list holder serialises use.
#pragma once

#include <utility>

namespace qel {

template <typename R, typename... A> class CallbackBase {
public:
    virtual R Invoke(A... arguments) = 0;
    virtual R Call(A... arguments) { return Invoke(std::forward<A>(arguments)...); }
    virtual ~CallbackBase() = default;
};

// A member function bound to its owner.
template <typename Owner, typename R, typename... A> class Callback : public CallbackBase<R, A...> {
public:
    using Method = R (Owner::*)(A...);

    Callback(Owner* owner, Method method) : m_owner(owner), m_method(method) {}

    R Invoke(A... arguments) override { return (m_owner->*m_method)(std::forward<A>(arguments)...); }
    R Call(A... arguments) override { return Invoke(std::forward<A>(arguments)...); }

    // Equal when the other delegate binds the same owner to the same member function (the member
    // pointer comparison covers the code address and, when it is not null, the this-adjustment).
    virtual bool IsEqual(const CallbackBase<R, A...>& other) const {
        const auto* same = dynamic_cast<const Callback*>(&other);
        return same != nullptr && same->m_owner == m_owner && same->m_method == m_method;
    }

    Owner* GetOwner() const { return m_owner; }

private:
    Owner* m_owner;
    Method m_method;
};

// A free function.
template <typename R, typename... A> class CallbackStatic : public CallbackBase<R, A...> {
public:
    using Function = R (*)(A...);

    explicit CallbackStatic(Function function) : m_function(function) {}

    R Invoke(A... arguments) override { return m_function(std::forward<A>(arguments)...); }
    R Call(A... arguments) override { return Invoke(std::forward<A>(arguments)...); }

private:
    Function m_function;
};

template <typename R> using CallbackBase0P = CallbackBase<R>;
template <typename R, typename A1> using CallbackBase1P = CallbackBase<R, A1>;
template <typename R, typename A1, typename A2> using CallbackBase2P = CallbackBase<R, A1, A2>;
template <typename R, typename A1, typename A2, typename A3>
using CallbackBase3P = CallbackBase<R, A1, A2, A3>;

template <typename Owner, typename R> using Callback0P = Callback<Owner, R>;
template <typename Owner, typename R, typename A1> using Callback1P = Callback<Owner, R, A1>;
template <typename Owner, typename R, typename A1, typename A2> using Callback2P = Callback<Owner, R, A1, A2>;
template <typename Owner, typename R, typename A1, typename A2, typename A3>
using Callback3P = Callback<Owner, R, A1, A2, A3>;

template <typename R, typename A1, typename A2> using CallbackStatic2P = CallbackStatic<R, A1, A2>;

} // namespace qel
