// List<T>: circular doubly linked list through a sentinel head node.
//
// The list is one pointer to the head, null until the first PushBack. Nodes (and the head) come from
// the first allocator handle with category 1; Clear returns them all and makes the list null again.
// A failed node allocation leaves the list unchanged. Not synchronised.
#pragma once

#include "engine/core/container/ContainerMemory.h"

#include <cstddef>
#include <iterator>
#include <new>

namespace qel {

template <typename T> class List {
public:
    struct Links {
        Links* next;
        Links* previous;
    };
    struct Node : Links {
        T value;
    };

    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        explicit Iterator(Links* links) : m_links(links) {}
        T& operator*() const { return static_cast<Node*>(m_links)->value; }
        T* operator->() const { return &static_cast<Node*>(m_links)->value; }
        Iterator& operator++() {
            m_links = m_links->next;
            return *this;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_links == b.m_links; }

    private:
        Links* m_links;
    };

    List() = default;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() { Clear(); }

    // Links a node holding the value at the end of the circle (creating the head on first use); answers
    // the head (null when nothing could be allocated).
    Links* PushBack(const T& value) {
        void* memory = ListNodeAlloc(sizeof(Node));
        if (memory == nullptr) {
            return m_head;
        }
        if (m_head == nullptr) {
            void* headMemory = ListNodeAlloc(sizeof(Links));
            if (headMemory == nullptr) {
                ListNodeFree(memory);
                return nullptr;
            }
            m_head = new (headMemory) Links;
            m_head->next = m_head;
            m_head->previous = m_head;
        }
        Node* node = new (memory) Node{{nullptr, nullptr}, value};
        node->next = m_head;
        node->previous = m_head->previous;
        m_head->previous->next = node;
        m_head->previous = node;
        return m_head;
    }

    // Frees every node from the one after the head round to the head, then the head; the list is null.
    void Clear() {
        if (m_head == nullptr) {
            return;
        }
        Links* links = m_head->next;
        while (links != m_head) {
            Links* next = links->next;
            static_cast<Node*>(links)->~Node();
            ListNodeFree(links);
            links = next;
        }
        ListNodeFree(m_head);
        m_head = nullptr;
    }

    // Unlinks and frees the first node holding the value; false when none does. The head stays.
    bool Remove(const T& value) {
        if (m_head == nullptr) {
            return false;
        }
        for (Links* links = m_head->next; links != m_head; links = links->next) {
            if (static_cast<Node*>(links)->value == value) {
                links->previous->next = links->next;
                links->next->previous = links->previous;
                static_cast<Node*>(links)->~Node();
                ListNodeFree(links);
                return true;
            }
        }
        return false;
    }

    bool Contains(const T& value) const {
        for (const T& held : *this) {
            if (held == value) {
                return true;
            }
        }
        return false;
    }

    bool IsEmpty() const { return m_head == nullptr || m_head->next == m_head; }
    Links* GetHead() const { return m_head; }

    Iterator begin() const { return Iterator(m_head != nullptr ? m_head->next : nullptr); }
    Iterator end() const { return Iterator(m_head); }

private:
    Links* m_head = nullptr;
};

} // namespace qel
