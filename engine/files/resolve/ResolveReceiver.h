// The reader of one resource file: it parses the .drm header region as the bytes arrive, requests the
// prerequisites, registers the sections that apply to the current content flags with its embedded
// section loader, and completes the resource once the sections are loaded, the prerequisites resolved and
// the last hold gone. A re-resolution receiver parses a resolved resource again under changed content flags
// and swaps its loaded-section list.
//
// Main thread only (the threaded file system's delivery and the section loader's callbacks). Broken files
// go to the fatal path (qel::ReportFatalError): a wrong version, tables or padding that do not fit the file,
// broken name lists, sections whose type has no section object, a primary index outside the table. The
// parse checks the whole header region before it registers anything, so a refused file leaves nothing
// registered. A refused file, a read that ends cancelled below, a section whose data fail and a
// prerequisite that failed all fail the resource as a whole (Fail): its sections are released unused, the
// entry ends failed (no receiver, ResolveEntry::HasFailed), its requesters' callbacks run with a null
// primary object and the resources waiting for it fail in turn. The receiver deletes itself (see
// ResolveEntry for when).
#pragma once

#include "engine/core/container/Array.h"
#include "engine/files/FileSystem.h"
#include "engine/files/resolve/IRavorSectionLoadListener.h"
#include "engine/files/resolve/RavorSectionLoader.h"
#include "engine/files/resolve/ResolveEntry.h"

#include <cstdint>

namespace qel {

class ResolveReceiver : public FileReceiver, public IRavorSectionBatchListener {
public:
    static constexpr uint32_t GuardValue = 0xFF123456u;

    enum ParseState : uint32_t {
        ParseState_Header = 0,
        ParseState_Padding = 1,
        ParseState_Done = 2,
        // The file was refused; further bytes are dropped.
        ParseState_Refused = 3,
        ParseState_WaitingForHolds = 9,
    };
    enum Flags : uint8_t {
        Flag_Urgent = 0x01,
        Flag_Reading = 0x02,
        Flag_SectionsReleased = 0x04,
        Flag_DeleteWhenRequestEnds = 0x08,
        Flag_InParse = 0x10,
    };

    struct CallbackNode {
        ResolveCallback callback;
        void* context;
        void* argument;
        void** objectOut;
    };

    // A normal receiver with the requester's callback words; binds itself to the entry.
    ResolveReceiver(ResolveEntry* entry, const CallbackNode& requester, ResolveUnloadCallback unloadCallback,
                    void* unloadContext);
    // A re-resolution receiver: the entry's loaded-section list is the old one, kept by the entry until
    // completion; oldFlags are the content flags the entry was parsed under.
    ResolveReceiver(ResolveEntry* entry, uint64_t oldFlags);
    ~ResolveReceiver() override;
    ResolveReceiver(const ResolveReceiver&) = delete;
    ResolveReceiver& operator=(const ResolveReceiver&) = delete;

    uint32_t ReceiveData(FileRequest* request, const uint8_t* data, uint32_t length, uint32_t offset,
                         uint8_t* keepInPlace) override;
    void OnSize(FileRequest* request, uint32_t bytes) override;
    void OnCancelled(FileRequest* request) override;
    void OnComplete(FileRequest* request) override;

    void OnSectionCreated(const SectionDescriptor& descriptor, const SectionLocator& locator, int32_t handle,
                          bool failed) override;
    const char* GetRequesterName() override;
    void OnAllSectionsResolved() override;
    void OnSectionsFailed() override;

    // A later requester's callback (ignored by a re-resolution).
    void AddCallback(ResolveCallback callback, void* context, void* argument, void** objectOut);
    void SetUnloadCallback(ResolveUnloadCallback callback, void* context) {
        m_unloadCallback = callback;
        m_unloadContext = context;
    }
    // The entry is being unloaded while this receiver loads it.
    void RunUnloadCallback(ResolveEntry* entry) {
        if (m_unloadCallback != nullptr) {
            m_unloadCallback(m_unloadContext, entry);
        }
    }
    void SetUrgent() { m_flags |= Flag_Urgent; }
    // The receiver's request has started (it must outlive the request).
    void SetRequestActive() { m_requestActive = true; }
    // Releases every section the loader registered (once).
    void ReleaseSections();
    // Completes the resource (the loader finished and no hold is left).
    void Complete();
    // Ends the resource failed, unless it has already ended: nothing of it is used (see above).
    void Fail();
    // Tells the requesters after the first of the end, with the primary object (null when failed).
    void CallExtraRequesters(void* primary, ResolveEntry* entry);
    // Tells the resources waiting for this one as a prerequisite that it ended (failed: they fail too).
    void ReleaseWaiters(ResolveEntry* entry, bool failed);
    // The entry went away first: the receiver forgets it.
    void ForgetEntry() { m_entry = nullptr; }

    RavorSectionLoader& GetLoader() { return m_loader; }
    ResolveEntry* GetEntry() const { return m_entry; }
    uint32_t GetParseState() const { return m_parseState; }
    uint8_t GetFlags() const { return m_flags; }
    bool IsReResolution() const { return m_reResolution != 0; }
    bool HasGuards() const { return m_listenerGuard == GuardValue && m_loaderGuard == GuardValue; }

private:
    // Parses the header region at data; answers the bytes consumed (0 while it is incomplete).
    uint32_t ParseHeaderRegion(FileRequest* request, const uint8_t* data, uint32_t length);
    // Checks the header region before anything is registered; false (after the fatal report) to refuse.
    bool CheckHeaderRegion(const uint8_t* region, uint32_t sectionCount, int32_t primarySection,
                           uint32_t followUpBytes, uint32_t prerequisiteBytes);
    void RequestPrerequisites(const uint8_t* list, uint32_t size, uint64_t flags);
    void RegisterSections(uint64_t flags);
    // The file is refused: further bytes are dropped and the resource fails.
    void Refuse();
    void* PrimaryObject() const;
    const char* EntryPath() const;

    uint32_t m_listenerGuard = GuardValue;
    ResolveEntry* m_entry;
    uint32_t m_loaderGuard = GuardValue;
    RavorSectionLoader m_loader{this};
    uint8_t m_reResolution = 0;
    uint8_t m_flags = 0;
    bool m_requestActive = false;
    // Inside ReceiveData; a failure there without an active request deletes the receiver on the way out.
    bool m_receiving = false;
    bool m_deleteAfterReceive = false;
    uint32_t m_parseState = ParseState_Header;
    uint32_t m_paddingToSkip = 0;
    // Bytes the request announced (0 until OnSize) and the most offered at once while the header waited.
    uint32_t m_fileSize = 0;
    uint32_t m_largestOffer = 0;

    uint32_t m_sectionCount = 0;
    uint32_t m_followUpBytes = 0;
    uint32_t m_prerequisiteBytes = 0;
    Array<SectionDescriptor> m_descriptors;
    Array<SectionLocator> m_locators;
    Array<uint8_t> m_followUps;
    int32_t m_primaryHandle = -1;
    LoadedSectionList* m_loadedSections = nullptr;

    CallbackNode m_requester = {};
    ResolveUnloadCallback m_unloadCallback = nullptr;
    void* m_unloadContext = nullptr;
    // Re-resolution: the content flags the old list was parsed under.
    uint64_t m_oldFlags = 0;
    Array<CallbackNode> m_extraCallbacks;
};

} // namespace qel
