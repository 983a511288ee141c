// Named-value records (the conversions between kinds, computed values, the change rules of a store) and the
// value maps (look-up with the canonical-id rule, growth that keeps addresses, erasure, the global table).
#include "engine/object/NamedValue.h"

#include "engine/object/tests/NamedValueTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

using qel::NamedValue;
using qel::NamedValueMap;
using qel::Symbol;
using qel::Vector3;

void ExpectNamedVector(const Vector3& v, float x, float y, float z, float w) {
    if (std::isnan(x)) {
        EXPECT_TRUE(std::isnan(v.x));
    } else {
        EXPECT_FLOAT_EQ(v.x, x);
    }
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

// Computed values read their context: a vector of four floats, or a counter the reads raise.
const float* NamedComputeVector(float* result, void* context) {
    const float* source = static_cast<const float*>(context);
    for (int i = 0; i < 4; ++i) {
        result[i] = source[i];
    }
    return result;
}
int32_t NamedComputeInt(void* context) {
    return *static_cast<int32_t*>(context);
}
float NamedComputeFloat(void* context) {
    return *static_cast<float*>(context);
}
bool NamedComputeBool(void* context) {
    return *static_cast<bool*>(context);
}
int g_namedValueReads = 0;
int32_t NamedCountingInt(void*) {
    return ++g_namedValueReads;
}

struct NamedConversionRow {
    std::string name;
    NamedValue value;
    bool b;
    float f;
    int32_t i;
    Vector3 vector;
    Vector3 vector4;
};

TEST(NamedValueTest, EveryTagConvertsToEveryReadKind) {
    static float vec5[4] = {9.0f, 8.0f, 7.0f, 6.0f};
    static float vec6[4] = {0.5f, 1.0f, 2.0f, 3.0f};
    static int32_t int7 = -4;
    static float float8 = 3.9f;
    static bool bool9 = true;
    std::vector<NamedConversionRow> rows;
    auto row = [&](const char* name, auto set, bool b, float f, int32_t i, Vector3 v, Vector3 v4) {
        NamedValue value;
        set(value);
        rows.push_back({name, value, b, f, i, v, v4});
    };
    row("0 three floats", [](NamedValue& v) { v.SetVector4(1.5f, 2, 3, 4); v.tag = NamedValue::Tag_Vector3; },
        true, 1.5f, 1, {1.5f, 2, 3, 0}, {1.5f, 2, 3, 4});
    row("1 four floats", [](NamedValue& v) { v.SetVector4(1, 2, 3, 4); }, true, 1.0f, 1, {1, 2, 3, 0}, {1, 2, 3, 4});
    row("1 negative x", [](NamedValue& v) { v.SetVector4(-2.7f, 5, 6, 7); }, true, -2.7f, -2, {-2.7f, 5, 6, 0},
        {-2.7f, 5, 6, 7});
    row("2 integer", [](NamedValue& v) { v.SetInt(7); }, true, 7.0f, 7, {7, 0, 0, 0}, {7, 0, 0, 0});
    row("2 zero", [](NamedValue& v) { v.SetInt(0); }, false, 0.0f, 0, {}, {});
    row("3 float", [](NamedValue& v) { v.SetFloat(-2.7f); }, true, -2.7f, -2, {-2.7f, 0, 0, 0}, {-2.7f, 0, 0, 0});
    row("3 not a number", [](NamedValue& v) { v.SetFloat(std::numeric_limits<float>::quiet_NaN()); }, false,
        std::numeric_limits<float>::quiet_NaN(), 0, {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0});
    row("4 bool", [](NamedValue& v) { v.SetBool(true); }, true, 1.0f, 1, {1, 0, 0, 0}, {1, 0, 0, 0});
    row("5 computed three floats", [](NamedValue& v) { v.BindVector3(&NamedComputeVector, vec5); }, true, 9.0f, 9,
        {9, 8, 7, 6}, {9, 8, 7, 0});
    row("6 computed four floats", [](NamedValue& v) { v.BindVector4(&NamedComputeVector, vec6); }, true, 0.5f, 0,
        {0.5f, 1, 2, 3}, {0.5f, 1, 2, 3});
    row("7 computed integer", [](NamedValue& v) { v.BindInt(&NamedComputeInt, &int7); }, true, -4.0f, -4, {-4, 0, 0, 0},
        {-4, 0, 0, 0});
    row("8 computed float", [](NamedValue& v) { v.BindFloat(&NamedComputeFloat, &float8); }, true, 3.9f, 3,
        {3.9f, 0, 0, 0}, {3.9f, 0, 0, 0});
    row("9 computed bool", [](NamedValue& v) { v.BindBool(&NamedComputeBool, &bool9); }, true, 1.0f, 1, {1, 0, 0, 0},
        {1, 0, 0, 0});
    row("computed without a function", [](NamedValue& v) { v.BindFloat(nullptr, nullptr); }, false, 0.0f, 0, {}, {});
    row("tag 10", [](NamedValue& v) { v.SetVector4(1, 2, 3, 4); v.tag = 10; }, false, 0.0f, 0, {}, {});
    row("tag -1", [](NamedValue& v) { v.SetInt(5); v.tag = -1; }, false, 0.0f, 0, {}, {});

    for (const NamedConversionRow& r : rows) {
        SCOPED_TRACE(r.name);
        const NamedValue before = r.value;
        EXPECT_EQ(r.value.GetBool(), r.b);
        if (std::isnan(r.f)) {
            EXPECT_TRUE(std::isnan(r.value.GetFloat()));
        } else {
            EXPECT_FLOAT_EQ(r.value.GetFloat(), r.f);
        }
        EXPECT_EQ(r.value.GetInt(), r.i);
        ExpectNamedVector(r.value.GetVector(), r.vector.x, r.vector.y, r.vector.z, r.vector.w);
        ExpectNamedVector(r.value.GetVector4(), r.vector4.x, r.vector4.y, r.vector4.z, r.vector4.w);
        // Reads never change the record.
        EXPECT_EQ(std::memcmp(&before, &r.value, sizeof(NamedValue)), 0);
    }
}

TEST(NamedValueTest, ComputedValuesCallTheirFunctionOnEveryRead) {
    g_namedValueReads = 0;
    NamedValue value;
    value.BindInt(&NamedCountingInt, nullptr);
    EXPECT_EQ(value.GetInt(), 1);
    EXPECT_EQ(value.GetInt(), 2);
    EXPECT_FLOAT_EQ(value.GetFloat(), 3.0f);
    EXPECT_TRUE(value.GetBool());
    EXPECT_EQ(g_namedValueReads, 4);
    // A stored write replaces the binding.
    value.SetFloat(0.25f);
    EXPECT_FLOAT_EQ(value.GetFloat(), 0.25f);
    EXPECT_EQ(g_namedValueReads, 4);
}

TEST(NamedValueTest, TruncationSaturatesInsteadOfOverflowing) {
    EXPECT_EQ(qel::TruncateToInt(-2.7f), -2);
    EXPECT_EQ(qel::TruncateToInt(3e10f), INT32_MAX);
    EXPECT_EQ(qel::TruncateToInt(-3e10f), INT32_MIN);
    EXPECT_EQ(qel::TruncateToInt(std::numeric_limits<float>::infinity()), INT32_MAX);
}

TEST(NamedValueTest, StoreCountsChangesByTagAndByField) {
    struct Row {
        const char* name;
        void (*start)(NamedValue&);
        void (*incoming)(NamedValue&);
        bool changed;
    };
    const Row rows[] = {
        {"float within 0.001", [](NamedValue& v) { v.SetFloat(1.0f); }, [](NamedValue& v) { v.SetFloat(1.0005f); },
         false},
        {"float by 0.002", [](NamedValue& v) { v.SetFloat(1.0f); }, [](NamedValue& v) { v.SetFloat(1.002f); }, true},
        {"int over an equal float", [](NamedValue& v) { v.SetFloat(3.0f); }, [](NamedValue& v) { v.SetInt(3); },
         true},
        {"same int", [](NamedValue& v) { v.SetInt(3); }, [](NamedValue& v) { v.SetInt(3); }, false},
        {"same bool", [](NamedValue& v) { v.SetBool(true); }, [](NamedValue& v) { v.SetBool(true); }, false},
        {"other bool", [](NamedValue& v) { v.SetBool(true); }, [](NamedValue& v) { v.SetBool(false); }, true},
        {"vector3 same xyz", [](NamedValue& v) { v.SetVector3(1, 2, 3); },
         [](NamedValue& v) { v.SetVector3(1, 2, 3); }, false},
        {"vector3 other z", [](NamedValue& v) { v.SetVector3(1, 2, 3); },
         [](NamedValue& v) { v.SetVector3(1, 2, 4); }, true},
        {"vector4 other w", [](NamedValue& v) { v.SetVector4(1, 2, 3, 4); },
         [](NamedValue& v) { v.SetVector4(1, 2, 3, 5); }, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        NamedValue stored;
        r.start(stored);
        NamedValue incoming;
        r.incoming(incoming);
        EXPECT_EQ(stored.Store(incoming), r.changed);
        EXPECT_EQ(stored.tag, incoming.tag);
        EXPECT_FLOAT_EQ(stored.GetFloat(), incoming.GetFloat());
    }
    // A three-float write over four floats keeps the fourth.
    NamedValue stored;
    stored.SetVector4(1, 2, 3, 4);
    NamedValue incoming;
    incoming.SetVector3(5, 6, 7);
    EXPECT_TRUE(stored.Store(incoming));
    EXPECT_EQ(stored.tag, NamedValue::Tag_Vector3);
    ExpectNamedVector(stored.GetVector4(), 5, 6, 7, 4);
}

class NamedValueMapTest : public namedvalue_test::NamedValueFixture {};

TEST_F(NamedValueMapTest, FindOrAddCreatesAZeroFloatThatFindThenReturns) {
    NamedValueMap map;
    const Symbol door = Symbol::FromName("door");
    EXPECT_EQ(map.Find(door), nullptr);
    NamedValue* value = map.FindOrAdd(door);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->tag, NamedValue::Tag_Float);
    EXPECT_EQ(map.Find(door), value);
    EXPECT_EQ(map.FindOrAdd(door), value);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_FALSE(value->GetBool());
    EXPECT_EQ(value->GetInt(), 0);
    ExpectNamedVector(value->GetVector4(), 0, 0, 0, 0);
    EXPECT_EQ(map.GetBucketCount(), NamedValueMap::InitialBuckets);
    EXPECT_EQ(map.GetAllocatedBuckets(), NamedValueMap::ReservedBuckets);
}

TEST_F(NamedValueMapTest, ValuesKeepTheirAddressWhileTheMapGrows) {
    NamedValueMap map;
    std::vector<std::pair<Symbol, NamedValue*>> values;
    for (int i = 0; i < 500; ++i) {
        const Symbol symbol = Symbol::FromName(("value" + std::to_string(i)).c_str());
        NamedValue* value = map.FindOrAdd(symbol);
        value->SetInt(i);
        values.emplace_back(symbol, value);
    }
    EXPECT_GE(map.GetBucketCount(), 500u);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(map.Find(values[i].first), values[i].second);
        EXPECT_EQ(values[i].second->GetInt(), i);
    }
}

