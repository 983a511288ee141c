#include "engine/core/container/Array.h"

#include "engine/core/container/RCObject.h"
#include "engine/core/container/RCPtr.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

template <typename T> std::vector<T> ArrayContents(const qel::Array<T>& array) {
    return std::vector<T>(array.begin(), array.end());
}

// Values of both element kinds: bytes moved as bytes, and objects moved as objects.
template <typename T> T ArrayValue(int i);
template <> uint64_t ArrayValue<uint64_t>(int i) {
    return uint64_t(i) * 1000 + 7;
}
template <> std::string ArrayValue<std::string>(int i) {
    return "element number " + std::to_string(i) + " with text long enough to live on the heap";
}

} // namespace

template <typename T> class ArrayTypedTest : public ::testing::Test {};
using ArrayElementTypes = ::testing::Types<uint64_t, std::string>;
TYPED_TEST_SUITE(ArrayTypedTest, ArrayElementTypes);

TEST(ArrayTest, PushBackDoublesFromOneAndResizeNeverShrinks) {
    qel::Array<uint32_t> array;
    std::vector<uint32_t> capacities;
    for (uint32_t i = 0; i < 5; ++i) {
        array.PushBack(i);
        capacities.push_back(array.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<uint32_t>{1, 2, 4, 4, 8}));

    array.Resize(3, 0);
    EXPECT_EQ(array.GetCount(), 3u);
    EXPECT_EQ(array.GetCapacity(), 8u);

    array.Resize(11, 9); // past the capacity: exactly n
    EXPECT_EQ(array.GetCapacity(), 11u);
    EXPECT_EQ(ArrayContents(array), (std::vector<uint32_t>{0, 1, 2, 9, 9, 9, 9, 9, 9, 9, 9}));

    array.Reserve(5); // below the capacity: nothing
    EXPECT_EQ(array.GetCapacity(), 11u);
    array.Reserve(20);
    EXPECT_EQ(array.GetCapacity(), 20u);
    EXPECT_EQ(array.GetCount(), 11u);
}

TYPED_TEST(ArrayTypedTest, PushBackOfOwnElementWhileGrowing) {
    qel::Array<TypeParam> array;
    array.PushBack(ArrayValue<TypeParam>(0));
    for (int i = 0; i < 6; ++i) {
        array.PushBack(array[0]); // the storage it lives in is replaced during this call at 1, 2 and 4
    }
    ASSERT_EQ(array.GetCount(), 7u);
    for (const auto& element : array) {
        EXPECT_EQ(element, ArrayValue<TypeParam>(0));
    }
}

TYPED_TEST(ArrayTypedTest, EraseAndInsertRanges) {
    auto v = [](int i) { return ArrayValue<TypeParam>(i); };
    qel::Array<TypeParam> array;
    for (int i = 0; i < 6; ++i) {
        array.PushBack(v(i));
    }
    // Erase [1, 3): the rest moves down.
    TypeParam* at = array.EraseRange(array.begin() + 1, array.begin() + 3);
    EXPECT_EQ(at, array.begin() + 1);
    EXPECT_EQ(ArrayContents(array), (std::vector<TypeParam>{v(0), v(3), v(4), v(5)}));
    EXPECT_EQ(array.GetCapacity(), 8u);

    // In place (count 4 + 2 fits capacity 8): the position is returned unchanged.
    const TypeParam outside[] = {v(10), v(11), v(12), v(13), v(14), v(15)};
    TypeParam* position = array.begin() + 1;
    EXPECT_EQ(array.InsertRange(position, outside, outside + 2), position);
    EXPECT_EQ(ArrayContents(array), (std::vector<TypeParam>{v(0), v(10), v(11), v(3), v(4), v(5)}));

    // Growing: capacity max(2 * 8, 6 + 6) and the new position in the new storage.
    TypeParam* inserted = array.InsertRange(array.begin() + 6, outside, outside + 6);
    EXPECT_EQ(array.GetCapacity(), 16u);
    EXPECT_EQ(inserted, array.begin() + 6);
    EXPECT_EQ(array.GetCount(), 12u);
    EXPECT_EQ(array[11], v(15));

    // A range from the array itself, inserted before its own position (it shifts while inserting).
    qel::Array<TypeParam> self;
    for (int i = 0; i < 4; ++i) {
        self.PushBack(v(i));
    }
    self.InsertRange(self.begin(), self.begin() + 1, self.begin() + 3);
    EXPECT_EQ(ArrayContents(self), (std::vector<TypeParam>{v(1), v(2), v(0), v(1), v(2), v(3)}));
    self.InsertRange(self.begin() + 2, self.begin(), self.end()); // and while it has to grow
    EXPECT_EQ(ArrayContents(self), (std::vector<TypeParam>{v(1), v(2), v(1), v(2), v(0), v(1), v(2), v(3),
                                                           v(0), v(1), v(2), v(3)}));
}

TEST(ArrayTest, CopiesAllocateExactlyTheCount) {
    qel::Array<std::string> source;
    for (int i = 0; i < 5; ++i) {
        source.PushBack(ArrayValue<std::string>(i));
    }
    qel::Array<std::string> copy(source);
    EXPECT_EQ(copy.GetCapacity(), 5u);
    EXPECT_EQ(ArrayContents(copy), ArrayContents(source));

    qel::Array<std::string> empty;
    qel::Array<std::string> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.GetCapacity(), 0u);

    copy = empty;
    EXPECT_EQ(copy.GetCount(), 0u);
    EXPECT_EQ(copy.GetCapacity(), 0u);

    qel::Array<std::string>& alias = source;
    source = alias; // self-assignment changes nothing
    EXPECT_EQ(source.GetCount(), 5u);
    EXPECT_EQ(source[4], ArrayValue<std::string>(4));
}

namespace {

struct ArrayCountedObject : qel::RCObject {
    explicit ArrayCountedObject(int* destroyed) : m_destroyed(destroyed) {}
    ~ArrayCountedObject() override { ++*m_destroyed; }
    int* m_destroyed;
};

} // namespace

// Elements that count references keep exactly one reference each through growth, erasure and
// destruction of the array.
TEST(ArrayTest, CountedPointersKeepTheirReferencesThroughGrowth) {
    int destroyed = 0;
    auto* first = new ArrayCountedObject(&destroyed);
    {
        qel::Array<qel::RCPtr<ArrayCountedObject>> array;
        for (int i = 0; i < 9; ++i) {
            array.PushBack(
                qel::RCPtr<ArrayCountedObject>(i == 0 ? first : new ArrayCountedObject(&destroyed)));
        }
        EXPECT_EQ(first->GetRefCount(), 1);
        EXPECT_EQ(destroyed, 0);
        array.EraseRange(array.begin() + 1, array.begin() + 4);
        EXPECT_EQ(destroyed, 3);
        array.Resize(2);
        EXPECT_EQ(destroyed, 7);
        EXPECT_EQ(first->GetRefCount(), 1);
    }
    EXPECT_EQ(destroyed, 9);
}
