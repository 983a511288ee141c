#include "engine/instance/WorldRelocationRecord.h"

#include <memory>

namespace qel {

namespace {

std::unique_ptr<WorldRelocationRecord>& RelocationRecordSlot() {
    static std::unique_ptr<WorldRelocationRecord> record;
    return record;
}

std::unique_ptr<DPCheckpointSet>& CheckpointSetSlot() {
    static std::unique_ptr<DPCheckpointSet> record;
    return record;
}

} // namespace

WorldRelocationRecord* WorldRelocationRecord::GetOrCreate() {
    if (!RelocationRecordSlot()) {
        RelocationRecordSlot() = std::make_unique<WorldRelocationRecord>();
    }
    return RelocationRecordSlot().get();
}

bool WorldRelocationRecord::Exists() {
    return RelocationRecordSlot() != nullptr;
}

void WorldRelocationRecord::Reset() {
    RelocationRecordSlot().reset();
}

DPCheckpointSet* DPCheckpointSet::GetOrCreate() {
    if (!CheckpointSetSlot()) {
        CheckpointSetSlot() = std::make_unique<DPCheckpointSet>();
    }
    return CheckpointSetSlot().get();
}

bool DPCheckpointSet::Exists() {
    return CheckpointSetSlot() != nullptr;
}

void DPCheckpointSet::Reset() {
    CheckpointSetSlot().reset();
}

} // namespace qel
