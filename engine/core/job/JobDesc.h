// The job descriptor and the job record.
//
// JobDesc: built by the caller (usually on its stack), copied by the chain into a record; the job
// function receives a pointer to that copy. Inputs fill the data area from the front, one 16-byte slot
// each; parameters are 64-bit values stored from 8-byte slot 25 downwards (parameter i in slot 25 - i).
// The descriptor checks no limits: callers keep to four buffers and 2 x inputs + parameters <= 26.
//
// JobRecord: one entry of a worker ring or a chain queue. Copies of both only carry the used part (the
// header with the used input slots, the used parameter slots); the rest of the destination is left as it
// was. Plain data, no ownership; not synchronised (the job lock guards the records in rings and queues).
#pragma once

#include <cstdint>

namespace qel {

struct JobDesc;
class JobChainImplWithThreads;

using JobFunction = void (*)(JobDesc* descriptor);

struct JobBuffer {
    void* pointer;
    uint32_t size;
};

struct JobDesc {
    static constexpr uint32_t MaxBuffers = 4;
    static constexpr uint32_t DataSlots = 26;  // 16-byte slots
    static constexpr uint32_t ParamSlots = 26; // 8-byte slots, counted from the start of the area
    static constexpr uint32_t AllWorkers = 0xFFFFFFFFu;

    // Clears the whole descriptor and sets the worker mask to all bits.
    JobDesc();

    void AddInput(const void* pointer, uint32_t size);
    void AddParam(uint64_t value);
    void AddBuffer(void* pointer, uint32_t size);
    // 0 means all bits.
    void SetWorkerMask(uint32_t mask) { workerMask = mask == 0 ? AllWorkers : mask; }
    // Calls the job function with this descriptor on the calling thread; no chain is involved.
    void RunInline();

    // Parameter i as a 64-bit value, and input i's slot.
    uint64_t GetParam(uint32_t index) const;
    const JobBuffer& GetInput(uint32_t index) const { return data[index]; }
    // The data area seen as 8-byte slots.
    const uint64_t* GetParamSlots() const { return reinterpret_cast<const uint64_t*>(data); }

    // Copies the used part of source into destination.
    static void CopyUsed(JobDesc* destination, const JobDesc* source);

    int32_t paramCount;
    int32_t inputCount;
    int32_t bufferCount;
    void* output;
    uint32_t outputSize;
    JobFunction function;
    uint32_t userValue;   // for the job function's own use
    uint32_t scratchSize; // bytes of stack scratch the function-job harness reserves; 0 for none
    uint32_t workerMask;
    JobBuffer buffers[MaxBuffers];
    alignas(16) JobBuffer data[DataSlots];
};

static_assert(sizeof(JobBuffer) == 16, "an input slot is 16 bytes");
static_assert(sizeof(JobDesc::data) == 416, "the data area is 26 slots of 16 bytes");

enum JobRecordKind : int32_t {
    JobRecordKind_Job = 1,
    JobRecordKind_EndOfBatch = 4, // only in a chain's queue
    JobRecordKind_Activation = 5, // only in the standard ring
    JobRecordKind_Taken = 6,      // a ring record a helping thread already ran; workers skip it
};

struct JobRecord {
    int32_t kind;
    JobDesc desc;
    JobChainImplWithThreads* chain;

    // Copies the used part of source into destination.
    static void CopyUsed(JobRecord* destination, const JobRecord* source);
};

} // namespace qel
