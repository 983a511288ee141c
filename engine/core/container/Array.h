// Array<T>: the engine's growable contiguous array {count, capacity, data}.
//
// Storage comes from the current default allocator (category 0). Growth by PushBack and InsertRange
// doubles the capacity (from 1); Resize and Reserve allocate exactly what is asked; storage never
// shrinks. Elements of trivially copyable types are moved as bytes; others (RCPtr, standard strings)
// are constructed and destroyed as objects. When an allocation fails (after the allocator's report) or
// the capacity would pass 2^32 - 1 elements, the operation changes nothing. Not synchronised: one
// thread at a time or under the owner's lock.
#pragma once

#include "engine/core/container/ContainerMemory.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace qel {

template <typename T> class Array {
public:
    Array() = default;

    // Capacity and count become the source's count; exactly that many elements are allocated.
    Array(const Array& other) { CopyFrom(other); }

    Array(Array&& other) noexcept
        : m_count(std::exchange(other.m_count, 0)), m_capacity(std::exchange(other.m_capacity, 0)),
          m_data(std::exchange(other.m_data, nullptr)) {}

    Array& operator=(const Array& other) {
        if (this != &other) {
            Release();
            CopyFrom(other);
        }
        return *this;
    }

    Array& operator=(Array&& other) noexcept {
        if (this != &other) {
            Release();
            m_count = std::exchange(other.m_count, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
            m_data = std::exchange(other.m_data, nullptr);
        }
        return *this;
    }

    ~Array() { Release(); }

    // Appends a copy of the element, doubling the capacity (1 when it was 0) when full. The element may
    // live in this array.
    void PushBack(const T& element) {
        if (m_count < m_capacity) {
            new (m_data + m_count) T(element);
            ++m_count;
            return;
        }
        const uint64_t wanted = m_capacity == 0 ? 1 : uint64_t(m_capacity) * 2;
        if (!CapacityFits(wanted)) {
            return;
        }
        T* storage = static_cast<T*>(ContainerAlloc(sizeof(T) * size_t(wanted)));
        if (storage == nullptr) {
            return;
        }
        // The new element is copied first, while the old storage (where it may live) is intact.
        new (storage + m_count) T(element);
        Relocate(storage, m_data, m_count);
        ReplaceStorage(storage, uint32_t(wanted));
        ++m_count;
    }

    // Grows to n elements filled with `fill` (reallocating to exactly n when n passes the capacity) or
    // drops the elements from n on. The capacity never shrinks.
    void Resize(uint32_t n, const T& fill = T()) {
        if (n <= m_count) {
            DestroyRange(m_data + n, m_data + m_count);
            m_count = n;
            return;
        }
        const T value(fill); // the fill value may live in the storage being replaced
        if (n > m_capacity && !Reallocate(n)) {
            return;
        }
        for (uint32_t i = m_count; i < n; ++i) {
            new (m_data + i) T(value);
        }
        m_count = n;
    }

    // Reallocates to exactly n elements when the capacity is below n.
    void Reserve(uint32_t n) {
        if (m_capacity < n) {
            Reallocate(n);
        }
    }

    // Removes [first, last) by moving the later elements down; returns first.
    T* EraseRange(T* first, T* last) {
        if (first == last) {
            return first;
        }
        T* end = m_data + m_count;
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memmove(static_cast<void*>(first), last, sizeof(T) * size_t(end - last));
        } else {
            std::move(last, end, first);
        }
        const auto removed = uint32_t(last - first);
        DestroyRange(end - removed, end);
        m_count -= removed;
        return first;
    }

    // Inserts copies of [first, last) before position; returns the position of the inserted range
    // (in the new storage when it had to grow). The range may lie inside this array.
    T* InsertRange(T* position, const T* first, const T* last) {
        const auto k = uint32_t(last - first);
        if (k == 0) {
            return position;
        }
        const auto address = [](const T* p) { return reinterpret_cast<uintptr_t>(p); };
        if (address(first) < address(m_data + m_count) && address(m_data) < address(last)) {
            const Array copy(first, k); // the range lives here and would move under us
            return InsertRange(position, copy.m_data, copy.m_data + k);
        }
        const auto index = uint32_t(position - m_data);
        const uint64_t needed = uint64_t(m_count) + k;
        if (needed > m_capacity) {
            const uint64_t doubled = m_capacity == 0 ? 1 : uint64_t(m_capacity) * 2;
            const uint64_t wanted = doubled > needed ? doubled : needed;
            if (!CapacityFits(wanted)) {
                return position;
            }
            T* storage = static_cast<T*>(ContainerAlloc(sizeof(T) * size_t(wanted)));
            if (storage == nullptr) {
                return position;
            }
            for (uint32_t i = 0; i < k; ++i) {
                new (storage + index + i) T(first[i]);
            }
            Relocate(storage, m_data, index);
            Relocate(storage + index + k, m_data + index, m_count - index);
            ReplaceStorage(storage, uint32_t(wanted));
            m_count += k;
            return m_data + index;
        }
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memmove(static_cast<void*>(m_data + index + k), m_data + index,
                         sizeof(T) * size_t(m_count - index));
            std::memcpy(static_cast<void*>(m_data + index), first, sizeof(T) * size_t(k));
        } else {
            // Slots at or past the old count are raw storage and are constructed; the others assigned.
            for (uint32_t i = m_count; i-- > index;) {
                if (i + k >= m_count) {
                    new (m_data + i + k) T(std::move(m_data[i]));
                } else {
                    m_data[i + k] = std::move(m_data[i]);
                }
            }
            for (uint32_t j = 0; j < k; ++j) {
                if (index + j < m_count) {
                    m_data[index + j] = first[j];
                } else {
                    new (m_data + index + j) T(first[j]);
                }
            }
        }
        m_count += k;
        return m_data + index;
    }

    uint32_t GetCount() const { return m_count; }
    uint32_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_count == 0; }
    T* GetData() { return m_data; }
    const T* GetData() const { return m_data; }

    T& operator[](uint32_t index) { return m_data[index]; }
    const T& operator[](uint32_t index) const { return m_data[index]; }

    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_count; }

