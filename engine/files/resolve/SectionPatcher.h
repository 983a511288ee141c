// A patch section: its stored bytes are a description of byte ranges to fetch from a payload with a second
// read and inline bytes, placed into the storage of a section object that already exists. The patcher takes
// the description from the batch, reads the payload, places ranges and inline blocks, applies the section's
// relocation table and marks the section loaded.
//
// A patcher owns itself and its relocation table; it deletes itself when its payload read completes or is
// cancelled (or at once when its section is released before the read was made). Main thread only.
// Descriptions that break the format are refused through qel::ReportFatalError and nothing is written
// outside the section's storage; the section then fails (MarkSectionFailed), as it does when its payload
// read is refused or cancelled below or its relocation table is refused.
#pragma once

#include "engine/files/FileSystem.h"
#include "engine/files/RavorFormat.h"
#include "engine/files/resolve/SectionTable.h"

#include <cstdint>

namespace qel {

// Word offsets and sizes of a patch description.
constexpr uint32_t PatchHeaderWords = 6;
constexpr uint32_t PatchRangeWords = 3;
constexpr uint32_t PatchInlineWords = 2;

class SectionPatcher : public FileReceiver {
public:
    // Takes ownership of the relocation table (or null).
    SectionPatcher(SectionEntry* entry, uint8_t* relocations);
    ~SectionPatcher() override;

    // Takes description bytes from the batch; sets *complete once the whole description is in (and the
    // payload read has been issued). Answers the bytes taken.
    uint32_t TakeDescription(const uint8_t* data, uint32_t length, bool* complete);
    // The section was released: the patcher forgets it and ends its read (or deletes itself when it has
    // none yet).
    void Detach();

    uint32_t ReceiveData(FileRequest* request, const uint8_t* data, uint32_t length, uint32_t offset,
                         uint8_t* keepInPlace) override;
    void OnSize(FileRequest* request, uint32_t size) override;
    void OnCancelled(FileRequest* request) override;
    void OnComplete(FileRequest* request) override;

private:
    uint32_t Word(uint32_t index) const;
    bool CheckDescription();
    void IssuePayloadRead();
    void Complete();

    SectionEntry* m_entry;
    uint8_t* m_relocations;
    const uint8_t* m_description = nullptr; // in the section's storage until the payload read starts
    uint8_t* m_ownedDescription = nullptr;
    uint32_t m_descriptionSize = 0;
    uint32_t m_descriptionFilled = 0;
    uint8_t m_sizeBytes[4] = {};
    uint32_t m_rangeIndex = 0;
    FileRequest* m_request = nullptr;
    uint8_t* m_storage = nullptr;
    uint32_t m_storageSize = 0;
    RavorLocationRecord m_locationRecord = {};
};

uint32_t GetLiveSectionPatcherCount();

} // namespace qel
