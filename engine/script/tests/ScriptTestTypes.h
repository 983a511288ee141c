// Hand-built script descriptors for the value, container and native tests: type references, counted
// arrays, default records, struct descriptors, a counting native value type bound to a script type, a
// fixture that leaves the collector empty after each test, and one for the container tests.
#pragma once

#include "engine/script/GarbageCollector.h"
#include "engine/script/NativeScriptType.h"
#include "engine/script/ScriptImage.h"
#include "engine/script/ScriptType.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace scripttest {

inline qel::ScriptTypeRef Ref(qel::ScriptValueKind kind, const void* target = nullptr, uint32_t count = 0,
                              uint16_t symbol = 0) {
    qel::ScriptTypeRef ref{};
    ref.word = uint32_t(kind) | (count << qel::ScriptTypeRef::Word_CountShift);
    ref.symbol = symbol;
    ref.target = target;
    return ref;
}

inline uint64_t PointerField(const void* pointer) {
    return uint64_t(uintptr_t(pointer));
}

inline uint64_t FloatField(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

// A counted array of trivially copyable records: the count sits in the 4 bytes before the first one.
template <class T> class CountedArray {
public:
    explicit CountedArray(const std::vector<T>& items)
        : m_words(new uint64_t[1 + (items.size() * sizeof(T) + 7) / 8]()) {
        const uint32_t count = uint32_t(items.size());
        memcpy(reinterpret_cast<uint8_t*>(m_words.get()) + 4, &count, 4);
        if (!items.empty()) {
            memcpy(m_words.get() + 1, items.data(), items.size() * sizeof(T));
        }
    }
    qel::ScriptArray<T> Array() const { return qel::ScriptArray<T>{reinterpret_cast<T*>(m_words.get() + 1)}; }

private:
    std::unique_ptr<uint64_t[]> m_words;
};

// A default record {count, reserved, entries}.
template <class Entry> class DefaultRecord {
public:
    explicit DefaultRecord(const std::vector<Entry>& entries) : m_words(1 + entries.size() * 2) {
        m_words[0] = entries.size();
        if (!entries.empty()) {
            memcpy(m_words.data() + 1, entries.data(), entries.size() * sizeof(Entry));
        }
    }
    uint64_t Field() const { return PointerField(m_words.data()); }

private:
    std::vector<uint64_t> m_words;
};

inline qel::ScriptVarDesc Var(const qel::ScriptTypeRef& type, uint16_t offset, uint64_t defaultValue = 0) {
    qel::ScriptVarDesc var{};
    var.type = type;
    var.offset = offset;
    var.defaultValue = defaultValue;
    return var;
}

// A struct descriptor over the given fields.
class StructType {
public:
    StructType(const std::vector<qel::ScriptVarDesc>& fields, uint16_t size, uint8_t flags) : m_fields(fields) {
        memset(&m_desc, 0, sizeof(m_desc));
        m_desc.size = size;
        m_desc.flags = flags;
        m_desc.fields = m_fields.Array();
    }
    const qel::ScriptStructDesc* Desc() const { return &m_desc; }

private:
    CountedArray<qel::ScriptVarDesc> m_fields;
    qel::ScriptStructDesc m_desc;
};

struct NativeCounts {
    int constructs = 0;
    int constructsFromInitializer = 0;
    int copies = 0;
    int destroys = 0;
    int attaches = 0;
    std::vector<const void*> attached;
    const qel::ScriptObject* lastOwner = nullptr;
};

// An 8-byte native value type: a value holds an int64 (the initializer's when given) and counts every
// operation the runtime calls.
class CountingNative : public qel::NativeScriptType {
public:
    CountingNative(NativeCounts* counts, bool attach)
        : NativeScriptType("code/test", "counting", 8, 8, attach), m_counts(counts) {}
    void ConstructValue(void* address, const void* initializer) override {
        if (address == nullptr) {
            return;
        }
        int64_t value = 0;
        if (initializer != nullptr) {
            memcpy(&value, initializer, 8);
            ++m_counts->constructsFromInitializer;
        }
        memcpy(address, &value, 8);
        ++m_counts->constructs;
    }
    void DestroyValue(void* address) override {
        if (address != nullptr) {
            ++m_counts->destroys;
        }
    }
    void CopyValue(void* destination, const void* source) override {
        memmove(destination, source, 8);
        ++m_counts->copies;
    }
    void AttachValue(void* address, qel::ScriptObject* owner, const qel::ScriptFunction*) override {
        ++m_counts->attaches;
        m_counts->attached.push_back(address);
        m_counts->lastOwner = owner;
    }

private:
    NativeCounts* m_counts;
};

// A script value type bound to a CountingNative; a native value's type reference targets the script type.
class NativeValueType {
public:
    explicit NativeValueType(bool attach = false)
        : m_type(new qel::ScriptType(sizeof(qel::ScriptImageHeader))), m_native(new CountingNative(&counts, attach)) {
        m_type->AddRef();
        m_native->AddRef();
        m_native->Bind(m_type);
    }
    ~NativeValueType() {
        m_native->Release();
        m_type->Release();
    }
    qel::ScriptTypeRef Ref() const { return scripttest::Ref(qel::ScriptKind_NativeValue, m_type); }
    CountingNative* Native() const { return m_native; }

    NativeCounts counts;

private:
    qel::ScriptType* m_type;
    CountingNative* m_native;
};

// Leaves the collector idle and empty after each test, so that unrooted containers made by a test are
// reclaimed (their OnUnreachable frees what they own).
class CollectorTest : public ::testing::Test {
protected:
    void TearDown() override {
        gc.FullCollect();
        EXPECT_EQ(gc.LiveCount(), 0u);
    }
    qel::GarbageCollector& gc = qel::GetGarbageCollector();
};

// The collector fixture with the element type references the container tests build their arrays and maps of.
class ContainerTest : public CollectorTest {
protected:
    const qel::ScriptTypeRef intRef = Ref(qel::ScriptKind_Int);
    const qel::ScriptTypeRef stringRef = Ref(qel::ScriptKind_String);
};

} // namespace scripttest
