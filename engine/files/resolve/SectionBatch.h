// Section batches: neighbouring sections of one archive part, read from the ravor archives with one request.
// The arriving bytes are cut into each section's relocation table and data, written straight into the
// section objects; the relocation table is applied and the section marked loaded. A patch section's bytes
// go to a SectionPatcher instead.
//
// A batch owns itself: it exists from BuildSectionBatches until its request completes or is cancelled, and
// then deletes itself. Everything runs on the main thread (the pump builds batches; bytes arrive when the
// file system hands buffered data to receivers). Sections whose bytes overlap, requests that cannot be made
// and reads that end before a section's bytes are refused through qel::ReportFatalError; a read cancelled
// below and a relocation table that is refused fail the sections concerned too. Failed sections are never
// read again: they stay unloaded (state 2, in no queue) until released, and their listeners are told
// (MarkSectionFailed).
#pragma once

#include "engine/core/container/Array.h"
#include "engine/files/FileSystem.h"
#include "engine/files/RavorFormat.h"
#include "engine/files/resolve/SectionTable.h"

#include <cstdint>

namespace qel {

// At most this many batches are alive; non-priority building stops there.
constexpr uint32_t MaxLiveSectionBatches = 500;
// Non-priority building keeps the bytes in flight under this.
constexpr uint64_t MaxSectionBytesInFlight = 0x9FFFFF;
// Sections further apart than this gap are read with separate requests.
constexpr uint32_t MaxSectionBatchGap = 0x20000;

class SectionBatch : public FileReceiver {
public:
    enum State : uint32_t {
        State_Start = 1,
        State_Relocations = 2,
        State_DataStart = 3,
        State_Data = 4,
        State_PatchDescription = 5,
        State_Advance = 6,
        State_Done = 9,
    };

    SectionBatch();
    ~SectionBatch() override;

    // Appends a section: its entry goes to state 3 and its record points to this batch.
    void Append(SectionEntry* entry);
    uint32_t GetSectionCount() const { return m_sections.GetCount(); }
    const SectionEntry* GetFirstSection() const { return m_sections.IsEmpty() ? nullptr : m_sections[0]; }
    const SectionEntry* GetLastSection() const;
    // Issues the read (priority 1 for a priority batch, 2 otherwise); a batch without sections, or whose
    // request cannot be made, deletes itself.
    void Issue(bool priority);
    // Takes a section out of the batch (release, or promotion to the priority queue).
    void RemoveSection(SectionEntry* entry);
    bool HasStarted() const { return m_started; }
    uint32_t GetState() const { return m_state; }

    uint32_t ReceiveData(FileRequest* request, const uint8_t* data, uint32_t length, uint32_t offset,
                         uint8_t* keepInPlace) override;
    void OnSize(FileRequest* request, uint32_t size) override;
    void OnCancelled(FileRequest* request) override;
    void OnComplete(FileRequest* request) override;

private:
    // Runs one step of the receive state machine; false when it needs more bytes.
    bool Step(const uint8_t*& data, uint32_t& length);
    // Moves to the next section still in the batch (skipping up to its bytes), or to the end.
    void Advance();
    void FreeRelocations();
    // Fails every section still held: unloaded, detached from the batch, listeners told by the next pump.
    void FailSections();
    void Finish(); // cancels the request when sections are left unread, then state 9

    bool m_started = false;
    uint32_t m_state = State_Start;
    FileRequest* m_request = nullptr;
    Array<SectionEntry*> m_sections;
    uint32_t m_current = 0;
    SectionDescriptorAndLocator m_section = {};
    uint32_t m_firstOffset = 0;
    uint8_t* m_relocations = nullptr;
    uint32_t m_relocationSize = 0;
    uint32_t m_relocationFilled = 0;
    uint32_t m_written = 0;
    uint32_t m_remaining = 0;
    uint64_t m_skip = 0;     // bytes still to pass over before the next step
    uint64_t m_position = 0; // stream position (from the first section) the next step reads, skips included
    uint32_t m_requestBytes = 0;
    uint32_t m_expectedBytes = 0;
    uint64_t m_received = 0;
    uint64_t m_inFlightShare = 0; // this batch's part of the bytes in flight
    class SectionPatcher* m_patcher = nullptr;
    RavorLocationRecord m_locationRecord = {};
};

// Takes up to `count` leading elements of a load queue into batches and issues them.
void BuildSectionBatches(SectionQueue& queue, uint32_t count, bool priority);
uint32_t GetLiveSectionBatchCount();
uint64_t GetSectionBytesInFlight();
// The file system that section reads are requested from (the section layer once it is created).
void SetSectionReadFileSystem(FileSystem* fileSystem);
FileSystem* GetSectionReadFileSystem();
// Fills a ravor location record for a raw read.
void MakeSectionLocationRecord(RavorLocationRecord* record, uint32_t length, uint64_t location,
                               uint64_t specMask, bool valid);

} // namespace qel
