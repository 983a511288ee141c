#include "engine/files/resolve/SectionPatcher.h"

#include "engine/core/LogChannel.h"
#include "engine/files/resolve/RelocationTable.h"
#include "engine/files/resolve/ResolveSection.h"
#include "engine/files/resolve/SectionBatch.h"

#include <algorithm>
#include <cstring>

namespace qel {

namespace {
uint32_t g_liveSectionPatchers = 0;
} // namespace

SectionPatcher::SectionPatcher(SectionEntry* entry, uint8_t* relocations)
    : m_entry(entry), m_relocations(relocations) {
    ++g_liveSectionPatchers;
    const SectionDescriptor& descriptor = entry->record->section.descriptor;
    const int32_t id = SectionObjectId(descriptor.id);
    if (ResolveSection* type = GetSectionType(descriptor.sectionType)) {
        m_storage = static_cast<uint8_t*>(type->GetStorage(id));
        m_storageSize = m_storage != nullptr ? descriptor.dataSize : 0;
        const uint32_t known = type->GetSize(id);
        if (known != 0 && known < m_storageSize) {
            m_storageSize = known;
        }
    }
}

SectionPatcher::~SectionPatcher() {
    delete[] m_ownedDescription;
    delete[] m_relocations;
    if (m_request != nullptr) {
        m_request->Release();
    }
    --g_liveSectionPatchers;
}

uint32_t SectionPatcher::Word(uint32_t index) const {
    uint32_t word;
    memcpy(&word, m_description + 4 * index, 4);
    return word;
}

uint32_t SectionPatcher::TakeDescription(const uint8_t* data, uint32_t length, bool* complete) {
    *complete = false;
    uint32_t taken = 0;
    // The size word first; kept aside so that a size piece split over deliveries is read whole.
    while (m_descriptionFilled < 4 && taken < length) {
        m_sizeBytes[m_descriptionFilled++] = data[taken++];
        if (m_descriptionFilled == 4) {
            memcpy(&m_descriptionSize, m_sizeBytes, 4);
            const uint32_t minimum = 4 * PatchHeaderWords;
            if (m_descriptionSize < minimum || m_descriptionSize > m_storageSize) {
                ReportFatalError(
                    "Patch of section %08x: description of %u bytes does not fit (%u to %u bytes)",
                    m_entry->key, m_descriptionSize, minimum, m_storageSize);
                m_descriptionSize = 0;
                m_storage = nullptr; // nothing is written; the batch passes over the section
                *complete = true;
                MarkSectionFailed(m_entry);
                delete this;
                return taken;
            }
            memcpy(m_storage, m_sizeBytes, 4);
        }
    }
    if (m_descriptionFilled >= 4 && taken < length) {
        const uint32_t n = std::min(length - taken, m_descriptionSize - m_descriptionFilled);
        memcpy(m_storage + m_descriptionFilled, data + taken, n);
        m_descriptionFilled += n;
        taken += n;
    }
    if (m_descriptionFilled >= 4 && m_descriptionFilled == m_descriptionSize) {
        *complete = true;
        m_entry->record->batch = nullptr;
        m_description = m_storage;
        IssuePayloadRead();
    }
    return taken;
}

bool SectionPatcher::CheckDescription() {
    const uint64_t ranges = Word(4);
    const uint64_t blocks = Word(5);
    uint64_t end = 4 * (PatchHeaderWords + PatchRangeWords * ranges + PatchInlineWords * blocks);
    bool ok = end <= m_descriptionSize;
    for (uint64_t i = 0; ok && i < ranges; ++i) {
        const uint32_t base = uint32_t(PatchHeaderWords + PatchRangeWords * i);
        ok = uint64_t(Word(base + 2)) + Word(base + 1) <= m_storageSize;
    }
    const uint32_t inlineBase = uint32_t(PatchHeaderWords + PatchRangeWords * ranges);
    for (uint64_t i = 0; ok && i < blocks; ++i) {
        const uint32_t length = Word(uint32_t(inlineBase + PatchInlineWords * i));
        const uint32_t destination = Word(uint32_t(inlineBase + PatchInlineWords * i + 1));
        end += length;
        ok = end <= m_descriptionSize && uint64_t(destination) + length <= m_storageSize;
    }
    if (!ok) {
        ReportFatalError(
            "Patch of section %08x: its ranges or inline blocks lie outside the description or the "
            "section's %u bytes",
            m_entry->key, m_storageSize);
    }
    return ok;
}

void SectionPatcher::IssuePayloadRead() {
    if (!CheckDescription()) {
        MarkSectionFailed(m_entry);
        delete this;
        return;
    }
    // The payload may overwrite the storage that holds the description: keep a copy first.
    m_ownedDescription = new uint8_t[m_descriptionSize];
    memcpy(m_ownedDescription, m_description, m_descriptionSize);
    m_description = m_ownedDescription;
    if (Word(3) == 0 || Word(4) == 0) {
        Complete(); // nothing to fetch
        return;
    }
    MakeSectionLocationRecord(&m_locationRecord, Word(3), uint64_t(Word(2)), ~0ull, false);
    FileSystem* fileSystem = GetSectionReadFileSystem();
    m_request = fileSystem != nullptr
                    ? fileSystem->RequestRead(this, reinterpret_cast<const char*>(&m_locationRecord), 0)
                    : nullptr;
    if (m_request == nullptr) {
        if (fileSystem == nullptr) {
            ReportFatalError("Patch of section %08x: no file system to read its payload from", m_entry->key);
        }
        MarkSectionFailed(m_entry);
        delete this;
        return;
    }
    m_request->Submit(FilePriority_High);
}

void SectionPatcher::Detach() {
    m_entry = nullptr;
    m_storage = nullptr;
    if (m_request == nullptr) {
        delete this;
    } else {
        m_request->Cancel();
    }
}

void SectionPatcher::OnSize(FileRequest*, uint32_t) {
    m_rangeIndex = 0;
}

uint32_t SectionPatcher::ReceiveData(FileRequest*, const uint8_t* data, uint32_t length, uint32_t offset,
                                     uint8_t*) {
    if (m_entry == nullptr || m_storage == nullptr) {
        return length;
    }
    const uint32_t ranges = Word(4);
    const uint64_t begin = offset;
    const uint64_t end = begin + length;
    auto range = [this](uint32_t i, uint32_t field) {
        return Word(PatchHeaderWords + PatchRangeWords * i + field);
    };
    while (m_rangeIndex < ranges && uint64_t(range(m_rangeIndex, 0)) + range(m_rangeIndex, 1) <= begin) {
        ++m_rangeIndex;
    }
    for (uint32_t i = m_rangeIndex; i < ranges && range(i, 0) <= end; ++i) {
        const uint64_t rangeBegin = range(i, 0);
        const uint64_t rangeEnd = rangeBegin + range(i, 1);
        const uint64_t from = std::max(begin, rangeBegin);
        const uint64_t to = std::min(end, rangeEnd);
        if (from < to) {
            memcpy(m_storage + range(i, 2) + (from - rangeBegin), data + (from - begin), size_t(to - from));
        }
    }
    return length;
}

void SectionPatcher::Complete() {
    if (m_entry != nullptr && m_storage != nullptr) {
        const uint32_t inlineBase = PatchHeaderWords + PatchRangeWords * Word(4);
        const uint8_t* bytes = m_description + 4 * (inlineBase + PatchInlineWords * Word(5));
        for (uint32_t i = 0; i < Word(5); ++i) {
            const uint32_t length = Word(inlineBase + PatchInlineWords * i);
            memcpy(m_storage + Word(inlineBase + PatchInlineWords * i + 1), bytes, length);
            bytes += length;
        }
        SectionEntry* entry = m_entry;
        const SectionDescriptor descriptor = entry->record->section.descriptor;
        const bool relocated = m_relocations == nullptr ||
                               ApplyRelocations(m_relocations, descriptor, SectionObjectId(descriptor.id));
        entry->record->patcher = nullptr;
        if (relocated) {
            MarkSectionLoaded(entry);
        } else {
            MarkSectionFailed(entry);
        }
    }
    delete this;
}

void SectionPatcher::OnComplete(FileRequest*) {
    Complete();
}

void SectionPatcher::OnCancelled(FileRequest*) {
    // Detach forgets the section before it cancels; a section still held lost its payload read below.
    if (m_entry != nullptr && m_entry->record != nullptr) {
        m_entry->record->patcher = nullptr;
        MarkSectionFailed(m_entry);
    }
    delete this;
}

uint32_t GetLiveSectionPatcherCount() {
    return g_liveSectionPatchers;
}

} // namespace qel
