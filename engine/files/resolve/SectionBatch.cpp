#include "engine/files/resolve/SectionBatch.h"

#include "engine/core/LogChannel.h"
#include "engine/files/resolve/RelocationTable.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/SectionPatcher.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {

uint32_t g_liveSectionBatches = 0;
uint64_t g_sectionBytesInFlight = 0;
FileSystem* g_sectionReadFileSystem = nullptr;

// Load-queue order: barriers first, then DLC index and spec index descending, then part and byte offset
// ascending.
bool SectionLoadOrder(const SectionEntry* a, const SectionEntry* b) {
    if (a == nullptr || b == nullptr) {
        return a == nullptr && b != nullptr;
    }
    const uint64_t la = a->record != nullptr ? a->record->section.locator.location : 0;
    const uint64_t lb = b->record != nullptr ? b->record->section.locator.location : 0;
    if (RavorLocationDlc(la) != RavorLocationDlc(lb)) {
        return RavorLocationDlc(la) > RavorLocationDlc(lb);
    }
    if (RavorLocationSpec(la) != RavorLocationSpec(lb)) {
        return RavorLocationSpec(la) > RavorLocationSpec(lb);
    }
    if (RavorLocationPart(la) != RavorLocationPart(lb)) {
        return RavorLocationPart(la) < RavorLocationPart(lb);
    }
    return RavorLocationOffset(la) < RavorLocationOffset(lb);
}

uint64_t SectionSpanEnd(const SectionLocator& locator) {
    return uint64_t(RavorLocationOffset(locator.location)) + locator.storedSize;
}

void ReduceBytesInFlight(uint64_t bytes) {
    g_sectionBytesInFlight -= std::min(g_sectionBytesInFlight, bytes);
}

} // namespace

void MakeSectionLocationRecord(RavorLocationRecord* record, uint32_t length, uint64_t location,
                               uint64_t specMask, bool valid) {
    *record = RavorLocationRecord{};
    record->marker = Ravor::LocationRecordMarker;
    record->pad[0] = 'r';
    record->pad[1] = 'q';
    record->pad[2] = ':';
    record->size = length;
    record->location = location;
    record->specMask = specMask;
    record->valid = valid ? 1 : 0;
}

SectionBatch::SectionBatch() {
    m_sections.Reserve(8);
    ++g_liveSectionBatches;
}

SectionBatch::~SectionBatch() {
    FreeRelocations();
    ReduceBytesInFlight(m_inFlightShare);
    if (m_request != nullptr) {
        m_request->Release();
    }
    --g_liveSectionBatches;
}

void SectionBatch::Append(SectionEntry* entry) {
    m_sections.PushBack(entry);
    entry->SetState(SectionState_Batched);
    entry->record->batch = this;
}

const SectionEntry* SectionBatch::GetLastSection() const {
    return m_sections.IsEmpty() ? nullptr : m_sections[m_sections.GetCount() - 1];
}

void SectionBatch::Issue(bool priority) {
    if (m_sections.IsEmpty()) {
        m_state = State_Done;
        delete this;
        return;
    }
    const SectionDescriptorAndLocator& first = m_sections[0]->record->section;
    const SectionDescriptorAndLocator& last = m_sections[m_sections.GetCount() - 1]->record->section;
    m_firstOffset = first.locator.unpackedOffset;
    m_expectedBytes = SectionRelocationSize(last.descriptor.typeWord) + last.locator.unpackedOffset +
                      last.descriptor.dataSize - first.locator.unpackedOffset;
    const uint64_t span = SectionSpanEnd(last.locator) - RavorLocationOffset(first.locator.location);
    MakeSectionLocationRecord(&m_locationRecord, uint32_t(span), first.locator.location,
                              first.descriptor.contentMask,
                              (first.descriptor.sectionFlags & SectionFlag_Valid) != 0);
    FileSystem* fileSystem = GetSectionReadFileSystem();
    m_request = fileSystem != nullptr
                    ? fileSystem->RequestRead(this, reinterpret_cast<const char*>(&m_locationRecord), 0)
                    : nullptr;
    if (m_request == nullptr) {
        // A file system that refuses the read has reported why.
        if (fileSystem == nullptr) {
            ReportFatalError("Section %08x: no file system to read its batch of %u sections from",
                             first.locator.key, m_sections.GetCount());
        }
        FailSections();
        m_state = State_Done;
        delete this;
        return;
    }
    m_requestBytes = uint32_t(span);
    m_inFlightShare = span;
    g_sectionBytesInFlight += span;
    m_state = State_Start;
    m_current = 0;
    m_section = first;
    m_position = 0;
    m_request->Submit(priority ? FilePriority_High : FilePriority_Normal);
}

void SectionBatch::FreeRelocations() {
    delete[] m_relocations;
    m_relocations = nullptr;
}

