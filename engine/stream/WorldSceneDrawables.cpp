// The per-frame update of the queued instance drawables: the queued walk on the calling thread and its
// parallel form on the world job chain, both through the one per-drawable step UpdateQueuedDrawable.
#include "engine/core/job/FunctionJob.h"
#include "engine/core/job/JobChain.h"
#include "engine/core/job/ParallelFor.h"
#include "engine/fx/FXComponent.h"
#include "engine/instance/DrawableComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceDrawable.h"
#include "engine/instance/TransformComponent.h"
#include "engine/scene/SceneEntity.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/WorldScene.h"

#include <atomic>
#include <cstring>
#include <immintrin.h>

namespace {

using qel::InstanceDrawable;

// The drawables whose matrices changed this frame, queued again after a walk (main thread; reused).
qel::Array<InstanceDrawable*>& QueuedDrawablesAgain() {
    static qel::Array<InstanceDrawable*> s_again;
    return s_again;
}

// One drawable handed to the parallel form's jobs. One that leaves the queue keeps its queue flag until its
// job clears it, so that the walk on the calling thread does no atomic work for it.
struct ParallelDrawableSlot {
    InstanceDrawable* drawable = nullptr;
    bool leaves = false;
};

// The drawables the parallel form hands its jobs: reused from frame to frame, which is safe because every
// call waits for the previous call's jobs before it touches them.
qel::Array<ParallelDrawableSlot>& ParallelDrawableSlots() {
    static qel::Array<ParallelDrawableSlot> s_slots;
    return s_slots;
}

// Whether the drawable's unit is not loaded or is hidden.
bool QueuedDrawableUnitHidden(const InstanceDrawable* drawable, const qel::ShownUnits& shown) {
    return !shown.Contains(Instance::GetStreamUnitId(drawable->GetInstance()));
}

// Set in ParallelDrawableJobRecord::filled once the calling thread has filled every slot it will fill.
constexpr uint32_t DrawableSlotsComplete = 0x80000000u;
// The calling thread tells the jobs how far it got every this many slots.
constexpr uint32_t DrawableSlotsPublishStep = 32;
// The smallest share of slots a job claims at once.
constexpr uint32_t DrawableSlotsMinimumChunk = 32;
// Slots ahead of the one being updated whose drawable and entity a job asks the cache for.
constexpr uint32_t DrawableSlotsPrefetch = 8;
// How often a job that finds no filled chunk looks again (with a pause between) before it leaves.
constexpr uint32_t DrawableSlotsPatience = 128;

// What the parallel form and its jobs share. The jobs start while the calling thread still fills the slots
// and claim chunks of them as they are filled. A job never waits for the calling thread for long: one that
// finds no filled chunk leaves, and the calling thread starts a job again whenever it has filled a chunk
// while fewer than jobLimit jobs run. The counters sit on lines of their own, so that the calling thread's
// stores of `filled` do not disturb the claims.
struct ParallelDrawableJobRecord {
    qel::ShownUnits shown;
    const ParallelDrawableSlot* slots = nullptr;
    uint32_t chunkSize = 1;
    uint32_t jobLimit = 1;
    qel::JobChain* chain = nullptr;
    alignas(64) std::atomic<uint32_t> nextChunk{0};
    alignas(64) std::atomic<uint32_t> filled{0};
    alignas(64) std::atomic<uint32_t> running{0};
};

// The parallel form's job record: reused, which is safe because every call waits for the previous call's
// jobs before it touches it.
ParallelDrawableJobRecord& ParallelDrawableJob() {
    static ParallelDrawableJobRecord s_job;
    return s_job;
}

// The queued walk's own part, under the drawable lock: the drawable is remembered when it stays queued and
// leaves the list.
void TakeQueuedDrawable(InstanceDrawable* drawable) {
    // A drawable that stays queued keeps its queue flag: the list is rebuilt before the lock is let go.
    if (drawable->HasFlag(InstanceDrawable::IDF_MATRIX_CHANGED)) {
        QueuedDrawablesAgain().PushBack(drawable);
        drawable->KeepPendingForRebuild();
    } else {
        drawable->UnlinkPending();
    }
}

// Whether the drawable lacks its scene entity although its unit is loaded and shown and it has a drawable
// component to make it.
bool NeedsSceneEntities(const InstanceDrawable* drawable, const qel::ShownUnits& shown) {
    return drawable->GetSceneEntity() == nullptr && !QueuedDrawableUnitHidden(drawable, shown) &&
           Instance::GetDrawableComponent(drawable->GetInstance()) != nullptr;
}

// A drawable without scene entity whose unit is loaded and shown gets its entities from its component.
void CreateMissingSceneEntities(InstanceDrawable* drawable, const qel::ShownUnits& shown) {
    if (NeedsSceneEntities(drawable, shown)) {
        Instance::GetDrawableComponent(drawable->GetInstance())->RegisterEntities();
    }
}

// The list becomes the remembered drawables, in their order.
void RequeueQueuedDrawables() {
    qel::Array<InstanceDrawable*>& again = QueuedDrawablesAgain();
    if (again.GetCount() != 0) {
        InstanceDrawable::RebuildPendingList(again.GetData(), again.GetCount());
    } else {
        InstanceDrawable::ResetPendingList();
    }
    again.Resize(0);
}

// The drawable's two first lines (the step reads both, the end of its update writes the first).
void PrefetchDrawable(const InstanceDrawable* drawable) {
    const auto* bytes = reinterpret_cast<const char*>(drawable);
    __builtin_prefetch(bytes, 1);
    __builtin_prefetch(bytes + 64, 0);
}

// What the step reads through the drawable: its entity (written whole) and its mesh reference's matrix.
void PrefetchDrawableData(const InstanceDrawable* drawable) {
    if (const qel::ISceneEntity* entity = drawable->GetSceneEntity()) {
        // By address: an entity of the scene spans two lines, but another kind of entity may be smaller.
        const uintptr_t address = reinterpret_cast<uintptr_t>(entity);
        __builtin_prefetch(entity, 1);
        __builtin_prefetch(reinterpret_cast<const void*>(address + 64), 1);
    }
    if (const uint8_t* meshRef = drawable->GetMeshRef()) {
        __builtin_prefetch(meshRef, 0);
        __builtin_prefetch(meshRef + 48, 0);
    }
}

// The step for the slots [begin, end). The drawables and entities a few slots ahead are asked for early:
// they were last written on the calling thread, and the step is bound by fetching them.
void UpdateDrawableSlots(uint32_t begin, uint32_t end, void* context) {
    const auto* job = static_cast<const ParallelDrawableJobRecord*>(context);
    const ParallelDrawableSlot* slots = job->slots;
    for (uint32_t i = begin; i < end && i < begin + DrawableSlotsPrefetch; ++i) {
        PrefetchDrawable(slots[i].drawable);
    }
    for (uint32_t i = begin; i < end; ++i) {
        if (i + DrawableSlotsPrefetch < end) {
            PrefetchDrawable(slots[i + DrawableSlotsPrefetch].drawable);
        }
        if (i + DrawableSlotsPrefetch / 2 < end) {
            PrefetchDrawableData(slots[i + DrawableSlotsPrefetch / 2].drawable);
        }
        qel::UpdateQueuedDrawable(slots[i].drawable, false, &job->shown, slots[i].leaves);
    }
}

// Claims the first unclaimed chunk when it is filled (the last, shorter one once the filling is complete):
// false when there is none.
bool ClaimFilledDrawableSlots(ParallelDrawableJobRecord& job, uint32_t* begin, uint32_t* end) {
    uint32_t chunk = job.nextChunk.load(std::memory_order_acquire);
    for (;;) {
        const uint32_t filled = job.filled.load(std::memory_order_seq_cst);
        const uint32_t available = filled & ~DrawableSlotsComplete;
        const uint32_t first = chunk * job.chunkSize;
        const uint32_t last = first + job.chunkSize;
        if (last > available && ((filled & DrawableSlotsComplete) == 0 || first >= available)) {
            return false;
        }
        if (job.nextChunk.compare_exchange_weak(chunk, chunk + 1, std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
            *begin = first;
            *end = last < available ? last : available;
            return true;
        }
    }
}

// Updates filled chunks until none is left, waiting a little for the calling thread to fill more.
void UpdateClaimedDrawableSlots(ParallelDrawableJobRecord& job) {
    uint32_t begin = 0;
    uint32_t end = 0;
    for (uint32_t tries = 0; tries < DrawableSlotsPatience; ++tries) {
        while (ClaimFilledDrawableSlots(job, &begin, &end)) {
            UpdateDrawableSlots(begin, end, &job);
            tries = 0;
        }
        if ((job.filled.load(std::memory_order_acquire) & DrawableSlotsComplete) != 0) {
            return;
        }
        _mm_pause();
    }
}

// The parallel form's jobs.
void UpdateFilledDrawableSlots(void* data, uint64_t) {
    auto* job = static_cast<ParallelDrawableJobRecord*>(data);
    for (;;) {
        UpdateClaimedDrawableSlots(*job);
        // Leaving: a chunk filled meanwhile is either seen here or the calling thread sees this job gone and
        // starts another (both sides store, then load the other's counter).
        job->running.fetch_sub(1, std::memory_order_seq_cst);
        uint32_t begin = 0;
        uint32_t end = 0;
        if (!ClaimFilledDrawableSlots(*job, &begin, &end)) {
            return;
        }
        job->running.fetch_add(1, std::memory_order_seq_cst);
        UpdateDrawableSlots(begin, end, job);
    }
}

// Called by the calling thread after it filled more slots: a job is started when fewer than the limit run.
// False when the chain refused it.
bool StartDrawableSlotJobs(ParallelDrawableJobRecord& job, uint32_t jobs) {
    if (job.running.load(std::memory_order_seq_cst) >= job.jobLimit) {
        return true;
    }
    job.running.fetch_add(jobs, std::memory_order_seq_cst);
    qel::JobDesc descriptor;
    qel::internal::BuildLambdaJob(&job, &UpdateFilledDrawableSlots, 0, nullptr, jobs - 1, job.chain,
                                  &descriptor);
    if (job.chain->AddJob(descriptor, false)) {
        return true;
    }
    job.running.fetch_sub(jobs, std::memory_order_seq_cst);
    return false;
}

} // namespace

namespace qel {

ShownUnits GetShownUnits() {
    ShownUnits shown;
    for (uint32_t i = 0; i < StreamUnit::UnitCount; ++i) {
        const StreamUnit* unit = StreamUnit::GetUnit(i);
        if (unit != nullptr && unit->GetState() == StreamUnit::State_Loaded && !unit->IsHidden()) {
            shown.ids[shown.count++] = unit->GetUnitID();
        }
    }
    return shown;
}

void UpdateQueuedDrawable(InstanceDrawable* drawable, bool createMissing, const ShownUnits* shownUnits,
                          bool leavesQueue) {
    Instance* owner = drawable->GetInstance();
    const ShownUnits shownNow = shownUnits == nullptr ? GetShownUnits() : ShownUnits{};
    const bool unitHidden =
        QueuedDrawableUnitHidden(drawable, shownUnits != nullptr ? *shownUnits : shownNow);
    ISceneEntity* entity = drawable->GetSceneEntity();
    if (entity == nullptr && !unitHidden && createMissing) {
        if (DrawableComponent* component = Instance::GetDrawableComponent(owner)) {
            component->RegisterEntities();
            entity = drawable->GetSceneEntity();
        }
    }

    const uint32_t flags = drawable->GetFlags();
    SceneEntityUpdate update;
    if ((flags & (InstanceDrawable::IDF_MATRIX_CHANGED | InstanceDrawable::IDF_MATRIX_CHANGED_PREV)) != 0 &&
        owner != nullptr && owner->m_transform != nullptr) {
        TransformComponent* transform = owner->m_transform;
        const Matrix* bones = transform->Bones();
        const Matrix& source =
            drawable->GetUpdateClass() == 1 || bones == nullptr ? transform->m_root : bones[0];
        if (const uint8_t* meshRef = drawable->GetMeshRef()) {
            Matrix local;
            memcpy(static_cast<void*>(&local), meshRef, sizeof(local));
            MatrixMultiply(update.world, source, local);
        } else {
            update.world = source;
        }
        update.flags |= SceneEntityUpdate::Transform;
    }

    const DrawableDrawState* drawState = drawable->GetDrawState();
    const uint8_t modelFlags = drawState != nullptr ? drawState->componentFlags : 0;
    update.flags |= SceneEntityUpdate::Visibility;
    if ((flags & (InstanceDrawable::IDF_HIDDEN | InstanceDrawable::IDF_WAITING_MODEL)) != 0 ||
        (modelFlags & DrawableDrawState::Flag_Hidden) != 0 || unitHidden) {
        update.visible = 0;
    } else if (((flags & InstanceDrawable::IDF_FX_ONLY) != 0 ||
                (modelFlags & DrawableDrawState::Flag_FxOnly) != 0) &&
               !(Instance::GetFXComponent(owner) != nullptr &&
                 Instance::GetFXComponent(owner)->KeepsVisible())) {
        // Shown only while the owner's effects ask for it.
        update.visible = 0;
        if (entity != nullptr) {
            entity->Update(update);
        }
        drawable->EndUpdate(leavesQueue);
        return;
    } else if (entity != nullptr) {
        update.visible = 1;
        const uint8_t* design = drawable->GetMeshRefData();
        const bool alternate =
            (design != nullptr && (design[MeshRefData_Flags2] & 0x02) != 0) ||
            (modelFlags & (DrawableDrawState::Flag_FxOnly | DrawableDrawState::Flag_Alternate)) != 0;
        entity->SetModePair(alternate, !alternate);
        if ((flags & InstanceDrawable::IDF_MATRICES_DIRTY) != 0) {
            update.flags |= SceneEntityUpdate::MatricesDirty;
        }
        if ((flags & InstanceDrawable::IDF_DIRTY) != 0) {
            update.flags |= SceneEntityUpdate::StateChanged;
        }
    } else {
        update.visible = 0;
    }
    if (entity != nullptr) {
        entity->Update(update);
    }
    drawable->EndUpdate(leavesQueue);
}

void UpdateQueuedDrawables() {
    WaitForWorldJobs();
    const ShownUnits shown = GetShownUnits();
    InstanceDrawable::LockPendingList();
    InstanceDrawable* next = nullptr;
    for (InstanceDrawable* drawable = InstanceDrawable::GetPendingHead(); drawable != nullptr;
         drawable = next) {
        next = drawable->GetPendingNext();
        TakeQueuedDrawable(drawable);
        UpdateQueuedDrawable(drawable, true, &shown);
    }
    RequeueQueuedDrawables();
    InstanceDrawable::UnlockPendingList();
}

void UpdateInstanceDrawables() {
    WaitForWorldJobs();
    JobChain* chain = GetWorldJobChain();
    ParallelDrawableJobRecord& job = ParallelDrawableJob();
    job.shown = GetShownUnits();
    // The slots are sized while the lock keeps the list from growing; then the list is taken out whole and
    // the lock let go at once: queueing other drawables need not wait for the walk below.
    InstanceDrawable::LockPendingList();
    const uint32_t queued = InstanceDrawable::GetPendingCount();
    Array<ParallelDrawableSlot>& slots = ParallelDrawableSlots();
    slots.Resize(queued, ParallelDrawableSlot{});
    if (chain == nullptr || slots.GetCount() != queued) {
        // No job chain, or no memory for the slots: the walk runs here.
        InstanceDrawable::UnlockPendingList();
        UpdateQueuedDrawables();
        return;
    }
    uint32_t count = 0;
    InstanceDrawable* drawable = InstanceDrawable::TakePendingList(&count);
    InstanceDrawable::UnlockPendingList();
    if (drawable == nullptr || count == 0) {
        return;
    }

    // The jobs start first and take the slots as they are filled, so that the walk below overlaps their
    // work instead of coming before it.
    const ParallelForSplit split = ComputeParallelForOnChainSplit(count, DrawableSlotsMinimumChunk);
    job.slots = slots.GetData();
    job.chunkSize = split.chunkSize;
    job.jobLimit = split.assistingJobs;
    job.chain = chain;
    job.nextChunk.store(0, std::memory_order_relaxed);
    job.filled.store(0, std::memory_order_relaxed);
    job.running.store(0, std::memory_order_relaxed);
    bool jobsStarted = StartDrawableSlotJobs(job, split.assistingJobs);

    // The taken drawables in their order: those whose matrices changed this frame are chained to be queued
    // again, in the same order and ahead of anything queued meanwhile. A drawable that still needs its scene
    // entities is set aside at the back of the slots: entities go into the scene only while no world job
    // runs, so they are made once the jobs are done with the front.
    InstanceDrawable* keptFirst = nullptr;
    InstanceDrawable* keptLast = nullptr;
    uint32_t kept = 0;
    uint32_t front = 0;
    uint32_t back = count;
    while (drawable != nullptr && front < back) {
        // The link is read before the drawable is handed over: its job unlinks a drawable that leaves.
        InstanceDrawable* next = drawable->GetPendingNext();
        const bool leaves = !drawable->HasFlag(InstanceDrawable::IDF_MATRIX_CHANGED);
        if (!leaves) {
            drawable->KeepPendingAfter(keptLast);
            keptFirst = keptFirst != nullptr ? keptFirst : drawable;
            keptLast = drawable;
            ++kept;
        }
        if (NeedsSceneEntities(drawable, job.shown)) {
            slots[--back] = ParallelDrawableSlot{drawable, leaves};
        } else {
            slots[front++] = ParallelDrawableSlot{drawable, leaves};
            if (front % DrawableSlotsPublishStep == 0) {
                job.filled.store(front, std::memory_order_seq_cst);
                if (front % job.chunkSize < DrawableSlotsPublishStep && jobsStarted) {
                    jobsStarted = StartDrawableSlotJobs(job, 1);
                }
            }
        }
        drawable = next;
    }
    InstanceDrawable::RequeuePendingFront(keptFirst, keptLast, kept);
    job.filled.store(front | DrawableSlotsComplete, std::memory_order_seq_cst);
    const bool unclaimed = job.nextChunk.load(std::memory_order_seq_cst) * job.chunkSize < front;
    if (!jobsStarted || (unclaimed && !StartDrawableSlotJobs(job, 1))) {
        // The chain refused a job: what no job has claimed is updated here.
        UpdateClaimedDrawableSlots(job);
    }

    if (back < count) {
        WaitForWorldJobs();
        for (uint32_t i = back; i < count; ++i) {
            CreateMissingSceneEntities(slots[i].drawable, job.shown);
        }
        job.slots = slots.GetData() + back;
        if (!ParallelForOnChain(count - back, &job, &UpdateDrawableSlots, chain, 1)) {
            UpdateDrawableSlots(0, count - back, &job);
        }
    }
}

} // namespace qel
