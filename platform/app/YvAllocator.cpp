#include "platform/app/YvAllocator.h"

namespace yv {

namespace {
Allocator::GameInterface* s_installed = nullptr;
} // namespace

namespace detail {
void InstallAllocator(Allocator::GameInterface* allocator) {
    s_installed = allocator;
}
Allocator::GameInterface* GetInstalledAllocator() {
    return s_installed;
}
} // namespace detail

namespace Allocator {

void* Alloc(size_t size, size_t alignment) {
    if (s_installed != nullptr) {
        return s_installed->Allocate(size, alignment);
    }
    return ::operator new(size, std::nothrow);
}

void Free(void* block) {
    if (s_installed != nullptr) {
        s_installed->Free(block);
    } else {
        ::operator delete(block);
    }
}

void* Realloc(void* block, size_t size, size_t alignment) {
    return s_installed != nullptr ? s_installed->Reallocate(block, size, alignment) : nullptr;
}

} // namespace Allocator

} // namespace yv
