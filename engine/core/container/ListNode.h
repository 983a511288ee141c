// Intrusive doubly linked list link, embedded in the objects it links.
//
// Both links are null while the node is unlinked. The links are plain pointers: a list of ListNodes is
// used by one thread at a time or under its owner's lock. The node owns nothing; unlinking never frees.
#pragma once

namespace qel {

class ListNode {
public:
    ListNode() = default;
    // Linked state belongs to one place in one list: copies start unlinked.
    ListNode(const ListNode&) {}
    ListNode& operator=(const ListNode&) { return *this; }

    // Links `node` directly after this one.
    void InsertAfter(ListNode* node);
    // Joins the neighbours (either may be null) to each other and clears both links.
    void Unlink();
    // The node after this one, unlinked as by Unlink, or null when there is none.
    ListNode* RemoveNext();

    ListNode* GetPrevious() const { return m_previous; }
    ListNode* GetNext() const { return m_next; }
    bool IsLinked() const { return m_previous != nullptr || m_next != nullptr; }

private:
    ListNode* m_previous = nullptr;
    ListNode* m_next = nullptr;
};

} // namespace qel
