// The strand-hair library's least form: the glue interfaces through which the library takes memory, GPU
// buffers and reports errors, and the one library context that every hair drawable works in. The context
// keeps the three glue objects it was made with; nothing of the library's own simulation is here.
//
// The context is made once at game initialisation (main thread) and lives until the process ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quor {

// Memory of the library.
class IAllocator {
public:
    virtual ~IAllocator() = default;
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Free(void* memory) = 0;
};

// Error notifications of the library: a failed check, an error and a warning.
class IErrorHandler {
public:
    virtual ~IErrorHandler() = default;
    virtual void OnAssert(const char* message) = 0;
    virtual void OnError(const char* message) = 0;
    virtual void OnWarning(const char* message) = 0;
};

namespace hair {

// GPU buffers of the library: a buffer of the size asked for (null when none could be made) and its release.
class IHairBufferAlloc {
public:
    virtual ~IHairBufferAlloc() = default;
    virtual void* CreateBuffer(size_t size, uint32_t usage) = 0;
    virtual void ReleaseBuffer(void* buffer) = 0;
};

} // namespace hair
} // namespace quor

namespace qel {

struct HairLibraryContext {
    quor::hair::IHairBufferAlloc* bufferAlloc = nullptr;
    quor::IAllocator* allocator = nullptr;
    quor::IErrorHandler* errorHandler = nullptr;
};

class HairLibrary {
public:
    // The library context used by every hair drawable, made with the three glue objects (a later call
    // replaces the glue objects of the one context and answers the same context).
    static HairLibraryContext* CreateContext(quor::hair::IHairBufferAlloc* bufferAlloc, quor::IAllocator* allocator,
                                             quor::IErrorHandler* errorHandler);
    // The context, null before CreateContext.
    static HairLibraryContext* GetContext();
};

} // namespace qel
