#include "game/shell/NetworkingInfoTables.h"

#include "engine/core/container/HashMap.h"
#include "game/shell/Gameloop.h"

#include <cstring>

namespace {

struct NetworkingInfoTables {
    qel::HashSet<uint32_t> setA;
    qel::HashMap<uint32_t, const uint8_t*> mapB;
    qel::HashMap<uint32_t, uint16_t> mapC;
    qel::HashMap<uint32_t, const uint8_t*> mapD;
    qel::HashSet<uint32_t> setE;
    bool loaded = false;
};

NetworkingInfoTables& NetInfoTables() {
    static NetworkingInfoTables tables;
    return tables;
}

template <typename T> T NetInfoRead(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

// The table's entries and count; no entries when its pointer is null.
const uint8_t* NetInfoTable(const uint8_t* record, uint32_t pointerAt, uint32_t countAt, uint32_t* count) {
    const uint8_t* table = NetInfoRead<const uint8_t*>(record + pointerAt);
    *count = table != nullptr ? NetInfoRead<uint32_t>(record + countAt) : 0;
    return table;
}

} // namespace

void BuildNetworkingInfoTables() {
    BuildNetworkingInfoTablesFromRecord(Gameloop::GetGlobalData(Gameloop::GlobalData_NetworkingInfo).data);
}

void BuildNetworkingInfoTablesFromRecord(const void* recordData) {
    namespace L = NetworkingInfoTableLayout;
    NetworkingInfoTables& tables = NetInfoTables();
    tables.setA.Clear();
    tables.mapB.Clear();
    tables.mapC.Clear();
    tables.mapD.Clear();
    tables.setE.Clear();
    tables.loaded = recordData != nullptr;
    if (recordData == nullptr) {
        return;
    }
    const auto* record = static_cast<const uint8_t*>(recordData);
    uint32_t count = 0;
    const uint8_t* table = NetInfoTable(record, L::SetA, L::SetACount, &count);
    for (uint32_t i = 0; i < count; ++i) {
        tables.setA.Insert(NetInfoRead<uint16_t>(table + i * 2u));
    }
    table = NetInfoTable(record, L::TableB, L::TableBCount, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = table + size_t(i) * L::TableBRecordSize;
        tables.mapB.Insert(NetInfoRead<uint16_t>(entry), entry);
    }
    table = NetInfoTable(record, L::TableC, L::TableCCount, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = table + size_t(i) * L::TableCRecordSize;
        tables.mapC.Insert(NetInfoRead<uint16_t>(entry),
                           NetInfoRead<uint16_t>(entry + L::TableCTranslatedId));
    }
    table = NetInfoTable(record, L::TableD, L::TableDCount, &count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry = table + size_t(i) * L::TableDRecordSize;
        tables.mapD.Insert(NetInfoRead<uint16_t>(entry), entry);
    }
    table = NetInfoTable(record, L::SetE, L::SetECount, &count);
    for (uint32_t i = 0; i < count; ++i) {
        tables.setE.Insert(NetInfoRead<uint16_t>(table + i * 2u));
    }
}

bool IsReplicatedNamedValue(uint16_t symbol) {
    return !NetInfoTables().setA.Contains(symbol);
}

bool IsUnlistedObjectId(uint16_t id) {
    return !NetInfoTables().setE.Contains(id);
}

const void* FindNetworkingSymbolRecord(uint16_t key) {
    auto it = NetInfoTables().mapB.Find(key);
    return it.IsEnd() ? nullptr : it->value;
}

const void* FindNetworkingKeyRecord(uint32_t key) {
    const NetworkingInfoTables& tables = NetInfoTables();
    if (!tables.loaded) {
        return nullptr;
    }
    auto it = tables.mapD.Find(key);
    return it.IsEnd() ? nullptr : it->value;
}

uint16_t FindTranslatedNetworkingId(uint16_t id) {
    auto it = NetInfoTables().mapC.Find(id);
    return it.IsEnd() ? id : it->value;
}
