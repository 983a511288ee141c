// The section loader inside every resource receiver: it requests the sections of its file from the section
// table, counts those still outstanding, and once armed and everything has arrived resolves the loaded
// sections and tells its owner. Releasing the resource releases the loader's sections.
//
// A section that fails (its data unreadable or damaged) or a prerequisite that failed counts as done but
// marks the loader failed: it still finishes, so that its owner is not left waiting, but resolves nothing
// and tells its owner OnSectionsFailed instead, which refuses the resource as a whole.
//
// Main thread only. The owner outlives the loader; the owner reserves room for the records before the
// requests.
#pragma once

#include "engine/core/container/Array.h"
#include "engine/files/resolve/IRavorSectionLoadListener.h"
#include "engine/files/resolve/SectionTable.h"

#include <cstdint>

namespace qel {

class RavorSectionLoader : public IRavorSectionLoadListener {
public:
    explicit RavorSectionLoader(IRavorSectionBatchListener* owner) : m_owner(owner) {}

    void OnSectionCreated(const SectionDescriptor& descriptor, const SectionLocator& locator, int32_t handle,
                          bool failed) override;
    void OnSectionLoaded(uint32_t key) override;
    void OnSectionFailed(uint32_t key) override;
    const char* GetRequesterName() override;

    // Requests one applying section of the file, in file order.
    void RequestSection(const SectionDescriptorAndLocator& section, int32_t* handle, bool urgent);
    // The owner has requested every section.
    void Arm();
    // Resolves the loaded sections and tells the owner (when armed and nothing is outstanding or pending);
    // a failed loader resolves nothing and tells the owner OnSectionsFailed.
    void Finish();
    void ReleaseSections();
    // The records now belong to the completed resource's loaded-section list: the loader lets them go
    // without releasing them.
    void ForgetRecords() { m_records = Array<SectionEntry*>(); }
    // Something the resource needs failed (a prerequisite resource): the loader will finish failed.
    void MarkFailed() { m_failed = true; }
    bool HasFailed() const { return m_failed; }

    void ReserveRecords(uint32_t count) { m_records.Reserve(count); }
    void SetPendingPrerequisites(uint32_t count) { m_pendingPrerequisites = count; }
    uint32_t GetPendingPrerequisites() const { return m_pendingPrerequisites; }
    uint32_t GetOutstanding() const { return m_outstanding; }
    bool IsArmed() const { return m_armed; }
    const Array<SectionEntry*>& GetRecords() const { return m_records; }
    // Finishes when armed and both counts are zero.
    void TryFinish();

private:
    void CountDown();

    IRavorSectionBatchListener* m_owner;
    bool m_armed = false;
    bool m_releasing = false;
    bool m_failed = false;
    uint32_t m_outstanding = 0;
    uint32_t m_pendingPrerequisites = 0;
    Array<SectionEntry*> m_records;
};

} // namespace qel
