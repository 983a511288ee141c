// The allocator family's common interface, the registry of live allocators and the process-wide
// allocation state.
//
// Every allocator joins the registry when it is built and leaves it when destroyed; the registry is a
// doubly linked list whose head is the newest allocator. Registration takes no lock: allocators are built
// and destroyed during static initialisation, start-up and exit, or by their owners under their own
// serialisation.
//
// The bootstrap InitAllocators creates the "Default Heap Allocator" on first use (every allocator
// constructor and every global allocation entry point runs it), so static initialisers may allocate in any
// order. The default heap allocator lives in a static arena and is never destroyed; it is thread-safe (it
// serialises its operations through its own lock). Other allocators are only as thread-safe as their own
// rules say.
//
// Failure: Alloc answers null when the request cannot be served; the default heap reports the
// out-of-memory fatal error first. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qel {

class Allocator;
class HeapAllocator;
struct Policy_NoThreadSafety;
struct DefaultFixedAllocatorConfig;
template <class Policy, class Config> class FixedAllocatorByPolicy;
// The fixed-block allocator ("FixedBlock") of the program.
using FixedBlockAllocator = FixedAllocatorByPolicy<Policy_NoThreadSafety, DefaultFixedAllocatorConfig>;

// Figures filled by Allocator::GetOverhead.
struct AllocOverhead {
    uint32_t tagBytes;       // tag bytes per allocation
    uint32_t headerBytes;    // header bytes per allocation
    uint32_t lostBytes;      // bytes lost to block headers and alignment slack
    uint32_t sourceOverhead; // overhead the underlying source charges for the blocks
};

// Allocation categories passed with Alloc and AllocAligned; allocators accept them and make no use of them.
enum AllocCategory : uint32_t {
    AllocCategory_General = 0, // containers, hash tables, transient heaps, most engine code
    AllocCategory_New = 1,     // operator new and the allocators' own objects
    AllocCategory_String = 2,  // reference-counted strings
};

// The settings record that every allocator records when it is built. One static instance is built into the
// program's data; it is never constructed at run time.
class AllocGlobals {
public:
    static constexpr uint32_t SignatureValue = 20616;
    // Tag flag bits.
    static constexpr uint32_t TagFlag_EightBytesBelow = 1u << 0;
    static constexpr uint32_t TagFlag_Tagged = 1u << 1;

    constexpr AllocGlobals() = default;

    // Places a new fixed-block allocator in the allocator arena and returns it (null, after a fatal error,
    // when the element size is 0 or the arena is full). The element size is raised to a multiple of 4; the
    // alignment handed on is the smaller of the requested one and the largest power of two dividing that
    // size (0 stays 0, which the pool replaces by the default allocator's alignment). The allocator is
    // never destroyed.
    virtual FixedBlockAllocator* CreateFixedAllocator(size_t elementSize, uint32_t initialCount,
                                                      uint32_t growCount, size_t alignment);

    uint32_t signature = SignatureValue;
    uint32_t tagFlags = 0;
    uint32_t tagLimit = 0;  // CheckTags answers false when a tag is not below this
    int32_t headerSize = 0; // bytes every heap allocation reserves in front of its user pointer
    int32_t extraOverhead = 0;
};

class Allocator {
public:
    // Kind codes answered by GetKind.
    static constexpr uint32_t Kind_Heap = 1;
    static constexpr uint32_t Kind_FixedBlock = 3;
    static constexpr uint32_t Kind_Stack = 4;

    // Registers the allocator as the new registry head (running the bootstrap first if needed).
    explicit Allocator(const char* name);
    // Unregisters it.
    virtual ~Allocator();

    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    virtual uint32_t GetKind() = 0;
    // Alignment in bytes of every block handed out.
    virtual size_t GetAlignment() = 0;
    // Largest request the allocator could still serve.
    virtual size_t GetLargestAllocation() = 0;
    // Memory the allocator holds from its source.
    virtual size_t GetTotalSize() = 0;
    virtual void GetOverhead(AllocOverhead& record) = 0;
    // True when the address lies in memory this allocator manages.
    virtual bool Owns(const void* address) = 0;
    // True when the address is the start of a live allocation.
    virtual bool IsLiveAllocation(const void* address) = 0;
    // True when the address lies inside one of the allocations (walks them).
    virtual bool ContainsAddress(const void* address);
    // Usable bytes of an allocation, less the per-allocation overhead.
    virtual size_t GetAllocationSize(const void* pointer) = 0;
    virtual size_t GetAllocationSize(const void* pointer, size_t extra);
    // Bytes the source records for the allocation's block.
    virtual size_t GetBlockSize(const void* pointer) = 0;
    virtual size_t GetBlockSize(const void* pointer, size_t extra);
    // Block size that a request of this size occupies.
    virtual size_t GetRoundedSize(size_t size) = 0;
    virtual size_t GetRoundedSize(size_t extra, size_t size);
    // Reserved boolean queries: every allocator of this system answers true. CheckTags consults the first.
    virtual bool FirstQuery(bool flag);
    virtual bool SecondQuery();
    // Walks every allocation when tags are in use and answers false when one tag is not below the
    // settings' tag limit; otherwise true.
    virtual bool CheckTags();
    // Null on failure; the category is accepted and not used.
    virtual void* Alloc(size_t size, uint32_t category) = 0;
    virtual void Free(void* pointer) = 0;
    virtual void FreeSized(void* pointer, size_t size);
    // True when the allocator holds no live allocation.
    virtual bool IsEmpty() = 0;
    // Allocation iteration: null starts, null ends.
    virtual void* NextAllocation(void* previous) = 0;
    // The user pointer of an iterated allocation.
    virtual void* AllocationToUser(void* allocation) = 0;
    virtual bool ThirdQuery();

    const char* GetName() const { return m_name; }
    // The older neighbour in the registry (built before this one) and the newer one (null for the head).
    Allocator* GetNext() const { return m_next; }
    Allocator* GetPrevious() const { return m_previous; }
    AllocGlobals* GetSettings() const { return m_settings; }

    // The newest live allocator, or null.
    static Allocator* GetRegistryHead();

private:
    const char* m_name;
    Allocator* m_next;
    Allocator* m_previous;
    AllocGlobals* m_settings;
};

// Creates the process-wide allocators on first use; later calls return at once. Takes no lock: the first
// call happens during static initialisation, before any other thread exists.
void InitAllocators();

// The allocator behind the global entry points and every container (the default heap allocator once the
// bootstrap has run). Runs the bootstrap if needed.
Allocator* GetDefaultAllocator();
// The "Default Heap Allocator" itself, for code that wants that heap explicitly (strings, transient heap
// blocks, aligned engine buffers). Runs the bootstrap if needed.
HeapAllocator* GetDefaultHeapAllocator();
// The settings record new allocators record.
AllocGlobals* GetAllocGlobals();

// Allocator handles used by the list containers: each is the current default allocator. Index 0 to 3.
constexpr uint32_t AllocatorHandleCount = 4;
Allocator* GetAllocatorHandle(uint32_t index);

// The second global allocation entry: as operator new with category 0; release with operator delete.
// Never throws; null (after the out-of-memory report) when the heap is exhausted.
void* AllocFromDefaultHeap(size_t size);

} // namespace qel
