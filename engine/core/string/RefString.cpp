#include "engine/core/string/RefString.h"

#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/HeapAllocator.h"

#include <cstdio>
#include <cstring>

namespace qel {

RefString::Block RefString::s_emptyBlock = {0, -1, {0}};

namespace {

constexpr size_t RefStringBlockOverhead = 12; // header, terminator and slack, as the block layout needs

} // namespace

const RefString::Block* RefString::GetEmptyBlock() {
    return &s_emptyBlock;
}

RefString::Block* RefString::AllocateBlock(int64_t length) {
    if (length <= 0 || length > int64_t(INT32_MAX) - int64_t(RefStringBlockOverhead)) {
        return nullptr;
    }
    auto* block = static_cast<Block*>(
        GetDefaultHeapAllocator()->Alloc(size_t(length) + RefStringBlockOverhead, AllocCategory_String));
    if (block == nullptr) {
        return nullptr;
    }
    block->length = int32_t(length);
    block->count = 1;
    block->text[length] = 0;
    return block;
}

RefString::Block* RefString::NewBlock(const char* first, int32_t firstLength, const char* second,
                                      int32_t secondLength) {
    Block* block = AllocateBlock(int64_t(firstLength) + secondLength);
    if (block == nullptr) {
        return nullptr;
    }
    if (firstLength > 0) {
        std::memcpy(block->text, first, size_t(firstLength));
    }
    if (secondLength > 0) {
        std::memcpy(block->text + firstLength, second, size_t(secondLength));
    }
    return block;
}

void RefString::ReleaseBlock(Block* block) {
    if (block == &s_emptyBlock || block->count == -1) {
        return;
    }
    if (block->count-- == 1) {
        GetDefaultHeapAllocator()->Free(block);
    }
}

void RefString::Adopt(Block* block) {
    Block* old = m_block;
    m_block = block != nullptr ? block : &s_emptyBlock;
    ReleaseBlock(old);
}

RefString::RefString(const RefString& other) {
    if (other.m_block->count == -1 && other.m_block != &s_emptyBlock) {
        Adopt(NewBlock(other.m_block->text, other.m_block->length, nullptr, 0));
        return;
    }
    m_block = other.m_block;
    if (m_block->count != -1) {
        ++m_block->count;
    }
}

RefString::~RefString() {
    ReleaseBlock(m_block);
}

RefString RefString::FromStaticBlock(Block* block) {
    return RefString(StaticTag{}, block);
}

void RefString::InitEmpty() {
    Adopt(nullptr);
}

void RefString::Create(const char* text) {
    // The new block is built before the old one is released: the text may live in it.
    Block* block = nullptr;
    if (text != nullptr && text[0] != 0) {
        const size_t length = std::strlen(text);
        if (length <= size_t(INT32_MAX)) {
            block = NewBlock(text, int32_t(length), nullptr, 0);
        }
    }
    Adopt(block);
}

void RefString::Assign(const RefString& other) {
    if (m_block == other.m_block) {
        return;
    }
    RefString copy(other); // shares, or copies a static block
    Block* block = copy.m_block;
    copy.m_block = &s_emptyBlock;
    Adopt(block);
}

void RefString::AssignText(const char* text, int32_t length) {
    if (text == nullptr || text[0] == 0 || length <= 0) {
        Adopt(nullptr);
        return;
    }
    Adopt(NewBlock(text, length, nullptr, 0));
}

void RefString::Append(const char* text) {
    if (text == nullptr || text[0] == 0) {
        return;
    }
    const size_t length = std::strlen(text);
    if (length <= size_t(INT32_MAX)) {
        AppendText(text, int32_t(length));
    }
}

void RefString::AppendText(const char* text, int32_t length) {
    if (text == nullptr || text[0] == 0 || length <= 0) {
        return;
    }
    Block* block = NewBlock(m_block->text, m_block->length, text, length);
    if (block != nullptr) {
        Adopt(block);
    }
}

void RefString::Resize(int32_t length, char fill) {
    if (length < 0) {
        length = 0;
    }
    const int32_t current = m_block->length;
    if (length == current) {
        return;
    }
    if (length < current) {
        Adopt(NewBlock(m_block->text, length, nullptr, 0));
        return;
    }
    Block* block = AllocateBlock(length);
    if (block == nullptr) {
        return;
    }
    std::memcpy(block->text, m_block->text, size_t(current));
    std::memset(block->text + current, fill, size_t(length - current));
    Adopt(block);
}

void RefString::Replace(int32_t position, int32_t count, const char* text, int32_t textLength) {
    const int32_t length = m_block->length;
    if (position < 0 || position >= length) {
        return;
    }
    if (count < 0) {
        count = 0;
    }
    if (text == nullptr || textLength < 0) {
        textLength = 0;
    }
    const int32_t replaced = count < length - position ? count : length - position;
    const int64_t newLength = int64_t(length) - replaced + textLength;
    if (newLength == 0) {
        Adopt(nullptr);
        return;
    }
    Block* block = AllocateBlock(newLength);
    if (block == nullptr) {
        return;
    }
    std::memcpy(block->text, m_block->text, size_t(position));
    if (textLength > 0) {
        std::memcpy(block->text + position, text, size_t(textLength));
    }
    std::memcpy(block->text + position + textLength, m_block->text + position + replaced,
                size_t(length - position - replaced));
    Adopt(block);
}

int32_t RefString::Format(int32_t maxLength, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int32_t result = FormatV(maxLength, format, arguments);
    va_end(arguments);
    return result;
}

int32_t RefString::FormatV(int32_t maxLength, const char* format, va_list arguments) {
    if (maxLength <= 0) {
        return 0;
    }
    auto* buffer = static_cast<char*>(GetDefaultAllocator()->Alloc(size_t(maxLength), AllocCategory_New));
    if (buffer == nullptr) {
        return -1;
    }
    const int written = std::vsnprintf(buffer, size_t(maxLength), format, arguments);
    int32_t result = -1;
    Adopt(nullptr);
    if (written >= 0) {
        result = written < maxLength ? written : maxLength - 1;
        if (result > 0) {
            AppendText(buffer, result);
        }
    }
    GetDefaultAllocator()->Free(buffer);
    return result;
}

int RefString::Compare(const char* text) const {
    return std::strcmp(m_block->text, text != nullptr ? text : "");
}

} // namespace qel
