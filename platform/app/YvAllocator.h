// The porting layer's allocator bridge. All platform-layer memory, standard containers and strings
// included, goes through the allocator the game installs with the component table; before that and after
// it, through the program's global allocation. A block must be freed by the path that allocated it:
// the allocator is installed before the first component exists and removed after the last is gone.
// Thread-safe as far as the installed allocator is; the installed pointer changes only while no other
// thread of the layer runs.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <vector>

namespace yv {

namespace Allocator {

// The game's side of the bridge (registered through yv::CreateComponents).
class GameInterface {
public:
    virtual ~GameInterface() = default;
    // Alignment 0 means "no requirement".
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* block, size_t size, size_t alignment) = 0;
    virtual void Free(void* block) = 0;
};

void* Alloc(size_t size, size_t alignment);
void Free(void* block);
// Only through an installed allocator; without one it returns null and leaves the block alone.
void* Realloc(void* block, size_t size, size_t alignment);

template <class T> class YvStlAllocator {
public:
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the bridge allocates without alignment");

    YvStlAllocator() noexcept = default;
    template <class U> YvStlAllocator(const YvStlAllocator<U>&) noexcept {}

    T* allocate(size_t count) {
        void* block = Alloc(count * sizeof(T), 0);
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) noexcept { Free(block); }

    template <class U> bool operator==(const YvStlAllocator<U>&) const noexcept { return true; }
};

} // namespace Allocator

using String = std::basic_string<char, std::char_traits<char>, Allocator::YvStlAllocator<char>>;
using WString = std::basic_string<wchar_t, std::char_traits<wchar_t>, Allocator::YvStlAllocator<wchar_t>>;
template <class T> using Vector = std::vector<T, Allocator::YvStlAllocator<T>>;

namespace detail {
// Written only by the component table.
void InstallAllocator(Allocator::GameInterface* allocator);
Allocator::GameInterface* GetInstalledAllocator();
} // namespace detail

} // namespace yv