TEST_F(NamedValueMapTest, SymbolsOfOneCanonicalNameShareAnEntryInTheirBucket) {
    // "alarm" is made at run time; a later static table gives the same name a listed index, so both indexes
    // name one value. Which entry is found depends on the key's bucket.
    const char* base[] = {"first"};
    qel::SymbolManager::Get().LoadStaticTable(base, 1);
    const Symbol dynamicAlarm = Symbol::FromName("alarm");
    const char* content[] = {"first", "alarm"};
    qel::SymbolManager::Get().LoadStaticTable(content, 2);
    const Symbol staticAlarm = Symbol::FromIndex(2);
    ASSERT_NE(dynamicAlarm.index, staticAlarm.index);
    ASSERT_TRUE(dynamicAlarm == staticAlarm);

    NamedValueMap map;
    map.FindOrAdd(dynamicAlarm)->SetInt(5);
    const bool sameBucket = dynamicAlarm.index % map.GetBucketCount() == staticAlarm.index % map.GetBucketCount();
    EXPECT_EQ(map.Find(staticAlarm) != nullptr, sameBucket);
    EXPECT_EQ(map.Erase(staticAlarm), sameBucket ? 1u : 0u);

    // In a one-bucket map every index shares the bucket.
    qel::SymbolKeyedMap<int> single(1, 1);
    *single.FindOrAdd(dynamicAlarm) = 9;
    ASSERT_NE(single.Find(staticAlarm), nullptr);
    EXPECT_EQ(*single.Find(staticAlarm), 9);
    EXPECT_EQ(single.FindOrAdd(staticAlarm), single.Find(dynamicAlarm));
    EXPECT_EQ(single.Erase(staticAlarm), 1u);
    EXPECT_EQ(single.GetCount(), 0u);
}

