#include "engine/files/resolve/ResolveReceiver.h"

#include "engine/core/LogChannel.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/resolve/DrmFormat.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/ResolveSystem.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>

namespace qel {

namespace {

bool ResolveSectionTypeUsable(uint32_t sectionType) {
    return sectionType == SectionType_Empty || GetSectionType(sectionType) != nullptr;
}

} // namespace

ResolveReceiver::ResolveReceiver(ResolveEntry* entry, const CallbackNode& requester,
                                 ResolveUnloadCallback unloadCallback, void* unloadContext)
    : m_entry(entry), m_requester(requester), m_unloadCallback(unloadCallback),
      m_unloadContext(unloadContext) {
    entry->m_receiver = this;
    entry->m_flags &= uint8_t(~ResolveEntryFlag_Completing);
}

ResolveReceiver::ResolveReceiver(ResolveEntry* entry, uint64_t oldFlags)
    : m_entry(entry), m_reResolution(1), m_oldFlags(oldFlags) {
    entry->m_receiver = this;
    entry->m_flags &= uint8_t(~ResolveEntryFlag_Completing);
}

ResolveReceiver::~ResolveReceiver() {
    delete m_loadedSections;
}

const char* ResolveReceiver::EntryPath() const {
    return m_entry != nullptr ? m_entry->m_path : "(released resource)";
}

const char* ResolveReceiver::GetRequesterName() {
    return m_entry != nullptr ? m_entry->m_path : nullptr;
}

void ResolveReceiver::AddCallback(ResolveCallback callback, void* context, void* argument, void** objectOut) {
    if (m_reResolution == 0) {
        m_extraCallbacks.PushBack({callback, context, argument, objectOut});
    }
}

void ResolveReceiver::OnSize(FileRequest* request, uint32_t bytes) {
    (void)request;
    m_fileSize = bytes;
    m_flags = uint8_t((m_flags | Flag_Reading) & ~Flag_SectionsReleased);
}

void ResolveReceiver::Refuse() {
    m_parseState = ParseState_Refused;
    Fail();
}

uint32_t ResolveReceiver::ReceiveData(FileRequest* request, const uint8_t* data, uint32_t length,
                                      uint32_t offset, uint8_t* keepInPlace) {
    (void)offset, (void)keepInPlace;
    uint32_t consumed = 0;
    m_receiving = true;
    while (consumed < length) {
        switch (m_parseState) {
        case ParseState_Header: {
            const uint32_t taken = ParseHeaderRegion(request, data + consumed, length - consumed);
            if (taken == 0) {
                return consumed;
            }
            consumed += taken;
            break;
        }
        case ParseState_Padding: {
            const uint32_t skip = std::min(m_paddingToSkip, length - consumed);
            consumed += skip;
            m_paddingToSkip -= skip;
            if (m_paddingToSkip == 0) {
                m_parseState = ParseState_Done;
            }
            break;
        }
        default:
            // The file ends with its padding; anything after it (or after a refusal) is dropped.
            consumed = length;
            break;
        }
    }
    if (m_parseState == ParseState_Padding && m_paddingToSkip == 0) {
        m_parseState = ParseState_Done;
    }
    m_receiving = false;
    if (m_deleteAfterReceive) {
        delete this; // failed while no request keeps it (a parse driven directly)
    }
    return consumed;
}

bool ResolveReceiver::CheckHeaderRegion(const uint8_t* region, uint32_t sectionCount, int32_t primarySection,
                                        uint32_t followUpBytes, uint32_t prerequisiteBytes) {
    if (primarySection < -1 || (primarySection >= 0 && uint32_t(primarySection) >= sectionCount)) {
        ReportFatalError("Resource file %s: primary section %d lies outside its %u sections", EntryPath(),
                         primarySection, sectionCount);
        return false;
    }
    const uint64_t followUps = Drm::HeaderSize + uint64_t(SectionDescriptorSize) * sectionCount;
    if (!IsDrmNameListWhole(region + followUps, followUpBytes) ||
        !IsDrmNameListWhole(region + followUps + followUpBytes, prerequisiteBytes)) {
        ReportFatalError("Resource file %s: a name list is broken (an entry runs past its list's end)",
                         EntryPath());
        return false;
    }
    const uint8_t* locators = region + followUps + followUpBytes + prerequisiteBytes;
    const uint64_t flags = GetCurrentSpecMask();
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const SectionDescriptor d =
            DecodeSectionDescriptor(region + Drm::HeaderSize + i * SectionDescriptorSize);
        const SectionLocator l = DecodeSectionLocator(locators + i * SectionLocatorSize);
        if (d.sectionType >= SectionTypeCount || d.sectionType != TypedSectionType(l.key) ||
            (d.id & 0xFFFFFFu) != (l.key & 0xFFFFFFu)) {
            ReportFatalError("Resource file %s: section %u names section type %u and id %u but its locator "
                             "key %08x",
                             EntryPath(), i, unsigned(d.sectionType), d.id, l.key);
            return false;
        }
        if (DrmSectionApplies(d.contentMask, flags) && !ResolveSectionTypeUsable(d.sectionType)) {
            ReportFatalError("Resource file %s: section %u (key %08x) has section type %u, which has no "
                             "section object",
                             EntryPath(), i, l.key, unsigned(d.sectionType));
            return false;
        }
    }
    return true;
}

