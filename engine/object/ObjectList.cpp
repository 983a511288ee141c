#include "engine/object/ObjectList.h"

#include "engine/core/LogChannel.h"
#include "engine/core/container/HashMap.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/object/GenericObject.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace qel {

namespace {

struct ObjectNamedSlot {
    char name[ObjectList::NamedSlotNameSize];
    ObjectRecord* record;
};

struct ObjectListState {
    // The list's names, sorted by ID.
    std::vector<ObjectListEntry> entries;
    // The file the list was read from (empty: set from text).
    std::string path;
    HashMap<uint32_t, ObjectRecord*> records;
    HashMap<uint32_t, ObjectTypeHandlers> handlers{17};
    ObjectNamedSlot slots[ObjectList::NamedSlotCount] = {};
    uint32_t slotsInUse = 0;
    ObjectInstanceFunction hooks[3] = {};
    int32_t waterFxSlot = -1;
    int32_t particleSlot = -1;
    int32_t generalBankSlot = -1;
    ObjectManager* manager = nullptr;

    // The records still filed go with the list at exit.
    ~ObjectListState() {
        for (auto it = records.Begin(); !it.IsEnd(); ++it) {
            delete it->value;
        }
    }
};

ObjectListState& ObjectListData() {
    static ObjectListState state;
    return state;
}

// One line of the text: [begin, end) without its line end.
struct ObjectListLine {
    const char* begin;
    const char* end;
};

// Splits at CR and LF (a run of them is one line end); a NUL ends the text.
std::vector<ObjectListLine> ObjectListSplitLines(const char* text, size_t size) {
    std::vector<ObjectListLine> lines;
    const char* at = text;
    const char* const stop = text + strnlen(text, size);
    while (at < stop) {
        while (at < stop && (*at == '\r' || *at == '\n')) {
            ++at;
        }
        const char* end = at;
        while (end < stop && *end != '\r' && *end != '\n') {
            ++end;
        }
        if (end > at) {
            lines.push_back({at, end});
        }
        at = end;
    }
    return lines;
}

bool ObjectListIsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// A decimal number as "%d" reads it: white space, an optional sign, digits. Answers the position after it,
// or null when there are no digits; values beyond 32 bits saturate (they are refused by their callers).
const char* ObjectListReadNumber(const char* at, const char* end, int64_t* value) {
    while (at < end && ObjectListIsSpace(*at)) {
        ++at;
    }
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) {
        negative = *at == '-';
        ++at;
    }
    if (at == end || *at < '0' || *at > '9') {
        return nullptr;
    }
    int64_t number = 0;
    for (; at < end && *at >= '0' && *at <= '9'; ++at) {
        number = std::min<int64_t>(number * 10 + (*at - '0'), int64_t(1) << 40);
    }
    *value = negative ? -number : number;
    return at;
}

// The text of a line for a message, cut to 40 characters.
std::string ObjectListQuote(const ObjectListLine& line) {
    return std::string(line.begin, std::min<size_t>(size_t(line.end - line.begin), 40));
}

// Every loaded object takes its name from the current list.
void ObjectListRefreshLoadedNames() {
    for (auto it = ObjectListData().records.Begin(); !it.IsEnd(); ++it) {
        ObjectList::SetObjectName(it->value);
    }
}

bool ObjectListSetEntries(const char* text, size_t size, const char* source) {
    std::vector<ObjectListEntry> entries;
    if (!ParseObjectList(text, size, source, &entries)) {
        return false;
    }
    ObjectListData().entries = std::move(entries);
    ObjectListRefreshLoadedNames();
    return true;
}

// Releases one reference of the file request of the object's path, when one exists.
void ObjectListReleaseByPath(uint32_t id) {
    if (id > ObjectList::GetCount()) {
        ObjectList::ReadObjectList();
    }
    const char* name = ObjectList::GetName(id);
    if (name == nullptr) {
        return;
    }
    ResolveEntry* entry = ResolveEntry::Find(ObjectList::DataPath(name).c_str());
    if (entry != nullptr) {
        ResolveEntry::Release(&entry);
    }
}

} // namespace

