#include "engine/files/resolve/RavorSectionLoader.h"

namespace qel {

void RavorSectionLoader::OnSectionCreated(const SectionDescriptor& descriptor, const SectionLocator& locator,
                                          int32_t handle, bool failed) {
    m_owner->OnSectionCreated(descriptor, locator, handle, failed);
    if (failed) {
        CountDown();
    }
}

void RavorSectionLoader::OnSectionLoaded(uint32_t key) {
    m_owner->OnSectionLoaded(key);
    CountDown();
}

void RavorSectionLoader::OnSectionFailed(uint32_t key) {
    m_failed = true;
    m_owner->OnSectionFailed(key);
    CountDown();
}

const char* RavorSectionLoader::GetRequesterName() {
    return m_owner->GetRequesterName();
}

void RavorSectionLoader::CountDown() {
    if (m_outstanding > 0) {
        --m_outstanding;
    }
    TryFinish();
}

void RavorSectionLoader::TryFinish() {
    if (m_armed && m_outstanding == 0 && m_pendingPrerequisites == 0) {
        Finish();
    }
}

void RavorSectionLoader::RequestSection(const SectionDescriptorAndLocator& section, int32_t* handle,
                                        bool urgent) {
    ++m_outstanding;
    SectionEntry* entry = nullptr;
    if (TypedSectionType(section.locator.key) != SectionType_Empty) {
        entry = FindOrCreateSectionEntry(section.locator.key);
        if (entry == nullptr) {
            // Refused (section type without an object): nothing will follow.
            --m_outstanding;
            *handle = -1;
            return;
        }
        m_records.PushBack(entry);
    }
    if (!qel::RequestSection(entry, section, this, handle, urgent)) {
        --m_outstanding;
    }
}

void RavorSectionLoader::Arm() {
    m_armed = true;
    if (m_outstanding == 0 && m_pendingPrerequisites == 0) {
        Finish();
        return;
    }
    if (m_outstanding > 0 && !GetCreationQueue(false).entries.IsEmpty()) {
        AppendCreationBarrier();
    }
}

void RavorSectionLoader::Finish() {
    if (m_releasing) {
        return;
    }
    for (SectionEntry* entry : m_records) {
        // A failed resource uses none of its sections: the loaded ones stay unresolved until released.
        if (!m_failed && entry->GetState() == SectionState_Loaded) {
            ResolveSectionEntry(entry);
        }
        if ((entry->flags & SectionEntryFlag_Record) != 0 && entry->record != nullptr) {
            Array<IRavorSectionLoadListener*>& listeners = entry->record->listeners;
            for (uint32_t i = 0; i < listeners.GetCount(); ++i) {
                if (listeners[i] == this) {
                    listeners.EraseRange(&listeners[i], &listeners[i] + 1);
                    break;
                }
            }
        }
    }
    if (m_failed) {
        m_owner->OnSectionsFailed();
    } else {
        m_owner->OnAllSectionsResolved();
    }
}

void RavorSectionLoader::ReleaseSections() {
    m_releasing = true;
    for (SectionEntry* entry : m_records) {
        qel::ReleaseSection(entry->key, this);
    }
    m_records = Array<SectionEntry*>();
}

} // namespace qel
