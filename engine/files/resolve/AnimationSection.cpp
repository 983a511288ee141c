#include "engine/files/resolve/AnimationSection.h"

#include "engine/core/LogChannel.h"
#include "engine/core/memory/Allocator.h"
#include "engine/files/resolve/IAnimStore.h"
#include "engine/files/resolve/ResolveSystem.h"

#include <cstring>

namespace qel {

namespace {

bool AnimationIdInRange(int32_t id) {
    return id >= 0 && uint32_t(id) < IAnimStore::MaxAnimationCount;
}

} // namespace

int32_t AnimationSection::Create(int32_t id, uint16_t, uint32_t size, bool* existed) {
    *existed = false;
    if (!AnimationIdInRange(id)) {
        ReportFatalError("Out of range animation ID! (requested=%d, maximum=%u)", id,
                         IAnimStore::MaxAnimationCount);
        return -1;
    }
    IAnimStore* store = GetAnimStore();
    if (store == nullptr) {
        return -1;
    }
    const int32_t answer = store->Create(id, size);
    if (answer < 0) {
        return -1;
    }
    *existed = (answer & 1) == 0;
    return id;
}

void AnimationSection::Release(int32_t id) {
    if (IAnimStore* store = GetAnimStore(); store != nullptr && AnimationIdInRange(id)) {
        store->Release(id);
    }
}

uint32_t AnimationSection::WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) {
    uint8_t* block = static_cast<uint8_t*>(GetObject(id));
    if (block != nullptr) {
        const uint32_t size = GetSize(id);
        const uint32_t room = offset < size ? size - offset : 0;
        memcpy(block + offset, source, length < room ? length : room);
    }
    return length;
}

void AnimationSection::DataComplete(int32_t, const SectionDescriptor&) {}

void* AnimationSection::GetObject(int32_t id) {
    IAnimStore* store = GetAnimStore();
    return store != nullptr && AnimationIdInRange(id) ? store->GetBlock(id) : nullptr;
}

uint32_t AnimationSection::GetSize(int32_t id) {
    void* block = GetObject(id);
    Allocator* allocator = GetSectionDataAllocator();
    return block != nullptr && allocator != nullptr ? uint32_t(allocator->GetAllocationSize(block)) : 0;
}

uint32_t AnimationSection::GetRefCount(int32_t id) {
    IAnimStore* store = GetAnimStore();
    return store != nullptr && AnimationIdInRange(id) ? store->GetCount(id) : 0;
}

uint32_t AnimationSection::GetRefCountIfPresent(int32_t id) {
    return GetRefCount(id);
}

int32_t AnimationSection::FindId(int32_t id) {
    IAnimStore* store = GetAnimStore();
    return store != nullptr && AnimationIdInRange(id) ? store->FindId(id) : -1;
}

bool AnimationSection::TryAddRef(int32_t id) {
    IAnimStore* store = GetAnimStore();
    return store != nullptr && AnimationIdInRange(id) && store->TryAddRef(id);
}

} // namespace qel