void SectionBatch::FailSections() {
    for (SectionEntry*& entry : m_sections) {
        if (entry == nullptr) {
            continue;
        }
        if (m_patcher != nullptr && entry->record != nullptr && entry->record->patcher == m_patcher) {
            // A patch whose description never arrived whole: its patcher has started nothing and goes with
            // the batch.
            entry->record->patcher = nullptr;
            m_patcher->Detach();
            m_patcher = nullptr;
        }
        if (entry->record != nullptr && entry->record->batch == this) {
            entry->record->batch = nullptr;
        }
        if (entry->GetState() == SectionState_Batched || entry->GetState() == SectionState_Arriving) {
            MarkSectionFailed(entry);
        }
        entry = nullptr;
    }
}

void SectionBatch::Finish() {
    m_state = State_Done;
    m_skip = 0;
    if (m_request != nullptr && m_request->GetState() != FileRequestState_Complete &&
        m_request->GetState() != FileRequestState_Cancelled) {
        m_request->Cancel();
    }
}

void SectionBatch::Advance() {
    FreeRelocations();
    m_patcher = nullptr;
    uint32_t next = m_current + 1;
    while (next < m_sections.GetCount() && m_sections[next] == nullptr) {
        ++next;
    }
    if (next >= m_sections.GetCount()) {
        m_current = m_sections.GetCount();
        m_state = State_Done;
        return;
    }
    const SectionDescriptorAndLocator& section = m_sections[next]->record->section;
    const uint64_t start = uint64_t(section.locator.unpackedOffset) - m_firstOffset;
    if (section.locator.unpackedOffset < m_firstOffset || start < m_position) {
        ReportFatalError("Section %08x begins at %u in its batch's stream, inside bytes already read (%llu)",
                         section.locator.key, section.locator.unpackedOffset,
                         static_cast<unsigned long long>(m_position + m_firstOffset));
        m_current = next;
        FailSections();
        Finish();
        return;
    }
    m_skip += start - m_position;
    m_position = start;
    m_current = next;
    m_section = section;
    m_state = State_Start;
}

void SectionBatch::RemoveSection(SectionEntry* entry) {
    for (uint32_t i = 0; i < m_sections.GetCount(); ++i) {
        if (m_sections[i] != entry) {
            continue;
        }
        m_sections[i] = nullptr;
        if (i == m_current && m_state != State_Done) {
            // The current section: pass over the rest of its bytes to the next one.
            Advance();
        }
        bool anyLeft = false;
        for (uint32_t j = m_current; j < m_sections.GetCount(); ++j) {
            anyLeft = anyLeft || m_sections[j] != nullptr;
        }
        if (!anyLeft) {
            Finish(); // nothing left to read: the request is cancelled
        }
        return;
    }
}

bool SectionBatch::Step(const uint8_t*& data, uint32_t& length) {
    SectionEntry* entry = m_current < m_sections.GetCount() ? m_sections[m_current] : nullptr;
    if (entry == nullptr && m_state != State_Done && m_state != State_Advance) {
        Advance();
        return true;
    }
    const int32_t id = SectionObjectId(m_section.descriptor.id);
    switch (m_state) {
    case State_Start:
        entry->SetState(SectionState_Arriving);
        m_relocationSize = SectionRelocationSize(m_section.descriptor.typeWord);
        m_relocationFilled = 0;
        if (m_relocationSize == 0) {
            m_state = State_DataStart;
        } else {
            m_relocations = new uint8_t[m_relocationSize];
            m_state = State_Relocations;
        }
        return true;
    case State_Relocations: {
        if (length == 0) {
            return false;
        }
        const uint32_t n = std::min(length, m_relocationSize - m_relocationFilled);
        memcpy(m_relocations + m_relocationFilled, data, n);
        m_relocationFilled += n;
        data += n;
        length -= n;
        m_position += n;
        if (m_relocationFilled == m_relocationSize) {
            m_state = State_DataStart;
        }
        return true;
    }
    case State_DataStart:
        if ((m_section.descriptor.sectionFlags & SectionFlag_Patch) != 0) {
            m_patcher = new SectionPatcher(entry, m_relocations);
            m_relocations = nullptr;
            entry->record->patcher = m_patcher;
            m_state = State_PatchDescription;
        } else {
            m_written = 0;
            m_remaining = m_section.descriptor.dataSize;
            m_state = State_Data;
        }
        return true;
    case State_Data: {
        if (m_remaining > 0) {
            if (length == 0) {
                return false;
            }
            const uint32_t n = std::min(length, m_remaining);
            ResolveSection* type = GetSectionType(m_section.descriptor.sectionType);
            if (type != nullptr) {
                type->WriteData(id, data, n, m_written);
            }
            m_written += n;
            m_remaining -= n;
            data += n;
            length -= n;
            m_position += n;
        }
        if (m_remaining == 0) {
            const bool relocated =
                m_relocations == nullptr || ApplyRelocations(m_relocations, m_section.descriptor, id);
            FreeRelocations();
            m_sections[m_current] = nullptr;
            m_state = State_Advance;
            if (relocated) {
                MarkSectionLoaded(entry); // listeners may release sections of this batch
            } else {
                MarkSectionFailed(entry); // its pointers would point anywhere: the section is not used
            }
        }
        return true;
    }
    case State_PatchDescription: {
        bool complete = false;
        const uint32_t n = m_patcher->TakeDescription(data, length, &complete);
        data += n;
        length -= n;
        m_position += n;
        if (complete) {
            // The patcher has taken the section over (and may already have finished it).
            m_sections[m_current] = nullptr;
            m_patcher = nullptr;
            m_state = State_Advance;
            return true;
        }
        return length > 0;
    }
    case State_Advance:
        Advance();
        return true;
    default:
        return false;
    }
}

