// RCPtr<T>: owning pointer to an intrusively counted T (derived from RCObject or RCObjectThreadSafe).
//
// Holds one reference while not null: copying adds a reference, resetting, reassigning and destroying
// release the old target (which may destroy it). Null pointers do nothing. An RCPtr itself is not
// synchronised; the count is, for RCObjectThreadSafe targets.
#pragma once

#include <utility>

namespace qel {

template <typename T> class RCPtr {
public:
    RCPtr() = default;
    RCPtr(T* object) : m_object(object) {
        if (m_object != nullptr) {
            m_object->AddRef();
        }
    }
    RCPtr(const RCPtr& other) : RCPtr(other.m_object) {}
    RCPtr(RCPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    template <typename U> RCPtr(const RCPtr<U>& other) : RCPtr(other.Get()) {}
    ~RCPtr() { Reset(); }

    RCPtr& operator=(const RCPtr& other) {
        Assign(other.m_object);
        return *this;
    }
    RCPtr& operator=(RCPtr&& other) noexcept {
        if (this != &other) {
            T* old = std::exchange(m_object, std::exchange(other.m_object, nullptr));
            if (old != nullptr) {
                old->Release();
            }
        }
        return *this;
    }
    RCPtr& operator=(T* object) {
        Assign(object);
        return *this;
    }

    // Releases the target and becomes null.
    void Reset() {
        T* old = std::exchange(m_object, nullptr);
        if (old != nullptr) {
            old->Release();
        }
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    friend bool operator==(const RCPtr& a, const RCPtr& b) { return a.m_object == b.m_object; }

private:
    // The new target gains its reference before the old one is released, so assigning an object to a
    // pointer that is its only owner does not destroy it.
    void Assign(T* object) {
        if (object != nullptr) {
            object->AddRef();
        }
        T* old = std::exchange(m_object, object);
        if (old != nullptr) {
            old->Release();
        }
    }

    T* m_object = nullptr;
};

} // namespace qel
