#include "engine/script/ScriptDynArrayImpl.h"

#include "engine/core/container/RCObject.h"
#include "engine/script/ScriptValue.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace qel {

namespace {

uint8_t* AllocateElements(int32_t count, uint32_t elementSize) {
    const size_t bytes = size_t(count) * elementSize;
    if (bytes == 0) {
        return nullptr;
    }
    // Script storage starts zero-filled: native values whose construction writes nothing rely on it.
    uint8_t* storage = static_cast<uint8_t*>(::operator new(bytes));
    memset(storage, 0, bytes);
    return storage;
}

} // namespace

ScriptDynArrayImpl::ScriptDynArrayImpl(const ScriptTypeRef& elementType)
    : m_elementType(elementType), m_elementSize(ScriptValue::Size(elementType)) {
    GetGarbageCollector().SetTraceFlag(this, true);
    GetGarbageCollector().SetNotifyFlag(this, true);
}

ScriptDynArrayImpl* ScriptDynArrayImpl::CreateCopy(const ScriptDynArrayImpl& source) {
    ScriptDynArrayImpl* array = new ScriptDynArrayImpl(source.m_elementType);
    array->Assign(source);
    return array;
}

ScriptDynArrayImpl::~ScriptDynArrayImpl() {
    Clear();
    if (m_attachment != nullptr) {
        m_attachment->Release();
    }
}

void ScriptDynArrayImpl::Trace() {
    if (!ScriptValue::IsTraced(m_elementType)) {
        return;
    }
    for (int32_t i = 0; i < m_count; ++i) {
        ScriptValue::Trace(m_elementType, m_storage + size_t(i) * m_elementSize);
    }
}

int32_t ScriptDynArrayImpl::GrowCapacity(int32_t capacity) {
    if (capacity == 0) {
        return 1;
    }
    return capacity <= 128 ? capacity * 2 : capacity + 128;
}

void* ScriptDynArrayImpl::ElementAt(int32_t i) const {
    if (i < 0 || i >= m_count) {
        return nullptr;
    }
    return m_storage + size_t(i) * m_elementSize;
}

void ScriptDynArrayImpl::Clear() {
    for (int32_t i = 0; i < m_count; ++i) {
        ScriptValue::Destroy(m_elementType, m_storage + size_t(i) * m_elementSize);
    }
    ::operator delete(m_storage);
    m_storage = nullptr;
    m_count = 0;
    m_capacity = 0;
}

void ScriptDynArrayImpl::Reserve(int32_t c) {
    if (c <= m_capacity) {
        return;
    }
    uint8_t* storage = AllocateElements(c, m_elementSize);
    for (int32_t i = 0; i < m_count; ++i) {
        ScriptValue::CopyInit(m_elementType, storage + size_t(i) * m_elementSize,
                              m_storage + size_t(i) * m_elementSize);
        ScriptValue::Destroy(m_elementType, m_storage + size_t(i) * m_elementSize);
    }
    ::operator delete(m_storage);
    m_storage = storage;
    m_capacity = c;
}

void ScriptDynArrayImpl::Resize(int32_t n) {
    if (n < 0 || n == m_count) {
        return;
    }
    if (n < m_count) {
        for (int32_t i = n; i < m_count; ++i) {
            ScriptValue::Destroy(m_elementType, m_storage + size_t(i) * m_elementSize);
        }
    } else {
        if (m_capacity < n) {
            Reserve(std::max(n, GrowCapacity(m_capacity)));
        }
        for (int32_t i = m_count; i < n; ++i) {
            ScriptValue::DefaultInit(m_elementType, m_storage + size_t(i) * m_elementSize);
        }
    }
    m_count = n;
}

void ScriptDynArrayImpl::Remove(int32_t i) {
    if (i < 0 || i >= m_count) {
        return;
    }
    for (int32_t j = i + 1; j < m_count; ++j) {
        ScriptValue::Assign(m_elementType, m_storage + size_t(j - 1) * m_elementSize,
                            m_storage + size_t(j) * m_elementSize);
    }
    --m_count;
    ScriptValue::Destroy(m_elementType, m_storage + size_t(m_count) * m_elementSize);
}

