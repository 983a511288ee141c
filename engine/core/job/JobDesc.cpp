#include "engine/core/job/JobDesc.h"

#include <cstddef>
#include <cstring>

namespace qel {

JobDesc::JobDesc() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    workerMask = AllWorkers;
}

void JobDesc::AddInput(const void* pointer, uint32_t size) {
    data[inputCount].pointer = const_cast<void*>(pointer);
    data[inputCount].size = size;
    ++inputCount;
}

void JobDesc::AddParam(uint64_t value) {
    auto* slots = reinterpret_cast<uint64_t*>(data);
    slots[ParamSlots - 1 - uint32_t(paramCount)] = value;
    ++paramCount;
}

void JobDesc::AddBuffer(void* pointer, uint32_t size) {
    buffers[bufferCount].pointer = pointer;
    buffers[bufferCount].size = size;
    ++bufferCount;
}

void JobDesc::RunInline() {
    function(this);
}

uint64_t JobDesc::GetParam(uint32_t index) const {
    return GetParamSlots()[ParamSlots - 1 - index];
}

void JobDesc::CopyUsed(JobDesc* destination, const JobDesc* source) {
    // The header and the used input slots are one block; the used parameter slots end at slot 25.
    const size_t head = offsetof(JobDesc, data) + sizeof(JobBuffer) * size_t(source->inputCount);
    std::memcpy(static_cast<void*>(destination), source, head);
    const size_t params = size_t(source->paramCount);
    if (params != 0) {
        const size_t first = ParamSlots - params;
        std::memcpy(reinterpret_cast<uint64_t*>(destination->data) + first,
                    reinterpret_cast<const uint64_t*>(source->data) + first, params * sizeof(uint64_t));
    }
}

void JobRecord::CopyUsed(JobRecord* destination, const JobRecord* source) {
    destination->kind = source->kind;
    JobDesc::CopyUsed(&destination->desc, &source->desc);
    destination->chain = source->chain;
}

} // namespace qel
