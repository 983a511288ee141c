#include "engine/core/container/HashTable.h"

#include "engine/core/container/ContainerMemory.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

constexpr uint64_t s_hashTablePrimes[HashTable::PrimeCount] = {
    1,        7,         17,        37,        67,        97,         193,        389,
    769,      1543,      3079,      6151,      12289,     24593,      49157,      98317,
    196613,   393241,    786433,    1572869,   3145739,   6291469,    12582917,   25165843,
    50331653, 100663319, 201326611, 402653189, 805306457, 1610612741, 3221225473, 4294967291,
};

HashNode** AllocateHashBuckets(uint64_t count) {
    auto** buckets = static_cast<HashNode**>(ContainerAlloc(sizeof(HashNode*) * size_t(count)));
    if (buckets != nullptr) {
        std::memset(static_cast<void*>(buckets), 0, sizeof(HashNode*) * size_t(count));
    }
    return buckets;
}

} // namespace

uint64_t HashTable::NextPrime(uint64_t n) {
    const uint64_t* end = s_hashTablePrimes + PrimeCount;
    const uint64_t* found = std::lower_bound(s_hashTablePrimes, end, n);
    return found == end ? 0 : *found;
}

HashTable::HashTable(uint64_t /*sizeHint*/) {
    m_buckets = AllocateHashBuckets(InitialBucketCount);
    if (m_buckets != nullptr) {
        m_allocated = InitialBucketCount;
        m_modulus = InitialBucketCount;
    }
}

HashTable::~HashTable() {
    if (m_allocated != 0) {
        ContainerFree(m_buckets);
    }
}

void HashTable::Reserve(uint64_t n) {
    if (m_modulus >= n) {
        return;
    }
    if (!m_growable && n >= m_allocated) {
        return;
    }
    const uint64_t p = NextPrime(n);
    // Past the last prime there is no larger bucket count: keep spreading over the current one.
    if (p == 0 || p == m_modulus) {
        return;
    }
    if (m_allocated < p) {
        if (m_growable) {
            Rehash(p);
        }
        return;
    }
    Respread(p);
}

void HashTable::Rehash(uint64_t bucketCount) {
    HashNode** buckets = AllocateHashBuckets(bucketCount);
    if (buckets == nullptr) {
        return; // keep the old array; the nodes stay where they are
    }
    for (uint64_t b = 0; b < m_modulus; ++b) {
        HashNode* node = m_buckets[b];
        while (node != nullptr) {
            HashNode* next = node->next;
            HashNode** bucket = &buckets[node->key % bucketCount];
            node->next = *bucket;
            *bucket = node;
            node = next;
        }
    }
    if (m_allocated != 0) {
        ContainerFree(m_buckets);
    }
    m_buckets = buckets;
    m_allocated = bucketCount;
    m_modulus = bucketCount;
}

void HashTable::Respread(uint64_t modulus) {
    if (m_count == 0) {
        m_modulus = modulus;
        return;
    }
    HashNode* chain = DetachAllNodes();
    m_modulus = modulus;
    while (chain != nullptr) {
        HashNode* next = chain->next;
        HashNode** bucket = BucketOf(chain->key);
        chain->next = *bucket;
        *bucket = chain;
        chain = next;
    }
}

HashNode* HashTable::DetachAllNodes() {
    HashNode* first = nullptr;
    HashNode** tail = &first;
    for (uint64_t b = 0; b < m_modulus; ++b) {
        HashNode* node = m_buckets[b];
        if (node == nullptr) {
            continue;
        }
        m_buckets[b] = nullptr;
        *tail = node;
        while (node->next != nullptr) {
            node = node->next;
        }
        tail = &node->next;
    }
    return first;
}

HashNode* HashTable::FindNode(uint64_t key) const {
    if (m_count == 0) {
        return nullptr;
    }
    for (HashNode* node = *BucketOf(key); node != nullptr; node = node->next) {
        if (node->key == key) {
            return node;
        }
    }
    return nullptr;
}

bool HashTable::PrepareInsert() {
    Reserve(m_count + 1);
    return m_buckets != nullptr && m_modulus != 0;
}

void HashTable::LinkFront(HashNode* node) {
    HashNode** bucket = BucketOf(node->key);
    node->next = *bucket;
    *bucket = node;
    ++m_count;
}

HashNode* HashTable::FirstNode() const {
    if (m_count == 0) {
        return nullptr;
    }
    for (uint64_t b = 0; b < m_modulus; ++b) {
        if (m_buckets[b] != nullptr) {
            return m_buckets[b];
        }
    }
    return nullptr;
}

HashNode* HashTable::NextNode(const HashNode* node) const {
    if (node->next != nullptr) {
        return node->next;
    }
    for (uint64_t b = node->key % m_modulus + 1; b < m_modulus; ++b) {
        if (m_buckets[b] != nullptr) {
            return m_buckets[b];
        }
    }
    return nullptr;
}

HashNode* HashTable::EraseNode(HashNode* node, DestroyNodeFunction destroy) {
    if (node == nullptr) {
        return nullptr;
    }
    HashNode* following = NextNode(node);
    for (HashNode** link = BucketOf(node->key); *link != nullptr; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            destroy(node);
            if (--m_count == 0) {
                m_modulus = 1;
            }
            break;
        }
    }
    return following;
}

uint64_t HashTable::EraseKeyNodes(uint64_t key, DestroyNodeFunction destroy) {
    if (m_count == 0) {
        return 0;
    }
    uint64_t removed = 0;
    HashNode** link = BucketOf(key);
    while (*link != nullptr) {
        HashNode* node = *link;
        if (node->key == key) {
            *link = node->next;
            destroy(node);
            ++removed;
        } else {
            link = &node->next;
        }
    }
    m_count -= removed;
    if (removed != 0 && m_count == 0) {
        m_modulus = 1;
    }
    return removed;
}

void HashTable::ClearNodes(DestroyNodeFunction destroy) {
    if (m_count != 0) {
        for (uint64_t b = 0; b < m_modulus; ++b) {
            HashNode* node = m_buckets[b];
            m_buckets[b] = nullptr;
            while (node != nullptr) {
                HashNode* next = node->next;
                destroy(node);
                node = next;
            }
        }
        m_count = 0;
        m_modulus = 1;
    }
}

} // namespace qel
