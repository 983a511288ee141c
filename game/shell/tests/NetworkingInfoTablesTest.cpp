#include "game/shell/NetworkingInfoTables.h"

#include "engine/object/NamedValue.h"
#include "engine/object/NamedValueComponent.h"
#include "game/shell/Gameloop.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

namespace L = NetworkingInfoTableLayout;

// A "GlobalNetworkingInfo" record over tables the test owns.
struct NetInfoTestRecord {
    uint8_t record[L::RecordSize] = {};
    std::vector<uint16_t> setA;
    std::vector<uint8_t> tableB;
    std::vector<uint8_t> tableC;
    std::vector<uint8_t> tableD;
    std::vector<uint16_t> setE;

    static void Put16(std::vector<uint8_t>& table, size_t at, uint16_t value) {
        std::memcpy(table.data() + at, &value, sizeof(value));
    }
    void AddB(uint16_t key) {
        tableB.resize(tableB.size() + L::TableBRecordSize);
        Put16(tableB, tableB.size() - L::TableBRecordSize, key);
    }
    void AddC(uint16_t id, uint16_t translated) {
        tableC.resize(tableC.size() + L::TableCRecordSize);
        Put16(tableC, tableC.size() - L::TableCRecordSize, id);
        Put16(tableC, tableC.size() - L::TableCRecordSize + L::TableCTranslatedId, translated);
    }
    void AddD(uint16_t key) {
        tableD.resize(tableD.size() + L::TableDRecordSize);
        Put16(tableD, tableD.size() - L::TableDRecordSize, key);
    }
    void Set(uint32_t pointerAt, uint32_t countAt, const void* table, uint32_t count) {
        std::memcpy(record + pointerAt, &table, sizeof(table));
        std::memcpy(record + countAt, &count, sizeof(count));
    }
    const void* Finish() {
        Set(L::SetA, L::SetACount, setA.empty() ? nullptr : setA.data(), uint32_t(setA.size()));
        Set(L::TableB, L::TableBCount, tableB.empty() ? nullptr : tableB.data(),
            uint32_t(tableB.size() / L::TableBRecordSize));
        Set(L::TableC, L::TableCCount, tableC.empty() ? nullptr : tableC.data(),
            uint32_t(tableC.size() / L::TableCRecordSize));
        Set(L::TableD, L::TableDCount, tableD.empty() ? nullptr : tableD.data(),
            uint32_t(tableD.size() / L::TableDRecordSize));
        Set(L::SetE, L::SetECount, setE.empty() ? nullptr : setE.data(), uint32_t(setE.size()));
        return record;
    }
};

TEST(NetworkingInfoTablesTest, TablesAnswerFromTheRecordAndDuplicatesKeepTheFirstEntry) {
    NetInfoTestRecord data;
    data.setA = {7, 9};
    data.AddB(3);
    data.AddB(3);
    data.AddC(20, 21);
    data.AddC(20, 99);
    data.AddD(5);
    data.setE = {40};
    BuildNetworkingInfoTablesFromRecord(data.Finish());

    EXPECT_FALSE(IsReplicatedNamedValue(7));
    EXPECT_TRUE(IsReplicatedNamedValue(8));
    EXPECT_EQ(FindNetworkingSymbolRecord(3), data.tableB.data());
    EXPECT_EQ(FindNetworkingSymbolRecord(4), nullptr);
    EXPECT_EQ(FindTranslatedNetworkingId(20), 21);
    EXPECT_EQ(FindTranslatedNetworkingId(22), 22);
    EXPECT_EQ(FindNetworkingKeyRecord(5), data.tableD.data());
    EXPECT_EQ(FindNetworkingKeyRecord(6), nullptr);
    EXPECT_FALSE(IsUnlistedObjectId(40));
    EXPECT_TRUE(IsUnlistedObjectId(41));

    // A rebuild replaces what the tables held.
    NetInfoTestRecord other;
    BuildNetworkingInfoTablesFromRecord(other.Finish());
    EXPECT_TRUE(IsReplicatedNamedValue(7));
    EXPECT_EQ(FindNetworkingSymbolRecord(3), nullptr);
    EXPECT_TRUE(IsUnlistedObjectId(40));
}

TEST(NetworkingInfoTablesTest, EmptyOrMissingTablesReplicateEverythingAndFindNothing) {
    // A table with a count but no pointer is empty.
    NetInfoTestRecord data;
    data.Finish();
    data.Set(L::SetA, L::SetACount, nullptr, 1000);
    data.Set(L::TableD, L::TableDCount, nullptr, 1000);
    BuildNetworkingInfoTablesFromRecord(data.record);
    EXPECT_TRUE(IsReplicatedNamedValue(0));
    EXPECT_TRUE(IsReplicatedNamedValue(65535));
    EXPECT_EQ(FindNetworkingKeyRecord(0), nullptr);

    // Without a loaded record every table is empty.
    NetInfoTestRecord keyed;
    keyed.AddD(5);
    BuildNetworkingInfoTablesFromRecord(keyed.Finish());
    ASSERT_NE(FindNetworkingKeyRecord(5), nullptr);
    BuildNetworkingInfoTablesFromRecord(nullptr);
    EXPECT_EQ(FindNetworkingKeyRecord(5), nullptr);
    EXPECT_TRUE(IsUnlistedObjectId(1));
}

// The named values read set A as their local-only names and table B's records {symbol, 2 reserved bytes,
// kind, threshold} as their replication rules, through the tables the game connects at initialisation.
TEST(NetworkingInfoTablesTest, NamedValueReplicationReadsTheLocalOnlySetAndTheRules) {
    Gameloop::CreateWorldNamedValues();
    NetInfoTestRecord data;
    data.setA = {7};
    data.AddB(3);
    const int32_t kind = 1;
    const float threshold = 12.5f;
    std::memcpy(data.tableB.data() + 4, &kind, sizeof(kind));
    std::memcpy(data.tableB.data() + 8, &threshold, sizeof(threshold));
    BuildNetworkingInfoTablesFromRecord(data.Finish());

    const qel::NamedValueComponent::ReplicationTables& tables = qel::NamedValueComponent::GetReplicationTables();
    ASSERT_NE(tables.isLocalOnly, nullptr);
    ASSERT_NE(tables.findRule, nullptr);
    EXPECT_TRUE(tables.isLocalOnly(7));
    EXPECT_FALSE(tables.isLocalOnly(3));
    int32_t foundKind = -1;
    float foundThreshold = 0.0f;
    EXPECT_TRUE(tables.findRule(3, &foundKind, &foundThreshold));
    EXPECT_EQ(foundKind, 1);
    EXPECT_FLOAT_EQ(foundThreshold, 12.5f);
    EXPECT_FALSE(tables.findRule(7, &foundKind, &foundThreshold));

    NetInfoTestRecord none;
    BuildNetworkingInfoTablesFromRecord(none.Finish());
    EXPECT_FALSE(tables.isLocalOnly(7));
    qel::NamedValueComponent::SetReplicationTables({});
    qel::NamedValueComponent::ForgetWellKnownSymbols();
    qel::NamedValueMap::DestroyGlobal();
}

} // namespace
