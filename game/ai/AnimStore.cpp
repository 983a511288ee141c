#include "game/ai/AnimStore.h"

#include "engine/core/memory/Allocator.h"
#include "engine/files/resolve/ResolveSystem.h"

#include <new>

namespace {

bool AnimStoreIdInRange(int32_t id) {
    return id >= 0 && uint32_t(id) < qel::IAnimStore::MaxAnimationCount;
}

} // namespace

AnimStore::AnimStore()
    : m_counts(new (std::nothrow) uint16_t[MaxAnimationCount]()),
      m_blocks(new (std::nothrow) void*[MaxAnimationCount]()) {}

AnimStore::~AnimStore() {
    Clear();
    delete[] m_counts;
    delete[] m_blocks;
}

int32_t AnimStore::Create(int32_t id, uint32_t size) {
    if (!AnimStoreIdInRange(id) || m_counts == nullptr || m_blocks == nullptr) {
        return -1;
    }
    if (m_counts[id] != 0) {
        ++m_counts[id];
        return id * 2;
    }
    qel::Allocator* allocator = qel::GetSectionDataAllocator();
    void* block =
        allocator != nullptr ? allocator->Alloc(size != 0 ? size : 1, qel::AllocCategory_General) : nullptr;
    if (block == nullptr) {
        return -1;
    }
    m_blocks[id] = block;
    m_counts[id] = 1;
    return id * 2 + 1;
}

void AnimStore::Release(int32_t id) {
    if (!AnimStoreIdInRange(id) || m_counts == nullptr || m_counts[id] == 0) {
        return;
    }
    if (--m_counts[id] == 0) {
        qel::GetSectionDataAllocator()->Free(m_blocks[id]);
        m_blocks[id] = nullptr;
    }
}

int32_t AnimStore::FindId(int32_t id) {
    return GetCount(id) != 0 ? id : -1;
}

uint16_t AnimStore::GetCount(int32_t id) {
    return AnimStoreIdInRange(id) && m_counts != nullptr ? m_counts[id] : 0;
}

bool AnimStore::TryAddRef(int32_t id) {
    if (GetCount(id) == 0) {
        return false;
    }
    ++m_counts[id];
    return true;
}

void* AnimStore::GetBlock(int32_t id) {
    return GetCount(id) != 0 ? m_blocks[id] : nullptr;
}

void AnimStore::ResolveAnimRefs(qel::AnimRef* refs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t id = refs[i].id;
        refs[i].index = id != 0 && GetCount(id) != 0 ? id : 0xFFFF;
    }
}

void AnimStore::Clear() {
    if (m_counts == nullptr || m_blocks == nullptr) {
        return;
    }
    for (uint32_t id = 0; id < MaxAnimationCount; ++id) {
        if (m_blocks[id] != nullptr) {
            qel::GetSectionDataAllocator()->Free(m_blocks[id]);
            m_blocks[id] = nullptr;
        }
        m_counts[id] = 0;
    }
}

AnimStore& InstallAnimStore() {
    static AnimStore store;
    qel::SetAnimStore(&store);
    return store;
}
