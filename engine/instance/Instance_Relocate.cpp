// Instance moves by an offset: the plain move with its deferred form, the move to a position, the
// relocation of an instance with the world and the refresh of what a moved level instance carries.
#include "engine/instance/GameNotifier.h"
#include "engine/instance/HierarchyComponent.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"

#include <mutex>
#include <vector>

namespace {

struct DeferredMove {
    uint64_t handle = 0;
    qel::Vector3 offset;
    bool movePrevious = false;
    bool teleport = false;
};

// The deferred moves and their lock: appended from any thread, applied on the main thread.
struct DeferredMoves {
    std::mutex lock;
    std::vector<DeferredMove> moves;
};

DeferredMoves& RelocateDeferredMoves() {
    static DeferredMoves deferred;
    return deferred;
}

Instance::MoveHooks& RelocateHooks() {
    static Instance::MoveHooks hooks;
    return hooks;
}

bool RelocateIsLive(const Instance* instance) {
    return instance->GetLifecycleState() == Instance::LIFECYCLE_LIVE;
}

} // namespace

void Instance::SetMoveHooks(const MoveHooks& hooks) {
    RelocateHooks() = hooks;
}

const Instance::MoveHooks& Instance::GetMoveHooks() {
    return RelocateHooks();
}

void Instance::MoveBy(Instance* instance, const qel::Vector3& offset, bool movePrevious, bool teleport) {
    if (instance == nullptr) {
        return;
    }
    if (instance->AreMovesLocked()) {
        DeferredMoves& deferred = RelocateDeferredMoves();
        const std::lock_guard<std::mutex> guard(deferred.lock);
        deferred.moves.push_back({instance->m_handle, offset, movePrevious, teleport});
        return;
    }
    const qel::Vector3 move{offset.x, offset.y, offset.z, 0.0f};
    const qel::Vector3 moved = instance->m_position + move;
    if (teleport) {
        instance->m_position = moved;
    } else if (moved.x != instance->m_position.x || moved.y != instance->m_position.y ||
               moved.z != instance->m_position.z) {
        instance->m_flags |= IF_MOVED;
        instance->m_position = moved;
        instance->QueueTransformUpdate();
        instance->QueueRootTransformBuild();
    }
    if (movePrevious) {
        instance->m_prevPosition = instance->m_prevPosition + move;
    }
    // The transform's root and the attached children follow; then the instance's own records.
    if (qel::TransformComponent* transform = instance->m_transform) {
        transform->m_root[3] = transform->m_root[3] + move;
        transform->m_flags |= qel::TransformComponent::TF_CHANGED;
    }
    Instance* child = instance->m_hierarchy != nullptr ? instance->m_hierarchy->GetFirstChildInstance() : nullptr;
    for (uint32_t steps = 0; child != nullptr && steps < InstanceArray::Capacity; ++steps) {
        MoveBy(child, offset, movePrevious, teleport);
        child = child->m_hierarchy != nullptr ? child->m_hierarchy->GetNextSiblingInstance() : nullptr;
    }
    if (instance->GetActivationEntryState() >= 0) {
        instance->SetActivationEntryPosition(instance->m_position);
    }
    if (RelocateIsLive(instance) && RelocateHooks().moveDrawables != nullptr) {
        RelocateHooks().moveDrawables(instance, move);
    }
}

void Instance::MoveTo(Instance* instance, const qel::Vector3& position, bool keepHistory) {
    if (instance == nullptr) {
        return;
    }
    const MoveHooks& hooks = RelocateHooks();
    if (keepHistory && hooks.storeTriggerPoint != nullptr) {
        hooks.storeTriggerPoint(instance);
    }
    qel::Vector3 offset = position - instance->m_position;
    offset.w = 0.0f;
    MoveBy(instance, offset, keepHistory, false);
    if (hooks.refreshDrawablePlacement != nullptr) {
        hooks.refreshDrawablePlacement(instance, keepHistory);
    }
    const bool body = hooks.shiftPhysicsBody != nullptr && hooks.shiftPhysicsBody(instance, offset);
    if (!body && hooks.refreshProxyCollider != nullptr) {
        hooks.refreshProxyCollider(instance);
    }
}

void Instance::Relocate(Instance* instance, const qel::Vector3& offset) {
    if (instance == nullptr || instance->GetObjectZone() == nullptr) {
        return;
    }
    qel::Vector3 move{offset.x, offset.y, offset.z, 0.0f};
    MoveBy(instance, move, true, true);
    instance->SendMessage(Message_Relocated, &move);
    if (qel::IGameNotifier* notifier = qel::GetGameNotifier()) {
        notifier->OnInstanceRelocated(instance, move);
    }
    instance->TranslateBonePose(move);
    const MoveHooks& hooks = RelocateHooks();
    if (hooks.shiftAttachmentNode != nullptr) {
        hooks.shiftAttachmentNode(instance, move);
    }
    if (hooks.relocateNetwork != nullptr) {
        hooks.relocateNetwork(instance);
    }
}

void Instance::RelocateDependents(Instance* instance, const qel::Vector3& offset) {
    // The spawned instances are walked with an explicit stack: a spawn chain may be deep, and a handle
    // that comes round again (a damaged list) is not walked twice.
    std::vector<Instance*> pending;
    std::vector<uint64_t> visited;
    if (instance != nullptr) {
        pending.push_back(instance);
    }
    const MoveHooks& hooks = RelocateHooks();
    while (!pending.empty()) {
        Instance* current = pending.back();
        pending.pop_back();
        bool seen = false;
        for (const uint64_t handle : visited) {
            seen = seen || handle == current->m_handle;
        }
        if (seen) {
            continue;
        }
        visited.push_back(current->m_handle);
        if (hooks.refreshMeshComponents != nullptr) {
            hooks.refreshMeshComponents(current);
        }
        if (hooks.reregisterPhysics != nullptr) {
            hooks.reregisterPhysics(current);
        }
        if (hooks.shiftLights != nullptr) {
            hooks.shiftLights(current, offset);
        }
        if (hooks.markTriggerMoved != nullptr) {
            hooks.markTriggerMoved(current);
        }
        // Depth first in list order: the children are pushed last to first.
        for (uint32_t i = current->m_spawned.GetCount(); i-- > 0;) {
            Instance* child = FromHandle(current->m_spawned[i]);
            if (child != nullptr && RelocateIsLive(child)) {
                pending.push_back(child);
            }
        }
    }
}

void Instance::ApplyDeferredMoves() {
    DeferredMoves& deferred = RelocateDeferredMoves();
    std::vector<DeferredMove> moves;
    {
        const std::lock_guard<std::mutex> guard(deferred.lock);
        moves.swap(deferred.moves);
    }
    // Applied outside the lock: a move of a still locked instance appends itself again for the next frame.
    for (const DeferredMove& move : moves) {
        MoveBy(FromHandle(move.handle), move.offset, move.movePrevious, move.teleport);
    }
}

uint32_t Instance::GetDeferredMoveCount() {
    DeferredMoves& deferred = RelocateDeferredMoves();
    const std::lock_guard<std::mutex> guard(deferred.lock);
    return uint32_t(deferred.moves.size());
}
