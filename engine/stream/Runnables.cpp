#include "engine/stream/Runnables.h"

#include "engine/core/PlatformLog.h"
#include "engine/core/string/TextUtil.h"
#include "engine/files/FileSystemChain.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/ResolveSystem.h"
#include "engine/files/resolve/SectionDescriptor.h"
#include "engine/object/NamedValueRef.h"
#include "engine/stream/StreamUnit.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace qel {

namespace {

// The size of the entry's primary object (0 when unknown).
uint64_t RunnablesPrimarySize(const ResolveEntry* entry) {
    if (entry == nullptr || entry->m_loadedSections == nullptr || entry->m_primarySection < 0 ||
        uint32_t(entry->m_primarySection) >= entry->m_loadedSections->keys.GetCount()) {
        return 0;
    }
    const uint32_t key = entry->m_loadedSections->keys[uint32_t(entry->m_primarySection)];
    ResolveSection* section = GetSectionType(TypedSectionType(key));
    return section != nullptr ? section->GetSize(TypedSectionObjectId(key)) : 0;
}

// Whether p (null allowed) points at size bytes inside [begin, begin + total).
bool RunnablesInside(const void* p, uint64_t size, const void* begin, uint64_t total) {
    if (p == nullptr) {
        return true;
    }
    const auto at = reinterpret_cast<uintptr_t>(p);
    const auto from = reinterpret_cast<uintptr_t>(begin);
    return at >= from && at - from <= total && size <= total - (at - from);
}

// Writes one global assignment through the design-data assignment; false when it names no value or holds a
// kind the start lists do not use.
bool RunnablesApplyGlobal(const UnitGlobalAssignment& record) {
    if (record.kind > NamedValueAssignment::Type_Float) {
        return false;
    }
    const char* name = Symbol::FromIndex(record.symbol).GetName();
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    NamedValueAssignment assignment;
    assignment.name = name;
    assignment.scopeKind = NamedValueRef::Kind_Global;
    assignment.type = record.kind;
    switch (record.kind) {
    case NamedValueAssignment::Type_Bool:
        assignment.value.b = record.value != 0 ? 1 : 0;
        break;
    case NamedValueAssignment::Type_Int:
        assignment.value.i = int32_t(record.value);
        break;
    default:
        memcpy(&assignment.value.f, &record.value, sizeof(assignment.value.f));
        break;
    }
    NamedValueAssignment::Apply(assignment, nullptr, false);
    return true;
}

} // namespace

uint32_t Runnables::ApplyStartList(const UnitStartList* list, const void* begin, uint64_t size,
                                   const char* what) {
    if (list == nullptr) {
        return 0;
    }
    if (!RunnablesInside(list, sizeof(UnitStartList), begin, size)) {
        PlatformLog("Stream", "%s: the start list lies outside its data; nothing applied", what);
        return 0;
    }
    UnitStartList header;
    memcpy(&header, list, sizeof(header));
    uint32_t applied = 0;
    for (uint32_t i = 0; i < header.globalCount; ++i) {
        // The address is formed as an integer: a count that runs wild must not overflow a pointer.
        const auto* at =
            header.globals == nullptr
                ? nullptr
                : reinterpret_cast<const UnitGlobalAssignment*>(reinterpret_cast<uintptr_t>(header.globals) +
                                                                uintptr_t(i) * sizeof(UnitGlobalAssignment));
        if (at == nullptr || !RunnablesInside(at, sizeof(UnitGlobalAssignment), begin, size)) {
            PlatformLog(
                "Stream",
                "%s: global assignment %u of %u runs past its data; the %u from there on are not applied",
                what, i, header.globalCount, header.globalCount - i);
            break;
        }
        UnitGlobalAssignment record;
        memcpy(&record, at, sizeof(record));
        if (RunnablesApplyGlobal(record)) {
            ++applied;
        } else {
            PlatformLog(
                "Stream",
                "%s: global assignment %u (symbol %u, kind %u) is no bool, int or float value; skipped", what,
                i, record.symbol, record.kind);
        }
    }
    return applied;
}

void Runnables::SetName(const char* name) {
    SafeCopy(m_previousName, m_name, NameSize);
    SafeCopy(m_name, name != nullptr ? name : "", NameSize);
}

void SetStringKeepPrevious(Runnables& runnables, const char* name) {
    runnables.SetName(name);
}

void Runnables::Release() {
    ResolveEntry::Release(&m_resource);
    m_resource = nullptr;
    m_data = nullptr;
    m_dataSize = 0;
    m_record = nullptr;
}

void Runnables::Clear() {
    Release();
    m_name[0] = '\0';
    m_previousName[0] = '\0';
}