uint32_t SectionBatch::ReceiveData(FileRequest*, const uint8_t* data, uint32_t length, uint32_t, uint8_t*) {
    m_started = true;
    const uint8_t* p = data;
    uint32_t left = length;
    for (;;) {
        if (m_skip > 0) {
            const uint32_t n = uint32_t(std::min<uint64_t>(m_skip, left));
            p += n;
            left -= n;
            m_skip -= n;
            if (m_skip > 0) {
                break;
            }
        }
        if (m_state == State_Done) {
            if (left > 0) {
                Finish(); // bytes after the last section: the rest of the read is not needed
            }
            break;
        }
        if (!Step(p, left)) {
            break;
        }
    }
    m_received += length;
    if (m_expectedBytes != 0) {
        const double progress = std::min(1.0, double(m_received) / double(m_expectedBytes));
        const uint64_t share = uint64_t(double(m_requestBytes) * (1.0 - progress));
        if (share < m_inFlightShare) {
            ReduceBytesInFlight(m_inFlightShare - share);
            m_inFlightShare = share;
        }
    }
    return length;
}

void SectionBatch::OnSize(FileRequest*, uint32_t) {
    m_started = true;
}

void SectionBatch::OnCancelled(FileRequest*) {
    // The batch cancels its read itself only once it holds no section; sections still held here lost
    // their read below (refused or failed) and are not read again.
    FailSections();
    delete this;
}

void SectionBatch::OnComplete(FileRequest*) {
    if (m_state != State_Done) {
        const uint8_t* none = nullptr;
        uint32_t zero = 0;
        while (m_state != State_Done && m_skip == 0 && Step(none, zero)) {
        }
    }
    bool unread = false;
    for (uint32_t i = m_current; i < m_sections.GetCount(); ++i) {
        unread = unread || m_sections[i] != nullptr;
    }
    if (unread) {
        ReportFatalError("Section %08x: its batch's read ended before the section's bytes arrived",
                         m_section.locator.key);
        FailSections();
    }
    delete this;
}

void BuildSectionBatches(SectionQueue& queue, uint32_t count, bool priority) {
    if (queue.needsSorting) {
        std::stable_sort(queue.entries.begin(), queue.entries.end(), SectionLoadOrder);
        queue.needsSorting = false;
    }
    count = std::min(count, queue.entries.GetCount());
    if (count == 0) {
        return;
    }
    SectionBatch* batch = new SectionBatch();
    uint32_t taken = 0;
    for (; taken < count; ++taken) {
        SectionEntry* entry = queue.entries[taken];
        if (entry == nullptr || entry->record == nullptr || entry->GetState() != SectionState_Created) {
            continue;
        }
        const SectionDescriptorAndLocator& section = entry->record->section;
        const SectionEntry* previous = batch->GetLastSection();
        if (previous != nullptr) {
            const SectionDescriptorAndLocator& before = previous->record->section;
            const uint64_t location = section.locator.location;
            const uint64_t previousLocation = before.locator.location;
            const int64_t gap =
                int64_t(RavorLocationOffset(location)) - int64_t(SectionSpanEnd(before.locator));
            const bool split =
                RavorLocationDlc(location) != RavorLocationDlc(previousLocation) ||
                RavorLocationPart(location) != RavorLocationPart(previousLocation) ||
                gap > int64_t(MaxSectionBatchGap) ||
                ((section.descriptor.sectionFlags ^ before.descriptor.sectionFlags) & SectionFlag_Valid) != 0;
            if (split) {
                if (!priority) {
                    const uint64_t span =
                        SectionSpanEnd(before.locator) -
                        RavorLocationOffset(batch->GetFirstSection()->record->section.locator.location);
                    if (GetLiveSectionBatchCount() >= MaxLiveSectionBatches ||
                        span + GetSectionBytesInFlight() > MaxSectionBytesInFlight) {
                        break;
                    }
                }
                batch->Issue(priority);
                batch = new SectionBatch();
            }
        }
        batch->Append(entry);
    }
    batch->Issue(priority);
    queue.entries.EraseRange(queue.entries.begin(), queue.entries.begin() + taken);
}

uint32_t GetLiveSectionBatchCount() {
    return g_liveSectionBatches;
}

uint64_t GetSectionBytesInFlight() {
    return g_sectionBytesInFlight;
}

void SetSectionReadFileSystem(FileSystem* fileSystem) {
    g_sectionReadFileSystem = fileSystem;
}

FileSystem* GetSectionReadFileSystem() {
    return g_sectionReadFileSystem;
}

} // namespace qel
