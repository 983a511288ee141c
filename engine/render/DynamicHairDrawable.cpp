#include "engine/render/DynamicHairDrawable.h"

#include "engine/core/container/Array.h"
#include "engine/core/thread/CriticalSection.h"
#include "engine/render/HairLibrary.h"

namespace qel {

namespace {

// One entry of the global hair-drawable list (16 bytes: the drawable and the instance whose hair it draws).
struct HairDrawableEntry {
    DynamicHairDrawable* drawable;
    Instance* owner;
};

struct HairDrawableList {
    CriticalSection lock;
    Array<HairDrawableEntry> entries;
};

HairDrawableList& DrawableList() {
    static HairDrawableList s_list;
    return s_list;
}

HairLibraryContext* s_context = nullptr;

} // namespace

HairLibraryContext* HairLibrary::CreateContext(quor::hair::IHairBufferAlloc* bufferAlloc, quor::IAllocator* allocator,
                                               quor::IErrorHandler* errorHandler) {
    static HairLibraryContext s_libraryContext;
    s_libraryContext.bufferAlloc = bufferAlloc;
    s_libraryContext.allocator = allocator;
    s_libraryContext.errorHandler = errorHandler;
    s_context = &s_libraryContext;
    return s_context;
}

HairLibraryContext* HairLibrary::GetContext() {
    return s_context;
}

DynamicHairDrawable::DynamicHairDrawable(Instance* hairInstance, Instance* owner, const uint8_t* hairData,
                                         ISceneEntity* entity)
    : m_hairInstance(hairInstance), m_owner(owner), m_hairData(hairData), m_entity(entity) {
    HairDrawableList& list = DrawableList();
    list.lock.Enter();
    list.entries.PushBack({this, owner});
    list.lock.Leave();
}

DynamicHairDrawable::~DynamicHairDrawable() {
    Unregister(this);
}

void DynamicHairDrawable::Unregister(DynamicHairDrawable* drawable) {
    HairDrawableList& list = DrawableList();
    list.lock.Enter();
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list.entries.GetCount(); ++i) {
        if (list.entries[i].drawable != drawable) {
            list.entries[kept++] = list.entries[i];
        }
    }
    list.entries.Resize(kept, HairDrawableEntry{nullptr, nullptr});
    list.lock.Leave();
}

uint32_t DynamicHairDrawable::GetRegisteredCount() {
    HairDrawableList& list = DrawableList();
    list.lock.Enter();
    const uint32_t count = list.entries.GetCount();
    list.lock.Leave();
    return count;
}

void DynamicHairDrawable::SetStyleBlend(const uint8_t* first, const uint8_t* second, float value) {
    m_style[0] = first;
    m_style[1] = second;
    m_styleBlend = value;
}

void DynamicHairDrawable::SetVariantBlend(const uint8_t* first, const uint8_t* second, float value) {
    m_variant[0] = first;
    m_variant[1] = second;
    m_variantBlend = value;
}

void DynamicHairDrawable::ApplySimulationProfile(const uint8_t* profile) {
    m_simulationProfile = profile;
    m_simulationWords[0] = 0;
    m_simulationWords[1] = 0;
    ++m_simulationApplies;
    SetStyleBlend(profile, nullptr, 0.0f);
}

void DynamicHairDrawable::ApplyRenderProfile(const uint8_t* profile) {
    m_renderProfile = profile;
    m_renderWords[0] = 0;
    m_renderWords[1] = 0;
    ++m_renderApplies;
    SetVariantBlend(profile, nullptr, 0.0f);
}

bool DynamicHairDrawable::TakeResets() {
    const bool reset = m_frameReset || m_pendingReset != 0;
    m_frameReset = false;
    m_pendingReset = 0;
    return reset;
}

void DynamicHairDrawable::SetRootTransform(const Matrix& world) {
    m_previousRoot = m_root;
    m_root = world;
    if (m_rootCount < 2) {
        ++m_rootCount;
    }
}

bool DynamicHairDrawable::NeedsReset(const DynamicHairDrawable* drawable, float squaredDistance) {
    if (drawable == nullptr || drawable->m_rootCount < 2) {
        return false;
    }
    const Matrix& now = drawable->m_root;
    const Matrix& before = drawable->m_previousRoot;
    if (LengthSquared(now[3] - before[3]) > squaredDistance) {
        return true;
    }
    // Rows 0 to 2 are the rotated axes; scale is taken out of the comparison.
    for (int axis = 0; axis < 3; ++axis) {
        const float lengths = LengthSquared(now[axis]) * LengthSquared(before[axis]);
        if (lengths <= 0.0f) {
            continue;
        }
        const float cosine = Dot(now[axis], before[axis]);
        if (cosine < 0.0f || cosine * cosine < ResetRotationCosine * ResetRotationCosine * lengths) {
            return true;
        }
    }
    return false;
}

void DynamicHairDrawable::SetWind(const float wind[4]) {
    for (int i = 0; i < 4; ++i) {
        m_wind[i] = wind[i];
    }
    ++m_windCount;
}

void DynamicHairDrawable::SetPhysicsPose(bool on) {
    if (on) {
        m_flags |= Flag_PhysicsPose;
        return;
    }
    if ((m_flags & Flag_PhysicsPose) != 0) {
        m_cachedPoseValue = -1.0f;
    }
    m_flags &= ~Flag_PhysicsPose;
}

void DynamicHairDrawable::SetPlayerLinked(bool linked) {
    m_flags = linked ? (m_flags | Flag_PlayerLinked) : (m_flags & ~Flag_PlayerLinked);
}

void DynamicHairDrawable::SetCollisionPlane(const float plane[4], float distance) {
    m_planeRecord.flags |= PlaneFlag_On;
    m_planeRecord.distance = distance;
    for (int i = 0; i < 4; ++i) {
        m_planeRecord.plane[i] = plane[i];
    }
}

} // namespace qel