uint32_t ResolveReceiver::ParseHeaderRegion(FileRequest* request, const uint8_t* data, uint32_t length) {
    m_largestOffer = std::max(m_largestOffer, length);
    if (length < 4) {
        return 0;
    }
    if (request != nullptr) {
        request->SetChunkSize(0);
    }
    uint32_t version;
    memcpy(&version, data, sizeof(version));
    if (version != Drm::Version) {
        ReportFatalError("Wrong DRM version data %u, code %u\nrebuild of %s needed\n", version, Drm::Version,
                         EntryPath());
        Refuse();
        return length;
    }
    if (length < Drm::HeaderSize) {
        if (m_fileSize != 0 && m_fileSize < Drm::HeaderSize) {
            ReportFatalError("Resource file %s ends before its tables: %u bytes, the header needs %u",
                             EntryPath(), m_fileSize, Drm::HeaderSize);
            Refuse();
            return length;
        }
        return 0;
    }
    const DrmHeader header = DecodeDrmHeader(data);
    m_sectionCount = header.sectionCount;
    m_followUpBytes = header.followUpBytes;
    m_prerequisiteBytes = header.prerequisiteBytes;
    if (m_entry != nullptr) {
        m_entry->m_primarySection = header.primarySection;
    }
    const uint64_t regionSize = DrmHeaderRegionSize(header);
    if (regionSize > UINT32_MAX || (m_fileSize != 0 && regionSize > m_fileSize)) {
        ReportFatalError(
            "Resource file %s ends before its tables: %u bytes, the header region needs %" PRIu64,
            EntryPath(), m_fileSize, regionSize);
        Refuse();
        return length;
    }
    if (m_fileSize != 0 && regionSize + header.paddingBytes > m_fileSize) {
        ReportFatalError("Resource file %s: its %u bytes of padding run past its end (%u bytes, the header "
                         "region %" PRIu64 ")",
                         EntryPath(), header.paddingBytes, m_fileSize, regionSize);
        Refuse();
        return length;
    }
    if (length < regionSize) {
        return 0;
    }
    if (!CheckHeaderRegion(data, header.sectionCount, header.primarySection, header.followUpBytes,
                           header.prerequisiteBytes)) {
        Refuse();
        return length;
    }
    if (m_entry == nullptr) {
        // The resource was released while its file was read: nothing to register.
        Refuse();
        return length;
    }

    const uint8_t* sectionTable = data + Drm::HeaderSize;
    const uint8_t* followUps = sectionTable + uint64_t(SectionDescriptorSize) * header.sectionCount;
    const uint8_t* prerequisites = followUps + header.followUpBytes;
    const uint8_t* locators = prerequisites + header.prerequisiteBytes;
    const uint64_t flags = GetCurrentSpecMask();

    m_followUps.Resize(header.followUpBytes);
    if (header.followUpBytes != 0) {
        memcpy(m_followUps.GetData(), followUps, header.followUpBytes);
    }
    if (header.prerequisiteBytes != 0 && m_reResolution == 0) {
        RequestPrerequisites(prerequisites, header.prerequisiteBytes, flags);
    }
    m_descriptors.Resize(header.sectionCount);
    m_locators.Resize(header.sectionCount);
    for (uint32_t i = 0; i < header.sectionCount; ++i) {
        m_descriptors[i] = DecodeSectionDescriptor(sectionTable + i * SectionDescriptorSize);
        m_locators[i] = DecodeSectionLocator(locators + i * SectionLocatorSize);
    }
    m_paddingToSkip = header.paddingBytes;
    RegisterSections(flags);
    return uint32_t(regionSize);
}

