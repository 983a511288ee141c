#include "engine/core/container/HashMap.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

TEST(HashMapTest, NextPrimeIsALowerBoundInTheTable) {
    struct Case {
        uint64_t n;
        uint64_t prime;
    };
    const Case cases[] = {
        {0, 1},
        {1, 1},
        {2, 7},
        {7, 7},
        {8, 17},
        {18, 37},
        {98317, 98317},
        {98318, 196613},
        {3221225474ull, 4294967291ull},
        {4294967291ull, 4294967291ull},
        {4294967292ull, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qel::HashTable::NextPrime(c.n), c.prime) << c.n;
    }
}

// Bucket counts follow the primes as the table fills; clearing keeps the bucket array and drops the
// modulus to 1, and refilling re-spreads within the array it has.
TEST(HashMapTest, GrowthRehashAndRespreadAtPrimeBoundaries) {
    qel::HashMap64<uint64_t> map;
    EXPECT_EQ(map.GetAllocatedBuckets(), 17u);
    EXPECT_EQ(map.GetModulus(), 17u);

    for (uint64_t key = 0; key < 17; ++key) {
        map.Insert(key * 1000003, key);
    }
    EXPECT_EQ(map.GetModulus(), 17u);
    map.Insert(17 * 1000003, 17);
    EXPECT_EQ(map.GetAllocatedBuckets(), 37u);
    EXPECT_EQ(map.GetModulus(), 37u);

    map.Clear();
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetAllocatedBuckets(), 37u);
    EXPECT_EQ(map.GetModulus(), 1u);

    map.Insert(5, 50); // one key fits modulus 1
    EXPECT_EQ(map.GetModulus(), 1u);
    for (uint64_t key = 6; key < 12; ++key) {
        map.Insert(key, key * 10);
    }
    EXPECT_EQ(map.GetModulus(), 7u);
    EXPECT_EQ(map.GetAllocatedBuckets(), 37u);
    map.Insert(100, 1000); // 8 keys: re-spread over 17, still without allocating
    EXPECT_EQ(map.GetModulus(), 17u);
    EXPECT_EQ(map.GetAllocatedBuckets(), 37u);
    for (uint64_t key = 5; key < 12; ++key) {
        ASSERT_FALSE(map.Find(key).IsEnd()) << key;
        EXPECT_EQ(map.Find(key)->value, key * 10);
    }

    // Many more keys: every boundary rehashes to the next prime and nothing is lost.
    for (uint64_t key = 1000; key < 5000; ++key) {
        map.Insert(key, key);
        ASSERT_EQ(map.GetModulus(), qel::HashTable::NextPrime(map.GetCount()));
    }
    EXPECT_EQ(map.GetModulus(), 6151u);
    for (uint64_t key = 1000; key < 5000; ++key) {
        ASSERT_TRUE(map.Contains(key)) << key;
    }
}

TEST(HashMapTest, InsertFindOrAddAndEraseKey) {
    qel::HashMap64<uint64_t> map;
    auto first = map.Insert(42, 1);
    auto again = map.Insert(42, 2);
    EXPECT_EQ(again.GetNode(), first.GetNode());
    EXPECT_EQ(again->value, 1u); // the existing value is kept
    EXPECT_EQ(map.GetCount(), 1u);

    uint64_t* added = map.FindOrAdd(7);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(*added, 0u);
    *added = 70;
    EXPECT_EQ(map.FindOrAdd(7), added);
    EXPECT_EQ(map.GetCount(), 2u);

    // Keys that share a bucket (same remainder) are told apart.
    const uint64_t collider = 7 + map.GetModulus();
    *map.FindOrAdd(collider) = 99;
    EXPECT_EQ(*map.FindOrAdd(7), 70u);

    EXPECT_EQ(map.EraseKey(12345), 0u);
    EXPECT_EQ(map.GetCount(), 3u);
    EXPECT_EQ(map.EraseKey(7), 1u);
    EXPECT_TRUE(map.Find(7).IsEnd());
    EXPECT_EQ(map.Find(collider)->value, 99u);

    qel::HashMap32<std::string> names; // 32-bit keys, values that own memory
    *names.FindOrAdd(0xFFFFFFFFu) = "a value long enough to be allocated on the heap";
    names.Insert(3, "three");
    EXPECT_EQ(names.Find(0xFFFFFFFFu)->GetKey(), 0xFFFFFFFFu);
    EXPECT_EQ(names.Find(3)->value, "three");
}

