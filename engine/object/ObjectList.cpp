#include "engine/object/ObjectList.h"

#include "engine/files/FileSystemChain.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/object/ObjectTable.h"

#include <cstdlib>
#include <strings.h>

namespace qel {

namespace {

struct ObjectListState {
    std::vector<std::string> names;
    std::vector<const char*> namePointers;
    // The request of each id (index = id - 1), null when not requested.
    std::vector<ResolveEntry*> requests;
};

ObjectListState& ObjectListData() {
    static ObjectListState state;
    return state;
}

struct ObjectZoneListState {
    std::vector<std::string> names;
    std::vector<ResolveEntry*> requests;
};

ObjectZoneListState& ObjectZoneListData() {
    static ObjectZoneListState state;
    return state;
}

bool ObjectListReadText(const char* path, std::vector<std::string>* names) {
    uint64_t size = 0;
    void* text = LoadWholeFile(path, 0, false, &size);
    names->clear();
    if (text == nullptr) {
        return false;
    }
    ParseIdNameList(static_cast<const char*>(text), size_t(size), names);
    ::operator delete(text);
    return true;
}

uint32_t ObjectListFind(const std::vector<std::string>& names, const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (!names[i].empty() && strcasecmp(names[i].c_str(), name) == 0) {
            return uint32_t(i + 1);
        }
    }
    return 0;
}

void ObjectListPublishNames() {
    ObjectListState& list = ObjectListData();
    list.namePointers.clear();
    for (const std::string& name : list.names) {
        list.namePointers.push_back(name.empty() ? nullptr : name.c_str());
    }
    list.requests.resize(list.names.size(), nullptr);
    ObjectTable::SetObjectNames(list.namePointers.data(), uint32_t(list.namePointers.size()));
}

} // namespace

void ParseIdNameList(const char* text, size_t size, std::vector<std::string>* names) {
    names->clear();
    size_t at = 0;
    bool header = true;
    while (at < size) {
        size_t end = at;
        while (end < size && text[end] != '\r' && text[end] != '\n' && text[end] != '\0') {
            ++end;
        }
        const std::string line(text + at, end - at);
        at = end;
        while (at < size && (text[at] == '\r' || text[at] == '\n' || text[at] == '\0')) {
            ++at;
        }
        if (header) {
            // "%d,%d": the second number only sizes the list, the lines themselves decide.
            header = false;
            continue;
        }
        const size_t comma = line.find(',');
        if (comma == std::string::npos || comma == 0 || comma + 1 >= line.size()) {
            continue;
        }
        char* idEnd = nullptr;
        const long id = std::strtol(line.c_str(), &idEnd, 10);
        // Ids are 24-bit at most (section ids); larger ones are damaged lines.
        if (idEnd != line.c_str() + comma || id <= 0 || id > 0xFFFFFF) {
            continue;
        }
        if (names->size() < size_t(id)) {
            names->resize(size_t(id));
        }
        (*names)[size_t(id - 1)] = line.substr(comma + 1);
    }
}

bool ObjectList::Load(const char* path) {
    ObjectListState& list = ObjectListData();
    const bool found = ObjectListReadText(path, &list.names);
    ObjectListPublishNames();
    return found;
}

void ObjectList::SetFromText(const char* text, size_t size) {
    ParseIdNameList(text, size, &ObjectListData().names);
    ObjectListPublishNames();
}

uint32_t ObjectList::GetCount() {
    return uint32_t(ObjectListData().names.size());
}

const char* ObjectList::GetName(uint32_t id) {
    const ObjectListState& list = ObjectListData();
    if (id == 0 || id > list.names.size() || list.names[id - 1].empty()) {
        return nullptr;
    }
    return list.names[id - 1].c_str();
}

uint32_t ObjectList::FindIDByName(const char* name) {
    return ObjectListFind(ObjectListData().names, name);
}

std::string ObjectList::DataPath(const char* name) {
    return std::string(GetDataRootPath()) + name + ".drm";
}

bool ObjectList::RequestLoad(uint32_t id) {
    const char* name = GetName(id);
    if (name == nullptr) {
        return false;
    }
    ObjectListState& list = ObjectListData();
    if (list.requests[id - 1] == nullptr) {
        list.requests[id - 1] = ResolveEntry::Request(DataPath(name).c_str(), nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, 0, 1, false);
    }
    return list.requests[id - 1] != nullptr;
}

ObjectRecord* ObjectList::GetLoaded(uint32_t id) {
    if (GetName(id) == nullptr) {
        return nullptr;
    }
    ObjectRecord* record = ObjectTable::Find(id);
    // State 2: the object section resolved the record.
    return record != nullptr && record->state == 2 && record->data != nullptr ? record : nullptr;
}

void ObjectList::Release(uint32_t id) {
    ObjectListState& list = ObjectListData();
    if (id == 0 || id > list.requests.size() || list.requests[id - 1] == nullptr) {
        return;
    }
    ResolveEntry::Release(&list.requests[id - 1]);
    list.requests[id - 1] = nullptr;
}

void ObjectList::ClearLoaded() {
    ObjectListState& list = ObjectListData();
    list.requests.assign(list.names.size(), nullptr);
}

void ObjectList::Reset() {
    ObjectListState& list = ObjectListData();
    list.names.clear();
    list.requests.clear();
    ObjectListPublishNames();
}

bool ObjectZoneList::Load(const char* path) {
    ObjectZoneListState& zones = ObjectZoneListData();
    const bool found = ObjectListReadText(path, &zones.names);
    zones.requests.assign(zones.names.size(), nullptr);
    return found;
}

void ObjectZoneList::SetFromText(const char* text, size_t size) {
    ObjectZoneListState& zones = ObjectZoneListData();
    ParseIdNameList(text, size, &zones.names);
    zones.requests.assign(zones.names.size(), nullptr);
}

uint32_t ObjectZoneList::GetCount() {
    return uint32_t(ObjectZoneListData().names.size());
}

const char* ObjectZoneList::GetZoneName(uint32_t id) {
    const ObjectZoneListState& zones = ObjectZoneListData();
    if (id == 0 || id > zones.names.size() || zones.names[id - 1].empty()) {
        return nullptr;
    }
    return zones.names[id - 1].c_str();
}

uint32_t ObjectZoneList::FindZoneIDByName(const char* name) {
    return ObjectListFind(ObjectZoneListData().names, name);
}

bool ObjectZoneList::RequestZone(uint32_t id, bool /*flag*/, int32_t /*kind*/) {
    const char* name = GetZoneName(id);
    FileSystem* top = GetMultiFileSystem();
    if (name == nullptr || top == nullptr) {
        return false;
    }
    ObjectZoneListState& zones = ObjectZoneListData();
    if (zones.requests[id - 1] != nullptr) {
        return true;
    }
    const std::string path = ObjectList::DataPath(name);
    if (!top->FileExists(path.c_str())) {
        return false;
    }
    zones.requests[id - 1] = ResolveEntry::Request(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr, 0, 1, false);
    return zones.requests[id - 1] != nullptr;
}

bool ObjectZoneList::IsRequested(uint32_t id) {
    const ObjectZoneListState& zones = ObjectZoneListData();
    return id != 0 && id <= zones.requests.size() && zones.requests[id - 1] != nullptr;
}

void ObjectZoneList::Reset() {
    ObjectZoneListState& zones = ObjectZoneListData();
    zones.names.clear();
    zones.requests.clear();
}

} // namespace qel