void ResolveReceiver::RequestPrerequisites(const uint8_t* list, uint32_t size, uint64_t flags) {
    uint32_t position = 0;
    DrmNameEntry name;
    char path[Drm::PathBufferSize];
    const bool streamLayer = (m_entry->m_flags & ResolveEntryFlag_StreamLayerPaths) != 0;
    while ((m_entry->m_flags & ResolveEntryFlag_PrerequisitesRequested) == 0 &&
           NextDrmNameEntry(list, size, &position, &name)) {
        if (!DrmPrerequisiteApplies(name.mask, flags)) {
            continue;
        }
        const bool inStreamLayer = streamLayer && !SpecMaskSelector.IsAny(name.mask);
        if (!BuildDrmNamePath(GetDataRootPath(), name.name, inStreamLayer, path, sizeof(path))) {
            ReportFatalError("Resource file %s: the path of prerequisite %.64s... is longer than %u bytes",
                             EntryPath(), name.name, Drm::PathBufferSize - 1);
            continue;
        }
        ResolveEntry* dependency =
            ResolveEntry::Request(path, &ResolveEntry::AssignOwner, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, 0, (m_flags & Flag_Urgent) != 0 ? 1 : 3, false);
        if (ResolveEntry::HoldsEntry(dependency, m_entry)) {
            // The file names itself, or a file that already waits for this one: waiting would never end
            // and the two references would keep each other. The reference just taken goes back.
            ResolveEntry::Release(&dependency);
            continue;
        }
        if (ResolveEntry::HasFailed(dependency)) {
            m_loader.MarkFailed(); // a resource cannot stand without its prerequisite
        }
        m_entry->m_dependencies.PushBack({dependency, 1});
        if (dependency->m_receiver != nullptr) {
            dependency->m_waiters.PushBack(m_entry);
            m_loader.SetPendingPrerequisites(m_loader.GetPendingPrerequisites() + 1);
        }
    }
    m_entry->m_flags |= ResolveEntryFlag_PrerequisitesRequested;
}

