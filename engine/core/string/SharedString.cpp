#include "engine/core/string/SharedString.h"

#include "engine/core/memory/Allocator.h"

#include <cstring>
#include <new>

namespace qel {

namespace {

const char s_sharedStringEmptyText[1] = {0};

} // namespace

SharedString* SharedString::Create(const char* text) {
    void* memory = GetDefaultAllocator()->Alloc(sizeof(SharedString), AllocCategory_General);
    if (memory == nullptr) {
        return nullptr;
    }
    auto* string = new (memory) SharedString();
    string->Construct(text);
    return string;
}

void SharedString::Construct(const char* text) {
    m_count = 0;
    m_text = s_sharedStringEmptyText;
    m_owned = false;
    if (text == nullptr || text[0] == 0) {
        return;
    }
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(::operator new(size, std::nothrow));
    if (copy == nullptr) {
        return; // reported by the allocator; the string stays empty
    }
    std::memcpy(copy, text, size);
    m_text = copy;
    m_owned = true;
}

void SharedString::AddRef() {
    if (m_count != PermanentCount) {
        ++m_count;
    }
}

void SharedString::Release() {
    if (m_count == PermanentCount) {
        return;
    }
    if (--m_count != 0) {
        return;
    }
    if (m_owned) {
        ::operator delete(const_cast<char*>(m_text));
    }
    m_text = nullptr;
    this->~SharedString();
    GetDefaultAllocator()->Free(this);
}

} // namespace qel
