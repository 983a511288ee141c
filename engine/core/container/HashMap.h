// HashMap<Key, Value> and HashSet<Key> over HashTable (see HashTable.h for growth and bucket rules),
// with the program's instantiations HashMap32<V>, HashMap64<V> and HashSet64.
//
// Keys are unsigned 32-bit or 64-bit integers (usually hashes) and pick their bucket by key % modulus.
// The map owns its nodes {next, key, value}; nodes come from the current default allocator
// (category 0). An iterator is {node, table}; inserting may rehash and invalidates iterators, erasing
// invalidates only the erased node's (Erase answers the iterator of the following node, so a loop may
// erase while it walks). Insertions that cannot allocate change nothing and answer the end (or null).
// Not synchronised.
#pragma once

#include "engine/core/container/ContainerMemory.h"
#include "engine/core/container/HashTable.h"

#include <new>
#include <type_traits>
#include <utility>

namespace qel {

template <typename NodeT> class HashIterator {
public:
    HashIterator() = default;
    HashIterator(NodeT* node, const HashTable* table) : m_node(node), m_table(table) {}

    NodeT& operator*() const { return *m_node; }
    NodeT* operator->() const { return m_node; }
    NodeT* GetNode() const { return m_node; }
    const HashTable* GetTable() const { return m_table; }
    bool IsEnd() const { return m_node == nullptr; }
    friend bool operator==(const HashIterator& a, const HashIterator& b) { return a.m_node == b.m_node; }

    HashIterator& operator++();

private:
    NodeT* m_node = nullptr;
    const HashTable* m_table = nullptr;
};

template <typename NodeT> HashIterator<NodeT>& HashIterator<NodeT>::operator++() {
    m_node = static_cast<NodeT*>(m_table->NextNode(m_node));
    return *this;
}

// What maps and sets share: lookup, erasure, clearing and iteration over nodes of type NodeT (a HashNode
// with GetKey), and the nodes' destruction. The derived container adds its own insertion.
template <typename Key, typename NodeT> class HashContainer : public HashTable {
    static_assert(std::is_same_v<Key, uint32_t> || std::is_same_v<Key, uint64_t>);

public:
    using Node = NodeT;
    using Iterator = HashIterator<Node>;

    explicit HashContainer(uint64_t sizeHint) : HashTable(sizeHint) {}
    ~HashContainer() { ClearNodes(&DestroyNode); }

    Iterator Find(Key key) const { return Iterator(static_cast<Node*>(FindNode(key)), this); }
    bool Contains(Key key) const { return FindNode(key) != nullptr; }

    // Removes every node holding the key; answers how many (0 when absent).
    uint64_t EraseKey(Key key) { return EraseKeyNodes(key, &DestroyNode); }
    // Removes the node and answers the iterator of the following one (the end for an end iterator).
    Iterator Erase(Iterator it) {
        return Iterator(static_cast<Node*>(EraseNode(it.GetNode(), &DestroyNode)), this);
    }
    void Clear() { ClearNodes(&DestroyNode); }

    Iterator Begin() const { return Iterator(static_cast<Node*>(FirstNode()), this); }
    Iterator End() const { return Iterator(nullptr, this); }
    Iterator begin() const { return Begin(); }
    Iterator end() const { return End(); }

protected:
    static void DestroyNode(HashNode* node) {
        static_cast<Node*>(node)->~Node();
        ContainerFree(node);
    }
};

template <typename Key, typename Value> struct HashMapNode : HashNode {
    Value value;
    Key GetKey() const { return Key(key); }
};

template <typename Key, typename Value> class HashMap : public HashContainer<Key, HashMapNode<Key, Value>> {
    using Base = HashContainer<Key, HashMapNode<Key, Value>>;

public:
    using typename Base::Iterator;
    using typename Base::Node;

    explicit HashMap(uint64_t sizeHint = 0) : Base(sizeHint) {}

    // The address of the key's value, adding {key, Value()} when absent; null when it cannot allocate.
    Value* FindOrAdd(Key key) {
        if (HashNode* found = this->FindNode(key)) {
            return &static_cast<Node*>(found)->value;
        }
        if (!this->PrepareInsert()) {
            return nullptr;
        }
        Node* node = NewNode(key, Value());
        return node != nullptr ? &node->value : nullptr;
    }

    // The key's node; an existing node keeps its value. The end when it cannot allocate.
    Iterator Insert(Key key, const Value& value) {
        if (!this->PrepareInsert()) {
            return this->End();
        }
        if (HashNode* found = this->FindNode(key)) {
            return Iterator(static_cast<Node*>(found), this);
        }
        return Iterator(NewNode(key, value), this);
    }

private:
    Node* NewNode(Key key, const Value& value) {
        void* memory = ContainerAlloc(sizeof(Node));
        if (memory == nullptr) {
            return nullptr;
        }
        Node* node = new (memory) Node{{nullptr, uint64_t(key)}, value};
        this->LinkFront(node);
        return node;
    }
};

template <typename Key> struct HashSetNode : HashNode {
    Key GetKey() const { return Key(key); }
};

template <typename Key> class HashSet : public HashContainer<Key, HashSetNode<Key>> {
    using Base = HashContainer<Key, HashSetNode<Key>>;

public:
    using typename Base::Iterator;
    using typename Base::Node;

    struct InsertResult {
        Iterator iterator;
        bool inserted;
    };

    explicit HashSet(uint64_t sizeHint = 0) : Base(sizeHint) {}

    // The existing node with inserted false, or a new node with inserted true; {end, false} when it
    // cannot allocate.
    InsertResult Insert(Key key) {
        if (!this->PrepareInsert()) {
            return {this->End(), false};
        }
        if (HashNode* found = this->FindNode(key)) {
            return {Iterator(static_cast<Node*>(found), this), false};
        }
        void* memory = ContainerAlloc(sizeof(Node));
        if (memory == nullptr) {
            return {this->End(), false};
        }
        Node* node = new (memory) Node{{nullptr, uint64_t(key)}};
        this->LinkFront(node);
        return {Iterator(node, this), true};
    }
};

template <typename Value> using HashMap32 = HashMap<uint32_t, Value>;
template <typename Value> using HashMap64 = HashMap<uint64_t, Value>;
using HashSet64 = HashSet<uint64_t>;

} // namespace qel