void ResolveReceiver::RegisterSections(uint64_t flags) {
    struct Pair {
        uint16_t position;
        uint16_t section;
    };
    uint32_t applying = 0;
    uint32_t before = 0;
    Array<Pair> added;
    Array<Pair> removed;
    uint64_t dependence = 0;
    for (uint32_t i = 0; i < m_sectionCount; ++i) {
        SectionDescriptor& d = m_descriptors[i];
        dependence = DrmFoldContentDependence(dependence, d.contentMask);
        const bool appliedBefore = m_reResolution != 0 && DrmSectionApplies(d.contentMask, m_oldFlags);
        if (DrmSectionApplies(d.contentMask, flags)) {
            if (appliedBefore) {
                ++before;
            } else if (m_reResolution != 0) {
                added.PushBack({uint16_t(applying), uint16_t(i)});
            }
            ++applying;
            d.sectionFlags &= uint8_t(~SectionFlag_NotLoaded);
        } else {
            d.sectionFlags |= SectionFlag_NotLoaded;
            if (appliedBefore) {
                removed.PushBack({uint16_t(before), uint16_t(i)});
                ++before;
            }
        }
    }
    m_entry->m_contentDependence = dependence;

    if (m_reResolution != 0) {
        // A loaded section cannot be swapped for another variant of itself: check every pair before any
        // section is released.
        for (const Pair& gone : removed) {
            const SectionDescriptor& g = m_descriptors[gone.section];
            for (const Pair& come : added) {
                const SectionDescriptor& c = m_descriptors[come.section];
                if (c.id == g.id && c.sectionType == g.sectionType) {
                    ReportFatalError("We don't support dynamically refreshing sections at this point");
                    Refuse();
                    return;
                }
            }
        }
        LoadedSectionList* old = m_entry->m_loadedSections;
        for (const Pair& gone : removed) {
            if (old != nullptr && gone.position < old->keys.GetCount()) {
                ReleaseSection(old->keys[gone.position], nullptr);
                // The old list is freed, not released, when the new one replaces it.
                old->keys[gone.position] = 0;
            }
        }
    }

    m_loadedSections = new LoadedSectionList();
    m_loadedSections->keys.Reserve(applying);
    m_loader.ReserveRecords(applying);

    const bool urgent = (m_flags & Flag_Urgent) != 0;
    for (uint32_t i = 0; i < m_sectionCount; ++i) {
        SectionDescriptor& d = m_descriptors[i];
        if ((d.sectionFlags & SectionFlag_NotLoaded) != 0) {
            continue;
        }
        if (m_reResolution != 0 && DrmSectionApplies(d.contentMask, m_oldFlags)) {
            m_loadedSections->keys.PushBack(m_locators[i].key);
            d.sectionFlags |= SectionFlag_NotLoaded;
            continue;
        }
        int32_t handle = -1;
        m_loader.RequestSection({d, m_locators[i]}, &handle, urgent);
        if (handle != -1) {
            m_loadedSections->keys.PushBack(m_locators[i].key);
            if (m_entry->m_primarySection >= 0 && uint32_t(m_entry->m_primarySection) == i) {
                m_primaryHandle = handle;
            }
        }
    }

    m_parseState = m_paddingToSkip == 0 ? ParseState_Done : ParseState_Padding;
    if (m_reResolution == 0 && m_requester.objectOut != nullptr) {
        *m_requester.objectOut = PrimaryObject();
    }
    m_flags |= Flag_InParse;
    m_loader.Arm();
    m_flags &= uint8_t(~Flag_InParse);
}

void* ResolveReceiver::PrimaryObject() const {
    const int32_t primary = m_entry != nullptr ? m_entry->m_primarySection : -1;
    if (primary < 0 || uint32_t(primary) >= m_sectionCount || m_primaryHandle == -1) {
        return nullptr;
    }
    ResolveSection* type = GetSectionType(m_descriptors[uint32_t(primary)].sectionType);
    return type == nullptr ? nullptr : type->GetObject(m_primaryHandle);
}

void ResolveReceiver::OnSectionCreated(const SectionDescriptor& descriptor, const SectionLocator& locator,
                                       int32_t handle, bool failed) {
    (void)descriptor;
    if (failed || m_loadedSections == nullptr) {
        return;
    }
    m_loadedSections->keys.PushBack(locator.key);
    const int32_t primary = m_entry != nullptr ? m_entry->m_primarySection : -1;
    if (primary >= 0 && uint32_t(primary) < m_sectionCount &&
        m_locators[uint32_t(primary)].key == locator.key) {
        m_primaryHandle = handle;
    }
}

void ResolveReceiver::OnAllSectionsResolved() {
    m_flags &= uint8_t(~Flag_Reading);
    if (m_entry == nullptr) {
        return;
    }
    if (m_entry->m_holds <= 0) {
        Complete();
    } else {
        m_parseState = ParseState_WaitingForHolds;
    }
}

void ResolveReceiver::CallExtraRequesters(void* primary, ResolveEntry* entry) {
    // The later requesters, newest first, each told of the primary object (null when the resource failed).
    for (uint32_t i = m_extraCallbacks.GetCount(); i-- > 0;) {
        const CallbackNode node = m_extraCallbacks[i];
        if (node.objectOut != nullptr) {
            *node.objectOut = primary;
        }
        if (node.callback != nullptr) {
            node.callback(primary, node.context, node.argument, entry);
        }
    }
}