TEST_F(NamedValueMapTest, EraseRemovesOnlyTheKeyAndAnEmptiedMapStillWorks) {
    NamedValueMap map;
    const Symbol a = Symbol::FromName("a");
    const Symbol b = Symbol::FromName("b");
    const Symbol missing = Symbol::FromName("missing");
    map.FindOrAdd(a)->SetInt(1);
    NamedValue* bValue = map.FindOrAdd(b);
    bValue->SetInt(2);
    EXPECT_EQ(map.Erase(missing), 0u);
    EXPECT_EQ(map.Erase(a), 1u);
    EXPECT_EQ(map.Erase(a), 0u);
    EXPECT_EQ(map.Find(a), nullptr);
    EXPECT_EQ(map.Find(b), bValue);
    EXPECT_EQ(map.Erase(b), 1u);
    EXPECT_EQ(map.GetCount(), 0u);
    EXPECT_EQ(map.GetBucketCount(), 1u);
    // Refilling after the map emptied finds every value again.
    for (int i = 0; i < 40; ++i) {
        map.FindOrAdd(Symbol::FromName(("again" + std::to_string(i)).c_str()))->SetInt(i);
    }
    for (int i = 0; i < 40; ++i) {
        const NamedValue* value = map.Find(Symbol::FromName(("again" + std::to_string(i)).c_str()));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->GetInt(), i);
    }
}

TEST_F(NamedValueMapTest, TheGlobalTableForgetsEveryValueWhenRemade) {
    const Symbol skip = Symbol::FromName("skipfasttravel");
    ASSERT_NE(NamedValueMap::GetGlobal(), nullptr);
    NamedValueMap::GetGlobal()->FindOrAdd(skip)->SetBool(true);
    EXPECT_EQ(NamedValueMap::GetGlobal()->GetAllocatedBuckets(), NamedValueMap::ReservedBuckets);
    NamedValueMap::DestroyGlobal();
    EXPECT_EQ(NamedValueMap::GetGlobal(), nullptr);
    NamedValueMap::DestroyGlobal(); // a second destroy does nothing
    NamedValueMap::CreateGlobal();
    ASSERT_NE(NamedValueMap::GetGlobal(), nullptr);
    EXPECT_EQ(NamedValueMap::GetGlobal()->Find(skip), nullptr);
}

} // namespace