private:
    // An array of exactly `count` copies of the elements at `source`.
    Array(const T* source, uint32_t count) { CopyElements(source, count); }

    void CopyFrom(const Array& other) { CopyElements(other.m_data, other.m_count); }

    void CopyElements(const T* source, uint32_t count) {
        m_count = 0;
        m_capacity = 0;
        m_data = nullptr;
        if (count == 0) {
            return;
        }
        T* storage = static_cast<T*>(ContainerAlloc(sizeof(T) * size_t(count)));
        if (storage == nullptr) {
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            new (storage + i) T(source[i]);
        }
        m_data = storage;
        m_capacity = count;
        m_count = count;
    }

    static bool CapacityFits(uint64_t wanted) {
        if (wanted > 0xFFFFFFFFull) {
            ReportContainerOverflow("Array", wanted);
            return false;
        }
        return true;
    }

    // Moves the elements into new storage of exactly `capacity` elements.
    bool Reallocate(uint32_t capacity) {
        T* storage = static_cast<T*>(ContainerAlloc(sizeof(T) * size_t(capacity)));
        if (storage == nullptr) {
            return false;
        }
        Relocate(storage, m_data, m_count);
        ReplaceStorage(storage, capacity);
        return true;
    }

    // Moves `count` elements from `source` into raw storage at `destination`; the sources end destroyed.
    static void Relocate(T* destination, T* source, uint32_t count) {
        if (count == 0) {
            return;
        }
        if constexpr (std::is_trivially_copyable_v<T>) {
            std::memcpy(static_cast<void*>(destination), source, sizeof(T) * size_t(count));
        } else {
            for (uint32_t i = 0; i < count; ++i) {
                new (destination + i) T(std::move(source[i]));
                source[i].~T();
            }
        }
    }

    // Frees the old storage (when there was any) and adopts the new one.
    void ReplaceStorage(T* storage, uint32_t capacity) {
        if (m_capacity != 0) {
            ContainerFree(m_data);
        }
        m_data = storage;
        m_capacity = capacity;
    }

    static void DestroyRange(T* first, T* last) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (; first != last; ++first) {
                first->~T();
            }
        }
    }

    void Release() {
        DestroyRange(m_data, m_data + m_count);
        if (m_capacity != 0) {
            ContainerFree(m_data);
        }
        m_count = 0;
        m_capacity = 0;
        m_data = nullptr;
    }

    uint32_t m_count = 0;
    uint32_t m_capacity = 0;
    T* m_data = nullptr;
};

} // namespace qel
