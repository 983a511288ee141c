#include "engine/files/lang/ContentFlags.h"

#include "engine/files/FileSystemChain.h"
#include "engine/files/SpecMasks.h"
#include "engine/files/SpecializedRavorArchiveFileSystem.h"
#include "engine/files/lang/LanguageServices.h"
#include "engine/files/lang/LocalizationTable.h"
#include "engine/files/resolve/ResolveEntry.h"
#include "engine/files/resolve/ResolveReceiver.h"

#include <unordered_set>

namespace qel {

namespace {

constexpr uint32_t ContentFlagsStageApply = 0;
constexpr uint32_t ContentFlagsStageDone = 2;

struct ContentFlagsState {
    uint64_t current = UnrestrictedSpecMask;
    uint64_t previous = UnrestrictedSpecMask;
    uint32_t stage = ContentFlagsStageDone;
};

ContentFlagsState& ContentFlagsData() {
    static ContentFlagsState state;
    return state;
}

struct ContentFlagsEntrySearch {
    uint64_t changed;
    const std::unordered_set<const ResolveEntry*>* done;
    ResolveEntry* found;
};

bool ContentFlagsFindEntry(ResolveEntry* entry, void* context) {
    auto* search = static_cast<ContentFlagsEntrySearch*>(context);
    if ((entry->m_contentDependence & search->changed) == 0 || search->done->count(entry) != 0) {
        return true;
    }
    search->found = entry;
    return false;
}

} // namespace

uint64_t GetCurrentSpecMask() {
    return ContentFlagsData().current;
}

void SetCurrentSpecMask(uint64_t mask) {
    ContentFlagsData().current = mask;
}

uint64_t GetPreviousContentFlags() {
    return ContentFlagsData().previous;
}

uint32_t GetContentFlagsStage() {
    return ContentFlagsData().stage;
}

void ResetContentFlags() {
    ContentFlagsData() = ContentFlagsState();
}

void SetContentFlags(uint64_t flags) {
    ContentFlagsState& state = ContentFlagsData();
    state.previous = state.current;
    state.current = flags;
    if (state.previous != state.current) {
        state.stage = ContentFlagsStageApply;
    }
    const bool voiceChanged = SpecMaskVoice.Value(flags) != SpecMaskVoice.Value(state.previous);
    const LanguageSoundHooks& sound = GetLanguageSoundHooks();
    if (voiceChanged && sound.postSoundPauseEvent != nullptr) {
        sound.postSoundPauseEvent();
    }
    while (state.stage != ContentFlagsStageDone) {
        UpdateContentFlags();
    }
    if (voiceChanged && sound.postSoundResumeEvent != nullptr) {
        sound.postSoundResumeEvent();
    }
}

void UpdateContentFlags() {
    ContentFlagsState& state = ContentFlagsData();
    if (state.stage == ContentFlagsStageDone) {
        return;
    }
    FileSystem* top = GetMultiFileSystem();
    if (top != nullptr) {
        top->Update();
        if (top->IsBusy()) {
            return;
        }
    }
    if (state.stage++ != ContentFlagsStageApply) {
        return;
    }
    if (state.previous == state.current) {
        return;
    }
    RescanAllArchiveSets();
    if (top != nullptr) {
        top->SetSpecMask(&state.current);
    }
    if (SpecMaskText.Value(state.previous) != SpecMaskText.Value(state.current)) {
        LoadLocalizationTable();
    }
    ReResolveEntries(state.previous, state.current);
    state.previous = state.current;
}

void ReResolveEntries(uint64_t oldFlags, uint64_t newFlags) {
    if (oldFlags == newFlags || GetResolveEntryCount() == 0) {
        return;
    }
    FileSystem* top = GetMultiFileSystem();
    if (top == nullptr) {
        return;
    }
    // The table is searched again after each request: starting a request may change it.
    std::unordered_set<const ResolveEntry*> done;
    for (;;) {
        ContentFlagsEntrySearch search{oldFlags ^ newFlags, &done, nullptr};
        VisitResolveEntries(&ContentFlagsFindEntry, &search);
        ResolveEntry* entry = search.found;
        if (entry == nullptr) {
            break;
        }
        done.insert(entry);
        ResolveReceiver* previousReceiver = entry->m_receiver;
        ResolveReceiver* receiver = new ResolveReceiver(entry, oldFlags);
        FileRequest* request = top->RequestRead(receiver, entry->m_path, 0);
        if (request == nullptr) {
            // No file system serves the path any more (reported there): the entry keeps what it has.
            entry->m_receiver = previousReceiver;
            delete receiver;
            continue;
        }
        entry->m_request = request;
        entry->m_requestOwner = receiver;
        receiver->SetRequestActive();
        request->Submit(FilePriority_Low);
    }
}

} // namespace qel