void ResolveReceiver::OnSectionsFailed() {
    // What failed has been reported where it failed (the read, the section's checks), by section. The
    // resource file those sections belong to is named once here, so that the report says which file is
    // damaged; a resource whose prerequisite failed only ends with it (the prerequisite named itself).
    m_flags &= uint8_t(~Flag_Reading);
    if (m_entry != nullptr && m_entry->m_receiver == this) {
        bool prerequisiteFailed = false;
        for (uint32_t i = 0; i < m_entry->m_dependencies.GetCount(); ++i) {
            const ResolveEntry* dependency = m_entry->m_dependencies[i].entry;
            prerequisiteFailed =
                prerequisiteFailed || (dependency != nullptr && ResolveEntry::HasFailed(dependency));
        }
        if (!prerequisiteFailed) {
            ReportFatalError("Resource file %s is refused: a section of it could not be loaded", EntryPath());
        }
    }
    Fail();
}

void ResolveReceiver::Fail() {
    ResolveEntry* entry = m_entry;
    if (entry == nullptr || entry->m_receiver != this) {
        return; // released, or already ended
    }
    if (m_parseState != ParseState_Refused) {
        m_parseState = ParseState_Done;
    }
    entry->m_flags |= ResolveEntryFlag_Failed;
    ++entry->m_refCount; // requesters may release the entry from their callbacks
    ReleaseSections();
    entry->m_receiver = nullptr;

    if (m_reResolution == 0) {
        // The requesters learn of the end with a null primary object; HasFailed tells them why.
        if (m_requester.objectOut != nullptr) {
            *m_requester.objectOut = nullptr;
        }
        if (m_requester.callback != nullptr) {
            m_requester.callback(nullptr, m_requester.context, m_requester.argument, entry);
        }
        CallExtraRequesters(nullptr, entry);
    }

    ReleaseWaiters(entry, true);

    if ((m_flags & Flag_InParse) != 0 || m_requestActive) {
        m_flags |= Flag_DeleteWhenRequestEnds;
    } else if (m_receiving) {
        m_deleteAfterReceive = true;
    } else {
        delete this;
    }
    entry->ReleaseReference();
}

void ResolveReceiver::ReleaseWaiters(ResolveEntry* entry, bool failed) {
    // The resources that waited for this one as a prerequisite have one prerequisite less; when it failed,
    // they fail with it.
    Array<ResolveEntry*> waiters = std::move(entry->m_waiters);
    entry->m_waiters = Array<ResolveEntry*>();
    for (ResolveEntry* waiter : waiters) {
        if (waiter->m_receiver == nullptr) {
            continue;
        }
        RavorSectionLoader& loader = waiter->m_receiver->GetLoader();
        if (failed) {
            loader.MarkFailed();
        }
        if (loader.GetPendingPrerequisites() > 0) {
            loader.SetPendingPrerequisites(loader.GetPendingPrerequisites() - 1);
            loader.TryFinish();
        }
    }
}

void ResolveReceiver::ReleaseSections() {
    if ((m_flags & Flag_SectionsReleased) != 0) {
        return;
    }
    m_flags |= Flag_SectionsReleased;
    m_loader.ReleaseSections();
    if (m_loadedSections != nullptr) {
        m_loadedSections->finalised = true;
        delete m_loadedSections;
        m_loadedSections = nullptr;
    }
}