bool ParseObjectList(const char* text, size_t size, const char* source,
                     std::vector<ObjectListEntry>* entries) {
    const std::vector<ObjectListLine> lines = ObjectListSplitLines(text, text != nullptr ? size : 0);
    int64_t count = 0;
    if (lines.empty() || ObjectListReadNumber(lines[0].begin, lines[0].end, &count) == nullptr || count < 0) {
        ReportFatalError("Object list %s: the first line is not a count of object lines\n", source);
        return false;
    }
    if (uint64_t(count) > lines.size() - 1) {
        ReportFatalError("Object list %s declares %lld object lines, but only %zu follow\n", source,
                         static_cast<long long>(count), lines.size() - 1);
        return false;
    }
    std::vector<ObjectListEntry> read;
    read.reserve(size_t(count));
    for (size_t i = 1; i <= size_t(count); ++i) {
        const ObjectListLine& line = lines[i];
        int64_t id = 0;
        const char* at = ObjectListReadNumber(line.begin, line.end, &id);
        if (at == nullptr || at == line.end || *at != ',') {
            ReportFatalError("Object list %s, line %zu: \"%s\" is not \"<id>,<name>\"\n", source, i + 1,
                             ObjectListQuote(line).c_str());
            return false;
        }
        if (id < 1 || id > int64_t(ObjectList::MaxObjectID)) {
            ReportFatalError("Object list %s, line %zu: object ID %lld is outside 1 to %u\n", source, i + 1,
                             static_cast<long long>(id), ObjectList::MaxObjectID);
            return false;
        }
        ++at;
        while (at < line.end && ObjectListIsSpace(*at)) {
            ++at;
        }
        const char* nameEnd = at;
        while (nameEnd < line.end && !ObjectListIsSpace(*nameEnd) && *nameEnd != ',') {
            ++nameEnd;
        }
        if (nameEnd == at) {
            ReportFatalError("Object list %s, line %zu: object ID %lld has no name\n", source, i + 1,
                             static_cast<long long>(id));
            return false;
        }
        read.push_back({uint32_t(id), std::string(at, nameEnd)});
    }
    // Sorted by ID; of lines with the same ID the later one holds.
    std::stable_sort(read.begin(), read.end(),
                     [](const ObjectListEntry& a, const ObjectListEntry& b) { return a.id < b.id; });
    std::vector<ObjectListEntry> unique;
    unique.reserve(read.size());
    for (ObjectListEntry& entry : read) {
        if (!unique.empty() && unique.back().id == entry.id) {
            unique.back() = std::move(entry);
        } else {
            unique.push_back(std::move(entry));
        }
    }
    *entries = std::move(unique);
    return true;
}

void ObjectList::Create() {
    Reset();
}

bool ObjectList::Load(const char* path) {
    uint64_t size = 0;
    void* text = LoadWholeFile(path, 0, false, &size);
    if (text == nullptr) {
        return false;
    }
    const bool read = ObjectListSetEntries(static_cast<const char*>(text), size_t(size), path);
    ::operator delete(text);
    if (read) {
        ObjectListData().path = path;
    }
    return read;
}

bool ObjectList::ReadObjectList() {
    const std::string path = ObjectListData().path;
    return !path.empty() && Load(path.c_str());
}

bool ObjectList::SetFromText(const char* text, size_t size) {
    if (!ObjectListSetEntries(text, size, "(text)")) {
        return false;
    }
    ObjectListData().path.clear();
    return true;
}

uint32_t ObjectList::GetCount() {
    const std::vector<ObjectListEntry>& entries = ObjectListData().entries;
    return entries.empty() ? 0 : entries.back().id;
}

const char* ObjectList::GetName(uint32_t id) {
    if (id == 0) {
        return nullptr;
    }
    if (id > GetCount()) {
        ReadObjectList();
    }
    const std::vector<ObjectListEntry>& entries = ObjectListData().entries;
    auto it = std::lower_bound(entries.begin(), entries.end(), id,
                               [](const ObjectListEntry& entry, uint32_t key) { return entry.id < key; });
    return it != entries.end() && it->id == id ? it->name.c_str() : nullptr;
}

uint32_t ObjectList::FindIDByName(const char* name) {
    if (name == nullptr) {
        return 0;
    }
    for (const ObjectListEntry& entry : ObjectListData().entries) {
        if (strcasecmp(entry.name.c_str(), name) == 0) {
            return entry.id;
        }
    }
    return 0;
}

std::string ObjectList::DataPath(const char* name) {
    return std::string(GetDataRootPath()) + name + ".drm";
}

