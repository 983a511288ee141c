// The objects of section types 5 and 12: render resources (textures, render models, model data, SH
// resources, cube LUTs), made empty by the render device by resource type and filled by the section data.
// Two instances exist, with separate maps: the one for section type 5 is also used by render code on other
// threads, so each of its operations holds its lock (a recursive critical section) for its whole duration;
// the one for type 12 never locks. Each entry keeps a copy of its section reference, so that its data can
// be read again: ReloadAllTextures re-reads every finalised resource of the type-5 instance after a device
// reset, counting the reloads outstanding.
//
// Resource types other than 5, 26, 27, 116 and 117 leave the resource null; every later operation on it is
// skipped. Without a render device resources stay null too. Lookups of absent ids answer null, 0 or -1.
#pragma once

#include "engine/core/container/HashMap.h"
#include "engine/files/resolve/IRavorSectionLoadListener.h"
#include "engine/files/resolve/ResolveSection.h"

#include <atomic>
#include <mutex>

namespace qel {

class RenderResource;

// Counts a render-resource section's outstanding reloads down as each reload ends.
class TextureReloadListener : public IRavorSectionLoadListener {
public:
    explicit TextureReloadListener(std::atomic<int32_t>* reloadCount) : m_reloadCount(reloadCount) {}
    void OnSectionLoaded(uint32_t key) override;
    void OnSectionCancelled() override;
    const char* GetRequesterName() override { return nullptr; }

private:
    std::atomic<int32_t>* m_reloadCount;
};

class RenderResourceSection : public ResolveSection {
public:
    static constexpr uint8_t Flag_NotFinalised = 0x01;
    static constexpr uint8_t Flag_Reloading = 0x02;

    struct Entry {
        RenderResource* resource;
        // The section reference (descriptor and location) kept for reloads.
        SectionDescriptorAndLocator section;
        bool hasSection;
        uint32_t size;
        uint16_t count;
        uint16_t resourceType;
        uint8_t flags;
    };

    explicit RenderResourceSection(uint32_t sectionType);
    ~RenderResourceSection() override;

    uint32_t GetSectionType() const { return m_sectionType; }

    int32_t CreateFromDescriptor(const SectionReference& reference, int32_t id, uint32_t resourceType,
                                 uint16_t tag, uint32_t size, bool* existed) override;
    int32_t Recreate(int32_t id, uint16_t tag, uint32_t size, bool* refused) override;
    void Release(int32_t id) override;
    void Discard(int32_t id) override;
    uint32_t WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) override;
    void DataComplete(int32_t id, const SectionDescriptor& descriptor) override;
    void Resolve(int32_t id, const SectionDescriptor& descriptor) override;
    bool HoldsRenderResource(const SectionDescriptor& descriptor) override;
    bool HoldsSampledResource(const SectionDescriptor& descriptor) override;
    void* GetObject(int32_t id) override;
    void* GetStorage(int32_t id) override;
    uint32_t GetSize(int32_t id) override;
    uint32_t GetRefCount(int32_t id) override;
    uint32_t GetRefCountIfPresent(int32_t id) override;
    int32_t FindId(int32_t id) override;
    bool TryAddRef(int32_t id) override;

    // The resource exists and is finalised.
    bool IsResolved(int32_t id);
    // Re-reads every finalised resource (see ReloadAllTextures).
    void ReloadFinalised();
    int32_t GetReloadsOutstanding() const { return m_reloadCount.load(); }
    // The flags of an id's entry (0 when absent).
    uint8_t GetFlags(int32_t id);

private:
    class ScopedLock;
    Entry* Find(int32_t id) const;
    void Destroy(int32_t id);

    HashMap<uint32_t, Entry> m_entries{4096};
    uint32_t m_sectionType;
    std::recursive_mutex m_lock;
    TextureReloadListener* m_reloadListener = nullptr;
    std::atomic<int32_t> m_reloadCount{0};
};

// Waits for the render device's current frame, then reloads every finalised resource of the type-5
// render-resource section. Called by the render back ends after a device reset.
void ReloadAllTextures();

} // namespace qel