void ResolveReceiver::Complete() {
    ResolveEntry* entry = m_entry;
    if (entry == nullptr) {
        return;
    }
    entry->m_flags |= ResolveEntryFlag_Completing;
    ++entry->m_refCount;

    if (m_loadedSections == nullptr) {
        m_loadedSections = new LoadedSectionList();
    }
    if (entry->m_loadedSections != nullptr && entry->m_loadedSections != m_loadedSections) {
        // The list a re-resolution replaces: its kept keys live on in the new list.
        delete entry->m_loadedSections;
    }
    entry->m_loadedSections = m_loadedSections;
    const ResolveCompletionHooks& hooks = GetResolveCompletionHooks();
    if (hooks.linkScriptTypes != nullptr) {
        hooks.linkScriptTypes();
    }
    entry->m_receiver = nullptr;

    if (m_reResolution == 0 && !m_followUps.IsEmpty()) {
        uint32_t position = 0;
        DrmNameEntry name;
        char path[Drm::PathBufferSize];
        while (NextDrmNameEntry(m_followUps.GetData(), m_followUps.GetCount(), &position, &name)) {
            if (!BuildDrmNamePath(GetDataRootPath(), name.name, false, path, sizeof(path))) {
                ReportFatalError("Resource file %s: the path of follow-up %.64s... is longer than %u bytes",
                                 entry->m_path, name.name, Drm::PathBufferSize - 1);
                continue;
            }
            ResolveEntry* followUp = ResolveEntry::Request(path, &ResolveEntry::AssignOwner, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, 0, 3, false);
            if (ResolveEntry::HoldsEntry(followUp, entry)) {
                // A follow-up that is this file or already holds it: it is loaded or loading anyway, and
                // holding it here would close a loop of references.
                ResolveEntry::Release(&followUp);
                continue;
            }
            entry->m_dependencies.PushBack({followUp, 0});
        }
    }

    void* primary = PrimaryObject();
    if (m_reResolution == 0 && m_requester.objectOut != nullptr) {
        *m_requester.objectOut = primary;
    }
    const Array<uint32_t> keys = m_loadedSections->keys;
    if (hooks.zoneLoaded != nullptr) {
        for (uint32_t key : keys) {
            if (key >> 24 == SectionType_Zone && (key & 0xFFFFFFu) != 0) {
                hooks.zoneLoaded(key & 0xFFFFFFu);
            }
        }
    }
    if (m_reResolution == 0) {
        if (m_requester.callback != nullptr) {
            m_requester.callback(primary, m_requester.context, m_requester.argument, entry);
        }
        CallExtraRequesters(primary, entry);
    }
    for (uint32_t key : keys) {
        if ((key & 0xFFFFFFu) == 0) {
            continue;
        }
        if (ResolveSection* type = GetSectionType(TypedSectionType(key))) {
            type->Activate(TypedSectionObjectId(key));
        }
    }
    m_loadedSections = nullptr;
    // The sections now belong to the entry's list: a later end of the request must not release them again.
    m_loader.ForgetRecords();
    entry->m_flags &= uint8_t(~ResolveEntryFlag_Completing);

    ReleaseWaiters(entry, false);

    // A receiver whose request still delivers (its padding, or the parse that completed it) stays until
    // the request ends.
    if ((m_flags & Flag_InParse) != 0 || m_requestActive) {
        m_flags |= Flag_DeleteWhenRequestEnds;
    } else {
        delete this;
    }
    entry->ReleaseReference();
}

void ResolveReceiver::OnComplete(FileRequest* request) {
    request->Release();
    if (m_entry != nullptr) {
        m_entry->m_request = nullptr;
        if (m_parseState == ParseState_Header) {
            // The file ended before its header region was whole: nothing was registered.
            ReportFatalError("Resource file %s ends before its tables: %u bytes arrived", m_entry->m_path,
                             m_largestOffer);
            Refuse(); // the request still counts as active: the receiver stays until the end of this call
        }
    }
    if (m_entry != nullptr && m_entry->m_requestOwner == this) {
        m_entry->m_requestOwner = nullptr;
    }
    m_requestActive = false;
    const bool remove = (m_flags & Flag_DeleteWhenRequestEnds) != 0 || m_entry == nullptr;
    EndResolveRequest();
    if (remove) {
        delete this;
    }
}

void ResolveReceiver::OnCancelled(FileRequest* request) {
    request->Release();
    if (m_entry != nullptr) {
        m_entry->m_request = nullptr;
        // Only the entry's own release cancels its request, and that forgets the receiver first: a
        // cancellation seen with the entry still here comes from below (a read refused or failed there,
        // which the file system has reported).
        Fail();
    }
    if (m_entry != nullptr && m_entry->m_requestOwner == this) {
        m_entry->m_requestOwner = nullptr;
    }
    m_parseState = ParseState_Header;
    m_requestActive = false;
    ReleaseSections();
    EndResolveRequest();
    delete this;
}

} // namespace qel
