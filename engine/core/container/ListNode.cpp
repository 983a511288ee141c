#include "engine/core/container/ListNode.h"

namespace qel {

void ListNode::InsertAfter(ListNode* node) {
    node->m_previous = this;
    node->m_next = m_next;
    if (m_next != nullptr) {
        m_next->m_previous = node;
    }
    m_next = node;
}

void ListNode::Unlink() {
    if (m_previous != nullptr) {
        m_previous->m_next = m_next;
    }
    if (m_next != nullptr) {
        m_next->m_previous = m_previous;
    }
    m_previous = nullptr;
    m_next = nullptr;
}

ListNode* ListNode::RemoveNext() {
    ListNode* next = m_next;
    if (next != nullptr) {
        next->Unlink();
    }
    return next;
}

} // namespace qel