TEST(HashMapTest, EraseWhileIteratingVisitsEveryNodeOnce) {
    qel::HashMap64<std::string> map;
    for (uint64_t key = 0; key < 200; ++key) {
        map.Insert(key * 37, "value of a key, long enough to be allocated " + std::to_string(key));
    }
    std::set<uint64_t> visited;
    for (auto it = map.Begin(); !it.IsEnd();) {
        EXPECT_TRUE(visited.insert(it->key).second);
        if ((it->key / 37) % 2 == 0) {
            it = map.Erase(it);
        } else {
            ++it;
        }
    }
    EXPECT_EQ(visited.size(), 200u);
    EXPECT_EQ(map.GetCount(), 100u);
    uint64_t remaining = 0;
    for (auto& node : map) {
        EXPECT_EQ((node.key / 37) % 2, 1u);
        ++remaining;
    }
    EXPECT_EQ(remaining, 100u);

    const uint64_t allocated = map.GetAllocatedBuckets();
    for (auto it = map.Begin(); !it.IsEnd();) {
        it = map.Erase(it);
    }
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetModulus(), 1u); // emptied by erasing
    EXPECT_EQ(map.GetAllocatedBuckets(), allocated);
    EXPECT_TRUE(map.Erase(map.End()).IsEnd());
}

TEST(HashMapTest, SetInsertReportsWhetherItInserted) {
    qel::HashSet64 set;
    auto first = set.Insert(0x123456789ABCDEFull);
    EXPECT_TRUE(first.inserted);
    auto second = set.Insert(0x123456789ABCDEFull);
    EXPECT_FALSE(second.inserted);
    EXPECT_EQ(second.iterator.GetNode(), first.iterator.GetNode());
    EXPECT_EQ(set.GetCount(), 1u);
    EXPECT_EQ(set.EraseKey(0x123456789ABCDEFull), 1u);
    EXPECT_EQ(set.GetModulus(), 1u);
    EXPECT_FALSE(set.Contains(0x123456789ABCDEFull));
}

TEST(HashMapTest, TableThatIsNotGrowableKeepsItsBucketArray) {
    qel::HashSet64 set;
    set.SetGrowable(false);
    for (uint64_t key = 0; key < 100; ++key) {
        set.Insert(key);
    }
    EXPECT_EQ(set.GetAllocatedBuckets(), 17u);
    EXPECT_EQ(set.GetModulus(), 17u);
    for (uint64_t key = 0; key < 100; ++key) {
        ASSERT_TRUE(set.Contains(key));
    }
    // Emptied and refilled, it re-spreads within its 17 buckets (7, then 17).
    set.Clear();
    for (uint64_t key = 0; key < 5; ++key) {
        set.Insert(key);
    }
    EXPECT_EQ(set.GetModulus(), 7u);
    for (uint64_t key = 5; key < 40; ++key) {
        set.Insert(key);
    }
    EXPECT_EQ(set.GetModulus(), 17u);
    EXPECT_EQ(set.GetAllocatedBuckets(), 17u);
}

// Nodes are pushed onto the front of their bucket: newest first, and a rehash (which takes each old
// chain from its front) reverses the order of keys that meet again in one bucket.
TEST(HashMapTest, BucketChainsAreNewestFirstAndRehashReversesThem) {
    qel::HashSet64 set;
    const uint64_t a = 1;
    const uint64_t b = 1 + 17 * 37; // bucket 1 both modulo 17 and modulo 37
    set.Insert(a);
    set.Insert(b);
    auto it = set.Begin();
    EXPECT_EQ(it->key, b);
    EXPECT_EQ((++it)->key, a);

    for (uint64_t key = 2; set.GetCount() < 18; ++key) {
        set.Insert(key);
    }
    ASSERT_EQ(set.GetModulus(), 37u);
    it = set.Begin(); // bucket 0 is empty (keys 2 to 17 fill buckets 2 to 17)
    EXPECT_EQ(it->key, a);
    EXPECT_EQ((++it)->key, b);
    EXPECT_EQ((++it)->key, 2u);
}