bool ObjectList::RequestLoadEx(uint32_t id, void (*callback)(void*, void*, void*, ResolveEntry*),
                               void* context, void* value, uint32_t priority, bool flag) {
    if (ObjectRecord* record = FindRecord(id); record != nullptr && record->state != 0 && record->owner) {
        ResolveEntry* entry = static_cast<ResolveEntry*>(record->owner);
        ResolveEntry::AddRef(&entry);
        return true;
    }
    const char* name = GetName(id);
    if (name != nullptr) {
        ResolveEntry::Request(DataPath(name).c_str(), callback, context, value, nullptr, nullptr, nullptr, 0,
                              priority, flag);
    }
    return false;
}

bool ObjectList::RequestLoad(uint32_t id) {
    return RequestLoadEx(id, &ResolveEntry::AssignOwner, nullptr, nullptr, 3, false);
}

void ObjectList::Release(uint32_t id) {
    ObjectRecord* record = FindRecord(id);
    if (record == nullptr || record->state == 0) {
        ObjectListReleaseByPath(id);
    } else if (record->state == 1) {
        ObjectListReleaseByPath(record->id);
    } else if (record->owner != nullptr && record->data != nullptr) {
        ResolveEntry* entry = static_cast<ResolveEntry*>(record->owner);
        ResolveEntry::Release(&entry);
    }
}

ObjectRecord* ObjectList::GetLoaded(uint32_t id) {
    ObjectRecord* record = FindRecord(id);
    return record != nullptr && record->state != 0 ? record : nullptr;
}

void* ObjectList::GetLoadedData(uint32_t id) {
    ObjectRecord* record = GetLoaded(id);
    return record != nullptr ? record->data : nullptr;
}

ObjectRecord* ObjectList::GetLoadedOrRequest(uint32_t id) {
    if (ObjectRecord* record = GetLoaded(id)) {
        return record;
    }
    RequestLoad(id);
    return nullptr;
}

ObjectRecord* ObjectList::FindRecord(uint32_t id) {
    auto it = ObjectListData().records.Find(id);
    return it.IsEnd() ? nullptr : it->value;
}

ObjectRecord* ObjectList::AddRecord(uint32_t id) {
    ObjectRecord** slot = ObjectListData().records.FindOrAdd(id);
    if (slot == nullptr) {
        return nullptr;
    }
    delete *slot;
    *slot = new ObjectRecord();
    return *slot;
}

void ObjectList::RemoveRecord(uint32_t id) {
    auto it = ObjectListData().records.Find(id);
    if (it.IsEnd()) {
        return;
    }
    delete it->value;
    ObjectListData().records.Erase(it);
}

uint32_t ObjectList::GetRecordCount() {
    return uint32_t(ObjectListData().records.GetCount());
}

void ObjectList::SetObjectName(ObjectRecord* record) {
    if (record == nullptr) {
        return;
    }
    record->name = GetName(record->id);
    if (record->data != nullptr && record->size >= ObjectData_Name + sizeof(const char*)) {
        memcpy(record->data + ObjectData_Name, &record->name, sizeof(const char*));
    }
}

int32_t ObjectList::AddNamedSlot(const char* name) {
    ObjectListState& state = ObjectListData();
    if (name == nullptr || state.slotsInUse >= NamedSlotCount || strlen(name) >= NamedSlotNameSize) {
        return -1;
    }
    ObjectNamedSlot& slot = state.slots[state.slotsInUse];
    memset(slot.name, 0, sizeof(slot.name));
    memcpy(slot.name, name, strlen(name));
    slot.record = nullptr;
    return int32_t(state.slotsInUse++);
}

void ObjectList::BindNamedSlot(ObjectRecord* record) {
    if (record == nullptr || record->name == nullptr) {
        return;
    }
    ObjectListState& state = ObjectListData();
    for (uint32_t i = 0; i < state.slotsInUse; ++i) {
        if (strcasecmp(state.slots[i].name, record->name) == 0) {
            state.slots[i].record = record;
            return;
        }
    }
}

int32_t ObjectList::ClearNamedObjectSlot(const ObjectRecord* record) {
    ObjectListState& state = ObjectListData();
    for (uint32_t i = 0; i < state.slotsInUse; ++i) {
        if (state.slots[i].record == record) {
            state.slots[i].record = nullptr;
            return int32_t(i);
        }
    }
    return int32_t(state.slotsInUse);
}