void Runnables::BuildPath(char* out, uint32_t outSize, const char* name) {
    snprintf(out, outSize, "%sDesign\\Runnables\\%s.drm", GetDataRootPath(), name);
}

const char* Runnables::GetDisplayName() const {
    if (m_name[0] == '\0' || m_record == nullptr || m_record->displayName == nullptr) {
        return "";
    }
    return m_record->displayName;
}

void Runnables::Load() {
    Release();
    FileSystem* top = GetMultiFileSystem();
    if (m_name[0] == '\0' || top == nullptr) {
        return;
    }
    char path[NameSize + 64];
    BuildPath(path, sizeof(path), m_name);
    if (!top->FileExists(path)) {
        return;
    }
    m_resource = ResolveEntry::Request(path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                       FilePriority_High, false);
    for (;;) {
        top->Update();
        if (ResolveEntry::IsResolved(m_resource) || top->IsBusy() == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!ResolveEntry::IsResolved(m_resource)) {
        return;
    }
    m_data = ResolveEntry::GetPrimaryObject(m_resource);
    // The record is used only when it is whole and its pointers stay inside it (the display name must be
    // terminated there too).
    const uint64_t size = RunnablesPrimarySize(m_resource);
    m_dataSize = m_data != nullptr ? size : 0;
    if (m_data == nullptr || size < sizeof(RunnableRecord)) {
        return;
    }
    const auto* record = static_cast<const RunnableRecord*>(m_data);
    for (const UnitStartList* list : record->startListOverrides) {
        if (!RunnablesInside(list, sizeof(UnitStartList), m_data, size) ||
            (list != nullptr &&
             (!RunnablesInside(list->globals, uint64_t(list->globalCount) * sizeof(UnitGlobalAssignment),
                               m_data, size) ||
              !RunnablesInside(list->instances,
                               uint64_t(list->instanceCount) * sizeof(UnitInstanceAssignment), m_data,
                               size)))) {
            return;
        }
    }
    if (record->displayName != nullptr &&
        (!RunnablesInside(record->displayName, 1, m_data, size) ||
         memchr(record->displayName, 0,
                size - uint64_t(reinterpret_cast<uintptr_t>(record->displayName) -
                                reinterpret_cast<uintptr_t>(m_data))) == nullptr)) {
        return;
    }
    m_record = record;
}

void Runnables::ApplyToLevel(StreamLevelRecord* level) {
    if (level == nullptr) {
        return;
    }
    const UnitLevelData* data = level->levelData;
    const RunnableRecord* record = m_record;
    bool overridden[2] = {false, false};
    for (uint32_t which = 0; which < 2; ++which) {
        UnitStartList* fallback = data != nullptr ? data->startLists[which] : nullptr;
        overridden[which] = record != nullptr && record->startListOverrides[which] != nullptr;
        level->activeStartLists[which] = overridden[which] ? record->startListOverrides[which] : fallback;
    }
    if (record != nullptr && data != nullptr) {
        ApplyRecordToLevel(*record, level);
    }
    if (!m_applyValues && !m_gameApplyValues) {
        return;
    }
    static const char* const names[2] = {"first start list", "second start list"};
    for (uint32_t which = 0; which < 2; ++which) {
        // An override was checked against the runnable's data when it loaded; a default against the level
        // data when the unit loaded. Each is read again inside the data it came from.
        if (overridden[which]) {
            ApplyStartList(level->activeStartLists[which], m_data, m_dataSize, names[which]);
        } else {
            ApplyStartList(level->activeStartLists[which], data, level->levelDataSize, names[which]);
        }
    }
    m_applyValues = false;
    m_gameApplyValues = false;
}

void Runnables::ApplyRecordToLevel(const RunnableRecord& record, StreamLevelRecord* level) {
    // The level data live in the unit's loaded file, which the unit owns: the runnable writes into them.
    auto* writable = const_cast<UnitLevelData*>(level->levelData);
    UnitStartRecord& start = writable->startRecord;
    if (record.unitId != 0 && record.unitId == level->unitId) {
        start.startValue = record.startValue;
    }
    if (record.flagA != 0) {
        start.flagA = record.flagA;
        start.valueA = record.valueA;
    }
    if (record.flagB != 0) {
        start.flagB = record.flagB;
        start.valueB = record.valueB;
    }
    if (record.flagC != 0) {
        start.flagC = record.flagC;
        memcpy(start.valuesC, record.valuesC, sizeof(start.valuesC));
    }
    if (record.noSignals != 0) {
        writable->signalCount = 0;
    }
}

Runnables& GetRunnables() {
    static Runnables runnables;
    return runnables;
}

} // namespace qel
