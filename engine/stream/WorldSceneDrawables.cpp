// The per-frame update of the queued instance drawables: the queued walk on the calling thread and its
// parallel form on the world job chain, both through the one per-drawable step UpdateQueuedDrawable.
#include "engine/core/job/ParallelFor.h"
#include "engine/fx/FXComponent.h"
#include "engine/instance/DrawableComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceDrawable.h"
#include "engine/instance/TransformComponent.h"
#include "engine/scene/SceneEntity.h"
#include "engine/stream/StreamUnit.h"
#include "engine/stream/WorldScene.h"

#include <cstring>

namespace {

using qel::InstanceDrawable;

// The drawables whose matrices changed this frame, queued again after a walk (main thread; reused).
qel::Array<InstanceDrawable*>& QueuedDrawablesAgain() {
    static qel::Array<InstanceDrawable*> s_again;
    return s_again;
}

// One drawable handed to the parallel form's jobs. One that leaves the queue keeps its queue flag until its
// job clears it, so that the walk on the main thread does no atomic work for it.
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

// What the parallel form and its jobs share: the shown units and the drawables handed over.
struct QueuedDrawableJob {
    qel::ShownUnits shown;
    const ParallelDrawableSlot* slots = nullptr;
};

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

// A drawable without scene entity whose unit is loaded and shown gets its entities from its component.
void CreateMissingSceneEntities(InstanceDrawable* drawable, const qel::ShownUnits& shown) {
    if (drawable->GetSceneEntity() == nullptr && !QueuedDrawableUnitHidden(drawable, shown)) {
        if (qel::DrawableComponent* component = Instance::GetDrawableComponent(drawable->GetInstance())) {
            component->RegisterEntities();
        }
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

void UpdateDrawableSlots(uint32_t begin, uint32_t end, void* context) {
    const auto* job = static_cast<const QueuedDrawableJob*>(context);
    for (uint32_t i = begin; i < end; ++i) {
        const ParallelDrawableSlot& slot = job->slots[i];
        if (slot.leaves) {
            slot.drawable->UnlinkPending();
        }
        qel::UpdateQueuedDrawable(slot.drawable, false, &job->shown);
    }
}

// The parallel form's job record: reused, which is safe because every call waits for the previous call's
// jobs before it touches it.
QueuedDrawableJob& ParallelDrawableJob() {
    static QueuedDrawableJob s_job;
    return s_job;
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

void UpdateQueuedDrawable(InstanceDrawable* drawable, bool createMissing, const ShownUnits* shownUnits) {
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
        drawable->EndUpdate();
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
    drawable->EndUpdate();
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
    QueuedDrawableJob& job = ParallelDrawableJob();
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

    // The taken drawables in their order: those whose matrices changed this frame are chained to be queued
    // again, in the same order and ahead of anything queued meanwhile; missing entities are made here, on
    // this thread, before any job sees the drawable.
    InstanceDrawable* keptFirst = nullptr;
    InstanceDrawable* keptLast = nullptr;
    uint32_t kept = 0;
    uint32_t used = 0;
    while (drawable != nullptr && used < count) {
        InstanceDrawable* next = drawable->GetPendingNext();
        const bool leaves = !drawable->HasFlag(InstanceDrawable::IDF_MATRIX_CHANGED);
        if (!leaves) {
            drawable->KeepPendingAfter(keptLast);
            keptFirst = keptFirst != nullptr ? keptFirst : drawable;
            keptLast = drawable;
            ++kept;
        }
        CreateMissingSceneEntities(drawable, job.shown);
        slots[used++] = ParallelDrawableSlot{drawable, leaves};
        drawable = next;
    }
    InstanceDrawable::RequeuePendingFront(keptFirst, keptLast, kept);
    job.slots = slots.GetData();
    if (used != 0 && !ParallelForOnChain(used, &job, &UpdateDrawableSlots, chain, 1)) {
        UpdateDrawableSlots(0, used, &job);
    }
}

} // namespace qel
