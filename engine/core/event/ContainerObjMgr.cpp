#include "engine/core/event/ContainerObjMgr.h"

#include "engine/core/memory/Allocator.h"

#include <new>

namespace {

// The block of a node array: the count, then the nodes.
struct SimpleLinkedListNodeBlock {
    uint64_t count;
    alignas(SimpleLinkedListNode) unsigned char nodes[1];
};

constexpr size_t kNodeBlockHeader = offsetof(SimpleLinkedListNodeBlock, nodes);

} // namespace

ObjBase* SimpleLinkedListNode::CreateArray(uint32_t count) {
    void* memory =
        ::operator new(kNodeBlockHeader + sizeof(SimpleLinkedListNode) * size_t(count), std::nothrow);
    if (memory == nullptr) {
        return nullptr;
    }
    auto* block = static_cast<SimpleLinkedListNodeBlock*>(memory);
    block->count = count;
    auto* nodes = reinterpret_cast<SimpleLinkedListNode*>(block->nodes);
    for (uint32_t i = 0; i < count; ++i) {
        new (nodes + i) SimpleLinkedListNode();
    }
    return nodes;
}

void SimpleLinkedListNode::FreeArray(ObjBase* nodes) {
    if (nodes == nullptr) {
        return;
    }
    auto* first = static_cast<SimpleLinkedListNode*>(nodes);
    auto* block = reinterpret_cast<SimpleLinkedListNodeBlock*>(reinterpret_cast<unsigned char*>(first) -
                                                               kNodeBlockHeader);
    for (uint64_t i = block->count; i-- > 0;) {
        first[i].~SimpleLinkedListNode();
    }
    ::operator delete(block);
}

const SystemObjPoolDescriptor ContainerObjMgr::s_descriptors[2] = {
    {1,
     {50, 100, 56},
     &SimpleLinkedListNode::CreateArray,
     &SimpleLinkedListNode::FreeArray,
     "SimpleLinkedListNode"},
    {SystemObjPoolDescriptor::EndOfTable, {0, 0, 0}, nullptr, nullptr, nullptr},
};

ContainerObjMgr::ContainerObjMgr() : SystemObjMgr(s_descriptors) {}

ContainerObjMgr* ContainerObjMgr::Create() {
    void* memory = qel::GetDefaultAllocator()->Alloc(sizeof(ContainerObjMgr), qel::AllocCategory_General);
    if (memory == nullptr) {
        return nullptr;
    }
    return new (memory) ContainerObjMgr();
}

void ContainerObjMgr::DestroyManager(ContainerObjMgr* manager) {
    if (manager == nullptr) {
        return;
    }
    manager->~ContainerObjMgr();
    qel::GetDefaultAllocator()->Free(manager);
}
