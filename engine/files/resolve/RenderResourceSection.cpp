#include "engine/files/resolve/RenderResourceSection.h"

#include "engine/files/resolve/SectionTable.h"
#include "engine/render/CommonRenderDevice.h"

namespace qel {

namespace {

constexpr uint32_t RenderResourceType_Texture = 5;
constexpr uint32_t RenderResourceType_Model = 26;
constexpr uint32_t RenderResourceType_ModelData = 27;
constexpr uint32_t RenderResourceType_SH = 116;
constexpr uint32_t RenderResourceType_CubeLut = 117;

RenderResource* CreateRenderResourceOfType(uint32_t resourceType, uint32_t size) {
    CommonRenderDevice* device = CommonRenderDevice::Get();
    if (device == nullptr) {
        return nullptr;
    }
    switch (resourceType) {
    case RenderResourceType_Texture:
        return device->CreateEmptyTexture();
    case RenderResourceType_Model:
        return device->CreateRenderModel();
    case RenderResourceType_ModelData:
        return device->CreateRenderModelData(size);
    case RenderResourceType_SH:
        return device->CreateSHResource();
    case RenderResourceType_CubeLut:
        return device->CreateCubeLut();
    default:
        return nullptr;
    }
}

} // namespace

void TextureReloadListener::OnSectionLoaded(uint32_t) {
    m_reloadCount->fetch_sub(1);
}

void TextureReloadListener::OnSectionCancelled() {
    m_reloadCount->fetch_sub(1);
}

// Holds the section's lock for the type-5 instance; does nothing for the type-12 one.
class RenderResourceSection::ScopedLock {
public:
    explicit ScopedLock(RenderResourceSection* section)
        : m_lock(section->m_sectionType == 5 ? &section->m_lock : nullptr) {
        if (m_lock != nullptr) {
            m_lock->lock();
        }
    }
    ~ScopedLock() {
        if (m_lock != nullptr) {
            m_lock->unlock();
        }
    }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    std::recursive_mutex* m_lock;
};

RenderResourceSection::RenderResourceSection(uint32_t sectionType) : m_sectionType(sectionType) {}

RenderResourceSection::~RenderResourceSection() {
    for (auto it = m_entries.Begin(); !it.IsEnd(); ++it) {
        if (it->value.resource != nullptr) {
            it->value.resource->Release();
        }
    }
    delete m_reloadListener;
}

RenderResourceSection::Entry* RenderResourceSection::Find(int32_t id) const {
    auto it = m_entries.Find(uint32_t(id));
    return it.IsEnd() ? nullptr : &it->value;
}

int32_t RenderResourceSection::CreateFromDescriptor(const SectionReference& reference, int32_t id,
                                                    uint32_t resourceType, uint16_t, uint32_t size,
                                                    bool* existed) {
    ScopedLock lock(this);
    if (Entry* entry = Find(id)) {
        ++entry->count;
        *existed = true;
        return id;
    }
    *existed = false;
    Entry entry = {};
    if (reference.kind == 1 && reference.section != nullptr) {
        entry.section = *reference.section;
        entry.hasSection = true;
    }
    entry.resource = CreateRenderResourceOfType(resourceType, size);
    if (entry.resource != nullptr && resourceType != RenderResourceType_ModelData) {
        // Storage of the section's size from the start, so that relocations applied against it stay inside.
        entry.resource->Reset(size);
    }
    entry.size = size;
    entry.count = 1;
    entry.resourceType = uint16_t(resourceType);
    entry.flags = Flag_NotFinalised;
    if (m_entries.Insert(uint32_t(id), entry).IsEnd()) {
        if (entry.resource != nullptr) {
            entry.resource->Release();
        }
        return -1;
    }
    return id;
}

int32_t RenderResourceSection::Recreate(int32_t id, uint16_t, uint32_t size, bool* refused) {
    ScopedLock lock(this);
    Entry* entry = Find(id);
    *refused = entry == nullptr;
    if (entry == nullptr) {
        return -1;
    }
    if (entry->resource != nullptr) {
        entry->resource->Reset(size);
    }
    entry->size = size;
    entry->flags |= Flag_NotFinalised | Flag_Reloading;
    return id;
}

void RenderResourceSection::Destroy(int32_t id) {
    auto it = m_entries.Find(uint32_t(id));
    if (it.IsEnd()) {
        return;
    }
    if (it->value.resource != nullptr) {
        it->value.resource->Release();
    }
    m_entries.Erase(it);
}

void RenderResourceSection::Release(int32_t id) {
    ScopedLock lock(this);
    Entry* entry = Find(id);
    if (entry != nullptr && --entry->count == 0) {
        Destroy(id);
    }
}

void RenderResourceSection::Discard(int32_t id) {
    ScopedLock lock(this);
    Destroy(id);
}

uint32_t RenderResourceSection::WriteData(int32_t id, const uint8_t* source, uint32_t length,
                                          uint32_t offset) {
    ScopedLock lock(this);
    Entry* entry = Find(id);
    if (entry != nullptr && entry->resource != nullptr) {
        entry->resource->WriteData(source, offset, length);
    }
    return length;
}

void RenderResourceSection::DataComplete(int32_t id, const SectionDescriptor&) {
    ScopedLock lock(this);
    Entry* entry = Find(id);
    if (entry == nullptr || entry->resource == nullptr) {
        return;
    }
    if (entry->resourceType == RenderResourceType_ModelData) {
        // Model data are finalised here (Resolve skips them); the flag says so, or IsResolved would never
        // answer true for them.
        entry->resource->Finalise();
        entry->flags &= uint8_t(~0x03u);
    } else if (entry->resourceType == RenderResourceType_Texture && (entry->flags & Flag_Reloading) != 0) {
        entry->resource->Finalise();
        entry->flags &= uint8_t(~0x07u);
    }
}

void RenderResourceSection::Resolve(int32_t id, const SectionDescriptor&) {
    ScopedLock lock(this);
    Entry* entry = Find(id);
    if (entry == nullptr || entry->resource == nullptr ||
        entry->resourceType == RenderResourceType_ModelData) {
        return;
    }
    if ((entry->flags & Flag_NotFinalised) != 0) {
        entry->resource->Finalise();
        entry->flags &= uint8_t(~0x03u);
    }
}

bool RenderResourceSection::HoldsRenderResource(const SectionDescriptor& descriptor) {
    switch (SectionResourceType(descriptor.typeWord)) {
    case RenderResourceType_Texture:
    case RenderResourceType_Model:
    case RenderResourceType_ModelData:
    case RenderResourceType_SH:
    case RenderResourceType_CubeLut:
        return true;
    default:
        return false;
    }
}

bool RenderResourceSection::HoldsSampledResource(const SectionDescriptor& descriptor) {
    const uint32_t type = SectionResourceType(descriptor.typeWord);
    return type == RenderResourceType_Texture || type == RenderResourceType_SH ||
           type == RenderResourceType_CubeLut;
}

void* RenderResourceSection::GetObject(int32_t id) {
    ScopedLock lock(this);
    Entry* entry = Find(id);
    return entry != nullptr ? entry->resource : nullptr;
}

void* RenderResourceSection::GetStorage(int32_t id) {
    ScopedLock lock(this);
    Entry* entry = Find(id);
    return entry != nullptr && entry->resource != nullptr ? entry->resource->GetData() : nullptr;
}

uint32_t RenderResourceSection::GetSize(int32_t id) {
    ScopedLock lock(this);
    Entry* entry = Find(id);
    return entry != nullptr ? entry->size : 0;
}

uint32_t RenderResourceSection::GetRefCount(int32_t id) {
    return GetRefCountIfPresent(id);
}

uint32_t RenderResourceSection::GetRefCountIfPresent(int32_t id) {
    ScopedLock lock(this);
    Entry* entry = Find(id);
    return entry != nullptr ? entry->count : 0;
}

int32_t RenderResourceSection::FindId(int32_t id) {
    ScopedLock lock(this);
    return Find(id) != nullptr ? id : -1;
}

bool RenderResourceSection::TryAddRef(int32_t id) {
    ScopedLock lock(this);
    Entry* entry = Find(id);
    if (entry == nullptr || entry->count == 0) {
        return false;
    }
    ++entry->count;
    return true;
}

bool RenderResourceSection::IsResolved(int32_t id) {
    ScopedLock lock(this);
    Entry* entry = Find(id);
    return entry != nullptr && entry->resource != nullptr && (entry->flags & Flag_NotFinalised) == 0;
}

uint8_t RenderResourceSection::GetFlags(int32_t id) {
    ScopedLock lock(this);
    Entry* entry = Find(id);
    return entry != nullptr ? entry->flags : 0;
}

void RenderResourceSection::ReloadFinalised() {
    if (CommonRenderDevice* device = CommonRenderDevice::Get()) {
        device->WaitForFrame();
    }
    if (m_reloadListener == nullptr) {
        m_reloadListener = new TextureReloadListener(&m_reloadCount);
    }
    ScopedLock lock(this);
    // Collect first: a reload recreates entries of this map while it is walked.
    Array<SectionDescriptorAndLocator> reloads;
    for (auto it = m_entries.Begin(); !it.IsEnd(); ++it) {
        const Entry& entry = it->value;
        if (entry.hasSection && entry.resource != nullptr && (entry.flags & Flag_NotFinalised) == 0) {
            reloads.PushBack(entry.section);
        }
    }
    for (const SectionDescriptorAndLocator& section : reloads) {
        m_reloadCount.fetch_add(1);
        int32_t handle = -1;
        if (!RequestSectionReload(section, m_reloadListener, &handle, false)) {
            m_reloadCount.fetch_sub(1);
        }
    }
}

void ReloadAllTextures() {
    auto* section = dynamic_cast<RenderResourceSection*>(GetSectionType(5));
    if (section != nullptr) {
        section->ReloadFinalised();
    }
}

} // namespace qel
