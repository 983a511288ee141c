#include "engine/script/ScriptMapImpl.h"

#include "engine/script/ScriptValue.h"

#include <cstring>
#include <new>

namespace qel {

namespace {

const char* KeyText(const char* key) {
    return key != nullptr ? key : "";
}

uint8_t* AllocateValue(uint32_t size) {
    // Script storage starts zero-filled: native values whose construction writes nothing rely on it.
    uint8_t* block = static_cast<uint8_t*>(::operator new(size != 0 ? size : 1));
    memset(block, 0, size != 0 ? size : 1);
    return block;
}

} // namespace

ScriptMapImpl::ScriptMapImpl(const ScriptTypeRef& valueType)
    : m_valueSize(ScriptValue::Size(valueType)), m_valueType(valueType) {
    GetGarbageCollector().SetTraceFlag(this, true);
    GetGarbageCollector().SetNotifyFlag(this, true);
}

ScriptMapImpl* ScriptMapImpl::CreateCopy(const ScriptMapImpl& source) {
    ScriptMapImpl* map = new ScriptMapImpl(source.m_valueType);
    map->Assign(source);
    return map;
}

ScriptMapImpl::~ScriptMapImpl() {
    Clear();
    ::operator delete(m_entries);
}

void ScriptMapImpl::Trace() {
    if (!ScriptValue::IsTraced(m_valueType)) {
        return;
    }
    for (uint32_t i = 0; i < m_count; ++i) {
        ScriptValue::Trace(m_valueType, m_entries[i].value);
    }
}

uint32_t ScriptMapImpl::LowerBound(const char* key) const {
    uint32_t low = 0;
    uint32_t high = m_count;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (strcmp(m_entries[middle].key, key) < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void* ScriptMapImpl::Find(const char* key) const {
    key = KeyText(key);
    const uint32_t position = LowerBound(key);
    if (position < m_count && strcmp(m_entries[position].key, key) == 0) {
        return m_entries[position].value;
    }
    return nullptr;
}

uint8_t* ScriptMapImpl::InsertAt(uint32_t position, const char* key) {
    if (m_count == m_capacity) {
        const uint32_t capacity = m_capacity == 0 ? 1 : m_capacity * 2;
        Entry* entries = static_cast<Entry*>(::operator new(sizeof(Entry) * capacity));
        if (m_count != 0) {
            memcpy(entries, m_entries, sizeof(Entry) * m_count);
        }
        ::operator delete(m_entries);
        m_entries = entries;
        m_capacity = capacity;
    }
    memmove(m_entries + position + 1, m_entries + position, sizeof(Entry) * (m_count - position));
    m_entries[position].key = ScriptValue::CopyString(key);
    m_entries[position].value = AllocateValue(m_valueSize);
    ++m_count;
    return m_entries[position].value;
}

void ScriptMapImpl::ResetCursor() {
    m_cursorIndex = 0;
    m_cursorEntry = m_count != 0 ? m_entries : nullptr;
}

void* ScriptMapImpl::FindOrInsert(const char* key) {
    key = KeyText(key);
    const uint32_t position = LowerBound(key);
    if (position < m_count && strcmp(m_entries[position].key, key) == 0) {
        return m_entries[position].value;
    }
    uint8_t* value = InsertAt(position, key);
    ScriptValue::DefaultInit(m_valueType, value);
    ResetCursor();
    return value;
}

void* ScriptMapImpl::At(int32_t n) {
    if (n < 0 || uint32_t(n) >= m_count) {
        return nullptr;
    }
    if (n > 0xFFFF) {
        return m_entries[n].value; // beyond the 16-bit cursor: direct, the cursor stays
    }
    if (m_cursorEntry == nullptr || n < m_cursorIndex) {
        ResetCursor();
    }
    while (m_cursorIndex < n) {
        ++m_cursorIndex;
        ++m_cursorEntry;
    }
    return m_cursorEntry->value;
}

const char* ScriptMapImpl::KeyAt(int32_t n) const {
    if (n < 0 || uint32_t(n) >= m_count) {
        return nullptr;
    }
    return m_entries[n].key;
}

void* ScriptMapImpl::ValueAt(int32_t n) const {
    if (n < 0 || uint32_t(n) >= m_count) {
        return nullptr;
    }
    return m_entries[n].value;
}

void ScriptMapImpl::Clear() {
    for (uint32_t i = 0; i < m_count; ++i) {
        ScriptValue::Destroy(m_valueType, m_entries[i].value);
        ::operator delete(m_entries[i].value);
        ScriptValue::FreeString(m_entries[i].key);
    }
    m_count = 0;
    ResetCursor();
}

void ScriptMapImpl::Erase(const char* key) {
    key = KeyText(key);
    const uint32_t position = LowerBound(key);
    if (position >= m_count || strcmp(m_entries[position].key, key) != 0) {
        return;
    }
    ScriptValue::Destroy(m_valueType, m_entries[position].value);
    ::operator delete(m_entries[position].value);
    ScriptValue::FreeString(m_entries[position].key);
    memmove(m_entries + position, m_entries + position + 1, sizeof(Entry) * (m_count - position - 1));
    --m_count;
    ResetCursor();
}

void ScriptMapImpl::Assign(const ScriptMapImpl& source) {
    if (&source == this) {
        return;
    }
    const bool untyped = m_valueType.Kind() == ScriptKind_Void;
    if (!untyped && !ScriptValue::TypesEqual(m_valueType, source.m_valueType)) {
        return; // incompatible value types: the destination stays as it is
    }
    Clear();
    if (untyped) {
        m_valueType = source.m_valueType;
        m_valueSize = source.m_valueSize;
    }
    for (uint32_t i = 0; i < source.m_count; ++i) {
        // The source is sorted and this map is empty: every entry goes to the end.
        uint8_t* value = InsertAt(m_count, source.m_entries[i].key);
        ScriptValue::CopyInit(m_valueType, value, source.m_entries[i].value);
    }
    ResetCursor();
}

void ScriptMapImpl::SetFromDefault(const char* key, uint64_t defaultField) {
    key = KeyText(key);
    const uint32_t position = LowerBound(key);
    uint8_t* value;
    if (position < m_count && strcmp(m_entries[position].key, key) == 0) {
        value = m_entries[position].value; // a key listed twice: the later default wins
        ScriptValue::Destroy(m_valueType, value);
    } else {
        value = InsertAt(position, key);
    }
    ScriptValue::InitFromDefault(m_valueType, value, defaultField);
    ResetCursor();
}

} // namespace qel