void ObjectList::ClearNamedSlots() {
    ObjectListState& state = ObjectListData();
    for (uint32_t i = 0; i < state.slotsInUse; ++i) {
        state.slots[i].record = nullptr;
    }
}

ObjectRecord* ObjectList::GetNamedSlotObject(int32_t index) {
    const ObjectListState& state = ObjectListData();
    return index >= 0 && uint32_t(index) < state.slotsInUse ? state.slots[index].record : nullptr;
}

uint32_t ObjectList::GetNamedSlotCount() {
    return ObjectListData().slotsInUse;
}

ObjectTypeHandlers* ObjectList::FindOrAddHandler(int32_t type) {
    return ObjectListData().handlers.FindOrAdd(uint32_t(type));
}

const ObjectTypeHandlers* ObjectList::FindHandler(int32_t type) {
    auto it = ObjectListData().handlers.Find(uint32_t(type));
    return it.IsEnd() ? nullptr : &it->value;
}

ObjectTypeHandlers* ObjectList::RegisterObjectType(int32_t type, const ObjectTypeHandlers& handlers) {
    UnregisterObjectType(type);
    ObjectTypeHandlers* record = FindOrAddHandler(type);
    if (record != nullptr) {
        *record = handlers;
    }
    return record;
}

uint32_t ObjectList::UnregisterObjectType(int32_t type) {
    return uint32_t(ObjectListData().handlers.EraseKey(uint32_t(type)));
}

namespace {

void ObjectTypeEmptyInit(Instance*, uint32_t*) {}

int32_t ObjectListEngineSlot(const char* name) {
    const ObjectListState& state = ObjectListData();
    for (uint32_t i = 0; i < state.slotsInUse; ++i) {
        if (strcmp(state.slots[i].name, name) == 0) {
            return int32_t(i);
        }
    }
    return ObjectList::AddNamedSlot(name);
}

} // namespace

void ObjectList::RegisterEngineTypes() {
    RegisterObjectType(ObjectType_None, ObjectTypeHandlers());
    // The generic object: only the query and message functions.
    RegisterObjectType(ObjectType_Generic,
                       {nullptr, nullptr, nullptr, 0, nullptr, &GenericObjectQuery, &GenericObjectMessage});
    ObjectTypeHandlers four;
    four.init = &ObjectTypeEmptyInit;
    RegisterObjectType(ObjectType_Four, four);
    ObjectListState& state = ObjectListData();
    state.waterFxSlot = ObjectListEngineSlot("waterfx");
    state.particleSlot = ObjectListEngineSlot("particle");
    state.generalBankSlot = ObjectListEngineSlot("generalbank");
}

int32_t ObjectList::GetWaterFxSlot() {
    return ObjectListData().waterFxSlot;
}

int32_t ObjectList::GetParticleSlot() {
    return ObjectListData().particleSlot;
}

int32_t ObjectList::GetGeneralBankSlot() {
    return ObjectListData().generalBankSlot;
}

void ObjectList::SetGlobalHooks(ObjectInstanceFunction beforeInit, ObjectInstanceFunction afterInit,
                                ObjectInstanceFunction afterDestroy) {
    ObjectListState& state = ObjectListData();
    state.hooks[0] = beforeInit;
    state.hooks[1] = afterInit;
    state.hooks[2] = afterDestroy;
}

ObjectInstanceFunction ObjectList::GetGlobalHook(uint32_t index) {
    return index < 3 ? ObjectListData().hooks[index] : nullptr;
}

void ObjectList::Reset() {
    ObjectListState& state = ObjectListData();
    for (auto it = state.records.Begin(); !it.IsEnd(); ++it) {
        delete it->value;
    }
    state.records.Clear();
    state.handlers.Clear();
    state.entries.clear();
    state.path.clear();
    memset(state.slots, 0, sizeof(state.slots));
    state.slotsInUse = 0;
    state.hooks[0] = state.hooks[1] = state.hooks[2] = nullptr;
    state.waterFxSlot = state.particleSlot = state.generalBankSlot = -1;
}

ObjectManager::~ObjectManager() = default;

void ObjectManager::TakeObjectData(ObjectRecord*) {}

void ObjectManager::ReleaseObjectData(ObjectRecord*) {}

ObjectManager* ObjectManager::Get() {
    return ObjectListData().manager;
}

void ObjectManager::Set(ObjectManager* manager) {
    ObjectListData().manager = manager;
}

} // namespace qel