const void* ScriptDynArrayImpl::GrowForOne(const void* value) {
    if (m_count < m_capacity) {
        return value;
    }
    // A value that is one of this array's own elements moves with the storage.
    const uint8_t* bytes = static_cast<const uint8_t*>(value);
    const bool inside = m_storage != nullptr && bytes >= m_storage &&
                        bytes < m_storage + size_t(m_count) * m_elementSize;
    const size_t offset = inside ? size_t(bytes - m_storage) : 0;
    Reserve(GrowCapacity(m_capacity));
    return inside ? m_storage + offset : value;
}

void ScriptDynArrayImpl::Push(const void* value) {
    value = GrowForOne(value);
    ScriptValue::CopyInit(m_elementType, m_storage + size_t(m_count) * m_elementSize, value);
    ++m_count;
}

void ScriptDynArrayImpl::Pop() {
    if (m_count > 0) {
        --m_count;
        ScriptValue::Destroy(m_elementType, m_storage + size_t(m_count) * m_elementSize);
    }
}

void ScriptDynArrayImpl::SetElement(int32_t i, uint64_t defaultField) {
    if (i < 0) {
        return;
    }
    if (i < m_count) {
        // An index listed again (records are meant to ascend): the later default replaces the earlier one.
        uint8_t* element = m_storage + size_t(i) * m_elementSize;
        ScriptValue::Destroy(m_elementType, element);
        ScriptValue::InitFromDefault(m_elementType, element, defaultField);
        return;
    }
    if (i >= m_capacity) {
        Reserve(std::max(i + 1, GrowCapacity(m_capacity)));
    }
    for (int32_t j = m_count; j < i; ++j) {
        ScriptValue::DefaultInit(m_elementType, m_storage + size_t(j) * m_elementSize);
    }
    ScriptValue::InitFromDefault(m_elementType, m_storage + size_t(i) * m_elementSize, defaultField);
    m_count = i + 1;
}

void ScriptDynArrayImpl::SetAt(int32_t i, const void* value) {
    if (i < 0 || i == INT32_MAX) {
        return;
    }
    if (i >= m_count) {
        const uint8_t* bytes = static_cast<const uint8_t*>(value);
        const bool inside = m_storage != nullptr && bytes >= m_storage &&
                            bytes < m_storage + size_t(m_count) * m_elementSize;
        const size_t offset = inside ? size_t(bytes - m_storage) : 0;
        Resize(i + 1);
        if (inside) {
            value = m_storage + offset;
        }
    }
    ScriptValue::Assign(m_elementType, m_storage + size_t(i) * m_elementSize, value);
}

void ScriptDynArrayImpl::Assign(const ScriptDynArrayImpl& source) {
    if (&source == this) {
        return;
    }
    const bool untyped = m_elementType.Kind() == ScriptKind_Void;
    if (!untyped && !ScriptValue::TypesEqual(m_elementType, source.m_elementType)) {
        return; // incompatible element types: the destination stays as it is
    }
    Clear();
    if (untyped) {
        m_elementType = source.m_elementType;
        m_elementSize = source.m_elementSize;
    }
    m_storage = AllocateElements(source.m_count, m_elementSize);
    m_capacity = source.m_count;
    for (int32_t i = 0; i < source.m_count; ++i) {
        ScriptValue::CopyInit(m_elementType, m_storage + size_t(i) * m_elementSize,
                              source.m_storage + size_t(i) * m_elementSize);
    }
    m_count = source.m_count;
}

void ScriptDynArrayImpl::SetAttachment(RCObject* attachment) {
    if (attachment != nullptr) {
        attachment->AddRef();
    }
    if (m_attachment != nullptr) {
        m_attachment->Release();
    }
    m_attachment = attachment;
}

} // namespace qel
