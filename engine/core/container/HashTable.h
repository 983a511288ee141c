// HashTable: the chained hash table behind HashMap32, HashMap64 and HashSet64 (see HashMap.h).
//
// Fields: bucket array, allocated bucket count, node count, modulus (buckets in use, at most the
// allocated count) and the growable flag. Nodes are singly linked, newest first in their bucket; a key's
// bucket is key % modulus. Bucket counts come from a fixed table of 32 primes. Before every insertion the
// growth rule runs for count + 1 (Reserve): a larger prime either rehashes into a new bucket array (when
// the allocated one is too small and the table is growable) or re-spreads the nodes in place. The bucket
// array never shrinks; when erasing or clearing empties the table, the modulus falls to 1.
//
// The table owns its bucket array; the typed maps own the nodes (allocated from the current default
// allocator, category 0). Allocation failures leave the table as it was (insertions then fail and say
// so). Not synchronised: one thread at a time or under the owner's lock.
#pragma once

#include <cstdint>

namespace qel {

template <typename NodeT> class HashIterator;

struct HashNode {
    HashNode* next;
    uint64_t key;
};

class HashTable {
public:
    static constexpr uint32_t PrimeCount = 32;
    static constexpr uint64_t InitialBucketCount = 17;

    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;

    // The growth rule for n nodes (see the file comment).
    void Reserve(uint64_t n);

    uint64_t GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
    uint64_t GetModulus() const { return m_modulus; }
    uint64_t GetAllocatedBuckets() const { return m_allocated; }
    bool IsGrowable() const { return m_growable; }
    // A table that is not growable never allocates a larger bucket array; it only re-spreads within
    // the one it has.
    void SetGrowable(bool growable) { m_growable = growable; }

    // The first prime of the table not below n; 0 above the last prime.
    static uint64_t NextPrime(uint64_t n);

protected:
    template <typename NodeT> friend class HashIterator;

    // 17 zeroed buckets, modulus 17, growable (the size hint is not used).
    explicit HashTable(uint64_t sizeHint = 0);
    // Frees the bucket array; the typed map has freed the nodes.
    ~HashTable();

    using DestroyNodeFunction = void (*)(HashNode*);

    // The node holding the key, or null.
    HashNode* FindNode(uint64_t key) const;
    // Reserves count + 1 and answers whether the table has buckets to insert into.
    bool PrepareInsert();
    // Pushes the node onto the front of its key's bucket; count + 1.
    void LinkFront(HashNode* node);
    // The first node in iteration order (bucket by bucket), or null.
    HashNode* FirstNode() const;
    // The node after this one in iteration order, or null.
    HashNode* NextNode(const HashNode* node) const;
    // Unlinks and destroys the node; answers the node that followed it in iteration order.
    HashNode* EraseNode(HashNode* node, DestroyNodeFunction destroy);
    // Unlinks and destroys every node of the key's bucket that holds the key; answers how many.
    uint64_t EraseKeyNodes(uint64_t key, DestroyNodeFunction destroy);
    // Destroys every node; count 0, modulus 1.
    void ClearNodes(DestroyNodeFunction destroy);

private:
    // All nodes as one chain, bucket by bucket in bucket order; every bucket left empty.
    HashNode* DetachAllNodes();
    void Rehash(uint64_t bucketCount);
    void Respread(uint64_t modulus);
    HashNode** BucketOf(uint64_t key) const { return &m_buckets[key % m_modulus]; }

    HashNode** m_buckets = nullptr;
    uint64_t m_allocated = 0;
    uint64_t m_count = 0;
    uint64_t m_modulus = 0;
    bool m_growable = true;
};

} // namespace qel
