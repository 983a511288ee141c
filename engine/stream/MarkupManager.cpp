#include "engine/stream/MarkupManager.h"

#include "engine/core/math/Quat.h"
#include "engine/instance/Instance.h"
#include "engine/instance/TransformComponent.h"
#include "engine/object/ObjectComponent.h"
#include "engine/stream/StreamUnit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using qel::Matrix;
using qel::Vector3;

namespace {

MarkupManager* g_markupManager = nullptr;

// Every manager that exists (one in the game; tests make a host's and a client's), so that a record finds
// the manager whose pool holds it.
std::vector<MarkupManager*>& LiveMarkupManagers() {
    static auto* managers = new std::vector<MarkupManager*>;
    return *managers;
}
MarkupGameHooks g_markupGameHooks;

// Records in a list carry this state bit; free records do not (so a record is never freed twice).
constexpr uint8_t State_Live = 0x80;
constexpr float PaddingScale = 1.414214f;
constexpr float ZeroOffset = 1.0f / 65536.0f;
constexpr float VelocityBoxFrames = 30.0f;
constexpr uint32_t InstanceFlag_RemovalUnderWay = 0x400000;
constexpr uint32_t InstanceFlags_SecondStep = 0x8020;

Vector3 MinOf(const Vector3& a, const Vector3& b) {
    return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y, a.z < b.z ? a.z : b.z, 0.0f};
}
Vector3 MaxOf(const Vector3& a, const Vector3& b) {
    return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y, a.z > b.z ? a.z : b.z, 0.0f};
}
Vector3 AbsOf(const Vector3& v) {
    return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z), 0.0f};
}

// The detection padding of a markup: h sideways, up above and down below its points.
struct Padding {
    float h;
    float up;
    float down;
};

Padding PaddingOf(const MarkupManager& manager, const Markup* markup) {
    const Vector3 e = manager.GetDetectionExtents(markup);
    return Padding{PaddingScale * e.z, PaddingScale * e.y, PaddingScale * e.x};
}

// The box of one segment as registration pads it: the minimum lowered by the clamped paddings, the maximum
// raised by (h, h, max(up, 0)) at the first point and by (h, h, up) at the second.
MarkupBox RegisteredSegmentBox(const Padding& pad, const Vector3& a, const Vector3& b) {
    const float h = pad.h > 0.0f ? pad.h : 0.0f;
    const Vector3 lower{h, h, pad.down > 0.0f ? pad.down : 0.0f, 0.0f};
    const Vector3 raiseFirst{pad.h, pad.h, pad.up > 0.0f ? pad.up : 0.0f, 0.0f};
    const Vector3 raiseSecond{pad.h, pad.h, pad.up, 0.0f};
    return MarkupBox{MinOf(a - lower, b - lower), MaxOf(a + raiseFirst, b + raiseSecond)};
}

void AtLeastOneTall(MarkupBox& box) {
    if (box.min.z > box.max.z - 1.0f) {
        box.min.z = box.max.z - 1.0f;
    }
}

// Segment start + t (end - start), t in [0, 1], against the box of half extents `half` centred at `centre`
// and turned by `rotation`; the entry fraction on a hit.
bool SegmentHitsOrientedBox(const Vector3& start, const Vector3& end, const Vector3& centre,
                            const qel::Quat& rotation, const Vector3& half, float& fraction) {
    Matrix axes;
    qel::QuatToMatrix(axes, rotation);
    const Vector3 s = start - centre;
    const Vector3 d = end - start;
    const float localStart[3] = {qel::Dot(s, axes[0]), qel::Dot(s, axes[1]), qel::Dot(s, axes[2])};
    const float localDir[3] = {qel::Dot(d, axes[0]), qel::Dot(d, axes[1]), qel::Dot(d, axes[2])};
    const float extent[3] = {half.x, half.y, half.z};
    float tNear = 0.0f;
    float tFar = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(localDir[axis]) < 1e-30f) {
            if (localStart[axis] < -extent[axis] || localStart[axis] > extent[axis]) {
                return false;
            }
            continue;
        }
        float t1 = (-extent[axis] - localStart[axis]) / localDir[axis];
        float t2 = (extent[axis] - localStart[axis]) / localDir[axis];
        if (t1 > t2) {
            const float swap = t1;
            t1 = t2;
            t2 = swap;
        }
        tNear = t1 > tNear ? t1 : tNear;
        tFar = t2 < tFar ? t2 : tFar;
        if (tNear > tFar) {
            return false;
        }
    }
    fraction = tNear;
    return true;
}

} // namespace

void SetMarkupGameHooks(const MarkupGameHooks& hooks) {
    g_markupGameHooks = hooks;
}

const MarkupGameHooks& GetMarkupGameHooks() {
    return g_markupGameHooks;
}

uint32_t MarkupGameClock() {
    return g_markupGameHooks.getGameClockMs != nullptr ? g_markupGameHooks.getGameClockMs() : 0;
}

MarkupManager* GetMarkupManager() {
    return g_markupManager;
}

MarkupManager* MarkupManager::FindOwningManager(const Markup* markup) {
    for (MarkupManager* manager : LiveMarkupManagers()) {
        if (manager->GetMarkupIndex(markup) >= 0) {
            return manager;
        }
    }
    return nullptr;
}

// Construction ----------------------------------------------------------------------------------------------

MarkupManager::MarkupManager()
    : NetWorldManager(qel::NetWorldManager_Markup, Role_None), m_markupList(this), m_zipLineList(this) {
    AddDataSet(&m_markupList);
    AddDataSet(&m_zipLineList);
    if (m_index.Init(MarkupSpatialIndex::DefaultCapacity)) {
        m_index.Reset();
    }
    m_pool = new Markup[size_t(PoolSize)];
    // Linked from the last record to the first, so that the free list hands out index 0 first.
    for (int32_t i = PoolSize - 1; i >= 0; --i) {
        LinkAfter(m_freeHead, &m_pool[i]);
    }
    if (g_markupManager == nullptr) {
        g_markupManager = this;
        SetMarkupSpatialIndex(&m_index);
    }
    LiveMarkupManagers().push_back(this);
    RegisterRPCs();
}

MarkupManager::~MarkupManager() {
    std::vector<MarkupManager*>& live = LiveMarkupManagers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    for (ZipLineNode* node : m_zipLines) {
        delete node;
    }
    m_zipLines.Resize(0);
    for (int32_t i = 0; i < PoolSize; ++i) {
        std::free(m_pool[i].m_coverPoints);
    }
    delete[] m_pool;
    m_pool = nullptr;
    if (GetMarkupSpatialIndex() == &m_index) {
        SetMarkupSpatialIndex(nullptr);
    }
    if (g_markupManager == this) {
        g_markupManager = nullptr;
    }
}

void MarkupManager::LinkAfter(Markup& head, Markup* markup) {
    markup->m_previous = &head;
    markup->m_next = head.m_next;
    if (head.m_next != nullptr) {
        head.m_next->m_previous = markup;
    }
    head.m_next = markup;
}

void MarkupManager::Unlink(Markup* markup) {
    if (markup->m_previous != nullptr) {
        markup->m_previous->m_next = markup->m_next;
    }
    if (markup->m_next != nullptr) {
        markup->m_next->m_previous = markup->m_previous;
    }
    markup->m_previous = nullptr;
    markup->m_next = nullptr;
}

// Records ---------------------------------------------------------------------------------------------------

Markup* MarkupManager::AllocMarkup(bool dynamic) {
    Markup* markup = m_freeHead.m_next;
    if (markup == nullptr) {
        if (!m_poolExhaustedReported) {
            MarkupMessage("MarkupManager: all %d markup records are in use; the new markup is not created\n",
                          m_poolSize);
            m_poolExhaustedReported = true;
        }
        return nullptr;
    }
    Unlink(markup);
    markup->m_state = uint8_t((dynamic ? Markup::State_Dynamic : 0) | State_Live);
    if (dynamic) {
        ++m_dynamicCount;
        LinkAfter(m_dynamicHead, markup);
    } else {
        ++m_staticCount;
        LinkAfter(m_staticHead, markup);
    }
    markup->m_holderSlot = nullptr;
    markup->m_segmentCount = 0;
    markup->m_uniqueID = 0;
    return markup;
}

void MarkupManager::FreeMarkup(Markup* markup) {
    if (markup == nullptr || GetMarkupIndex(markup) < 0 || (markup->m_state & State_Live) == 0) {
        return;
    }
    if ((markup->m_state & Markup::State_HasNetEntry) != 0) {
        RemoveReplicatedEnabled(markup);
        markup->m_state &= uint8_t(~Markup::State_HasNetEntry);
    }
    if (markup->IsDynamic()) {
        --m_dynamicCount;
    } else {
        --m_staticCount;
    }
    if (g_markupGameHooks.dropPlayersAttachedTo != nullptr) {
        g_markupGameHooks.dropPlayersAttachedTo(markup);
    }
    markup->ReleaseProxies();
    markup->m_flags |= Markup::Flag_Disabled;
    markup->m_state = 0;
    Unlink(markup);
    LinkAfter(m_freeHead, markup);
    m_poolExhaustedReported = false;
}

int32_t MarkupManager::GetMarkupIndex(const Markup* markup) const {
    if (markup == nullptr || m_pool == nullptr || markup < m_pool || markup >= m_pool + PoolSize) {
        return -1;
    }
    return int32_t(markup - m_pool);
}

MarkupProxy* MarkupManager::RegisterMarkup(Markup* markup) {
    const int32_t index = GetMarkupIndex(markup);
    if (index < 0 || markup->m_data == nullptr) {
        return markup != nullptr ? markup->m_firstProxy : nullptr;
    }
    const MarkupData& data = *markup->m_data;
    if (data.pointBlock != nullptr) {
        const Padding pad = PaddingOf(*this, markup);
        const bool dynamic = markup->IsDynamic();
        auto point = [&](int32_t i) {
            if (dynamic) {
                return markup->GetSegmentPos(i);
            }
            const int32_t last = data.GetPointCount() - 1;
            return data.pointBlock[(i < last ? i : last) + 1];
        };
        const bool singlePoint = !dynamic && data.kind == 1 && markup->GetType() == MarkupType_LedgeGrab;
        MarkupBox box = RegisteredSegmentBox(pad, point(0), singlePoint ? point(0) : point(1));
        AtLeastOneTall(box);
        MarkupProxy* first = m_index.AddProxy(MarkupSpatialIndex::MakeKey(uint32_t(index), 0), box, 0);
        markup->m_firstProxy = first;
        MarkupProxy* last = first;
        for (int32_t i = 1; last != nullptr && i < markup->m_segmentCount; ++i) {
            const MarkupBox segmentBox = RegisteredSegmentBox(pad, point(i), point(i + 1));
            MarkupProxy* proxy =
                m_index.AddProxy(MarkupSpatialIndex::MakeKey(uint32_t(index), uint32_t(i)), segmentBox, 0);
            last->next = proxy;
            last = proxy;
        }
        return first;
    }
    Vector3 a = data.centre + data.minOffset;
    Vector3 b = data.centre + data.maxOffset;
    MarkupBox box;
    if ((markup->m_flags & Markup::Flag_Water) != 0) {
        Matrix m;
        markup->GetOwnerTransform(m);
        const Vector3 half = AbsOf(b - a) * 0.5f;
        const Vector3 e{qel::Dot(AbsOf(m[0]), half), qel::Dot(AbsOf(m[1]), half), qel::Dot(AbsOf(m[2]), half),
                        0.0f};
        box = MarkupBox{data.centre - e, data.centre + e};
    } else {
        if (markup->IsDynamic()) {
            a = markup->TransformPoint(a);
            b = markup->TransformPoint(b);
        }
        box = MarkupBox{MinOf(a, b), MaxOf(a, b)};
    }
    markup->m_firstProxy = m_index.AddProxy(
        MarkupSpatialIndex::MakeKey(uint32_t(index), MarkupSpatialIndex::Segment_Whole), box, 0);
    return markup->m_firstProxy;
}

Markup* MarkupManager::CreateBoxMarkup(const Vector3& centre, const Vector3& halfExtents, bool dynamic) {
    Markup* markup = AllocMarkup(dynamic);
    if (markup == nullptr) {
        return nullptr;
    }
    markup->m_velocity = Vector3{};
    const uint32_t index = uint32_t(GetMarkupIndex(markup));
    const MarkupBox box{centre - halfExtents, centre + halfExtents};
    MarkupProxy* proxy =
        m_index.AddProxy(MarkupSpatialIndex::MakeKey(index, MarkupSpatialIndex::Segment_Whole), box, 0);
    markup->m_owner = nullptr;
    markup->m_data = nullptr;
    markup->m_placement = nullptr;
    markup->m_streamUnit = nullptr;
    markup->m_flags = 0;
    if (proxy == nullptr) {
        FreeMarkup(markup);
        return nullptr;
    }
    markup->m_firstProxy = proxy;
    markup->m_changeTime = MarkupGameClock();
    return markup;
}

// Moving markup
// ----------------------------------------------------------------------------------------------

void MarkupManager::RefreshMovingMarkup(Markup* markup) {
    if (markup == nullptr || markup->m_data == nullptr) {
        return;
    }
    const MarkupData& data = *markup->m_data;
    markup->m_velocity = Vector3{};
    Vector3 bodyVelocity;
    Instance* owner = markup->m_owner;
    if (owner != nullptr && g_markupGameHooks.getBodyVelocity != nullptr &&
        g_markupGameHooks.getBodyVelocity(owner, bodyVelocity)) {
        markup->m_velocity = bodyVelocity;
    } else if (markup->IsDynamic() && owner != nullptr && owner->m_transform != nullptr) {
        const qel::TransformComponent* pose = owner->m_transform;
        const Matrix* previousBones = pose->PreviousBones();
        if (previousBones != nullptr && pose->Bones() != nullptr && pose->GetBoneCount() != 0) {
            int32_t bone = data.bone;
            if (bone == MarkupData::Bone_Root || bone < 0 || uint32_t(bone) >= pose->GetBoneCount()) {
                bone = 0;
            }
            Matrix current;
            markup->GetOwnerTransform(current);
            const Matrix& previous = previousBones[bone];
            if (data.pointBlock != nullptr && data.GetPointCount() > 0) {
                const Vector3& p = data.pointBlock[1];
                const Vector3 now = current[0] * p.x + current[1] * p.y + current[2] * p.z + current[3];
                const Vector3 before =
                    previous[0] * p.x + previous[1] * p.y + previous[2] * p.z + previous[3];
                markup->m_velocity = now - before;
            } else {
                markup->m_velocity = current[3] - previous[3];
            }
            const bool secondClass = (owner->m_flags & InstanceFlags_SecondStep) != 0;
            const float factor = g_markupGameHooks.getVelocityFactor != nullptr
                                     ? g_markupGameHooks.getVelocityFactor(secondClass)
                                     : 1.0f;
            markup->m_velocity = markup->m_velocity * factor;
            markup->m_velocity.w = 0.0f;
        }
    }
    const Vector3 v = markup->m_velocity * VelocityBoxFrames;
    if (data.pointBlock != nullptr) {
        const Padding pad = PaddingOf(*this, markup);
        for (MarkupProxy* proxy = markup->m_firstProxy; proxy != nullptr; proxy = proxy->next) {
            const int32_t i = int32_t(proxy->GetSegment());
            const Vector3 a = markup->GetSegmentPos(i);
            const Vector3 b = markup->GetSegmentPos(i + 1);
            MarkupBox box{MinOf(MinOf(a, a + v), MinOf(b, b + v)), MaxOf(MaxOf(a, a + v), MaxOf(b, b + v))};
            box.min = box.min - Vector3{pad.h, pad.h, pad.down, 0.0f};
            box.max = box.max + Vector3{pad.h, pad.h, pad.up, 0.0f};
            AtLeastOneTall(box);
            m_index.MoveProxy(proxy, box);
        }
    } else if (markup->m_firstProxy != nullptr) {
        const Vector3 a = data.centre + data.minOffset;
        const Vector3 b = data.centre + data.maxOffset;
        const MarkupBox box{MinOf(MinOf(a, b), MinOf(a + v, b + v)), MaxOf(MaxOf(a, b), MaxOf(a + v, b + v))};
        m_index.MoveProxy(markup->m_firstProxy, box);
    }
    OnMarkupMoved(markup);
}

void MarkupManager::RefreshMovingMarkups() {
    for (Markup* markup = m_dynamicHead.m_next; markup != nullptr;) {
        Markup* next = markup->m_next; // the game's moved hook may free records
        const Instance* owner = markup->m_owner;
        if (owner != nullptr && (owner->m_flags & InstanceFlag_RemovalUnderWay) == 0 &&
            owner->m_transform != nullptr && owner->m_transform->Bones() != nullptr) {
            RefreshMovingMarkup(markup);
        }
        markup = next;
    }
}

void MarkupManager::UpdateIndex() {
    if (m_index.HasUsedLeaves() && m_index.GetPendingCount() != 0) {
        m_index.Update();
    }
    m_index.ClearDirty();
}

// Look-ups
// ---------------------------------------------------------------------------------------------------

Markup* MarkupManager::FindMarkup(uint64_t uniqueID) const {
    if (uniqueID == 0) {
        return nullptr;
    }
    for (const Markup* head : {&m_staticHead, &m_dynamicHead}) {
        for (Markup* markup = head->m_next; markup != nullptr; markup = markup->m_next) {
            if (markup->m_uniqueID == uniqueID) {
                return markup;
            }
        }
    }
    return nullptr;
}

Markup* MarkupManager::FindMarkupById(int16_t id, uint64_t ownerUniqueID) const {
    for (const Markup* head : {&m_staticHead, &m_dynamicHead}) {
        for (Markup* markup = head->m_next; markup != nullptr; markup = markup->m_next) {
            if (markup->m_data == nullptr || markup->m_data->id != id) {
                continue;
            }
            if (ownerUniqueID == 0 ||
                (markup->m_owner != nullptr && markup->m_owner->GetUniqueID() == ownerUniqueID)) {
                return markup;
            }
        }
    }
    return nullptr;
}

Markup* MarkupManager::FindWorldMarkupById(int16_t id, uint64_t ownerUniqueID) {
    return g_markupManager != nullptr ? g_markupManager->FindMarkupById(id, ownerUniqueID) : nullptr;
}

Markup* MarkupManager::FindMarkupByOwner(const Instance* owner) const {
    for (Markup* markup = m_dynamicHead.m_next; markup != nullptr; markup = markup->m_next) {
        if (markup->m_owner == owner) {
            return markup;
        }
    }
    return nullptr;
}

Markup* MarkupManager::GetMarkupByIndex(int32_t index) const {
    return index >= 0 && index < m_poolSize && m_pool != nullptr ? &m_pool[index] : nullptr;
}

// Queries
// ----------------------------------------------------------------------------------------------------

uint32_t MarkupManager::CollectMarkupsInBox(qel::Array<Markup*>& out, uint32_t exclude, uint32_t include,
                                            const Vector3& min, const Vector3& max) const {
    MarkupProxy* proxies[CollectCapacity];
    const uint32_t found = m_index.QueryBox(proxies, CollectCapacity, MarkupBox{min, max});
    for (uint32_t i = 0; i < found; ++i) {
        Markup* markup = GetMarkupByIndex(int32_t(proxies[i]->GetPoolIndex()));
        if (markup == nullptr || markup->m_data == nullptr || markup->m_data->kind == 1 ||
            (markup->m_flags & Markup::Flag_Disabled) != 0) {
            continue;
        }
        const Instance* owner = markup->m_owner;
        if (owner != nullptr) {
            const qel::ObjectComponent* object = Instance::GetObjectComponent(owner);
            if (object != nullptr) {
                if ((object->GetObjectFlags() & Markup::ObjectFlag_MarkupOff) != 0 ||
                    (owner->m_flags & Markup::InstanceFlag_HiddenFromMarkup) != 0) {
                    continue;
                }
                if (markup->IsDynamic() && g_markupGameHooks.isDrawableHidden != nullptr &&
                    g_markupGameHooks.isDrawableHidden(owner)) {
                    continue;
                }
            }
        }
        if (markup->m_streamUnit != nullptr && markup->m_streamUnit->IsHidden()) {
            continue;
        }
        if ((markup->m_flags & (exclude | Markup::Flag_Disabled)) != 0 || (markup->m_flags & include) == 0) {
            continue;
        }
        bool listed = false;
        for (Markup* already : out) {
            listed = listed || already == markup;
        }
        if (!listed) {
            out.PushBack(markup);
        }
    }
    return out.GetCount();
}

int32_t MarkupManager::QueryMarkupsInBox(const Vector3& min, const Vector3& max, Markup** out,
                                         int32_t capacity) const {
    if (capacity <= 0 || out == nullptr) {
        return 0;
    }
    qel::Array<MarkupProxy*> proxies;
    proxies.Resize(uint32_t(capacity), nullptr);
    if (proxies.GetCount() != uint32_t(capacity)) {
        return 0;
    }
    const uint32_t found = m_index.QueryBox(proxies.GetData(), uint32_t(capacity), MarkupBox{min, max});
    for (uint32_t i = 0; i < found; ++i) {
        out[i] = GetMarkupByIndex(int32_t(proxies[i]->GetPoolIndex()));
    }
    return int32_t(found);
}

void MarkupManager::CreateInstanceMarkup(Instance* instance, Markup** out, uint32_t flags) {
    if (out == nullptr) {
        return;
    }
    *out = nullptr;
    if ((flags & Markup::Flag_Water) != 0) {
        CreateWaterMarkup(instance, out, flags);
    }
    if ((flags & Markup::Flag_Rope) != 0) {
        CreateRopeMarkup(instance, out, flags);
    }
}

Instance* MarkupManager::RayTestMarkupBoxes(const Vector3& start, const Vector3& end, Vector3& hit,
                                            uint32_t mask) const {
    for (const Markup* head : {&m_staticHead, &m_dynamicHead}) {
        for (Markup* markup = head->m_next; markup != nullptr; markup = markup->m_next) {
            if ((markup->m_flags & mask) == 0 || markup->m_data == nullptr) {
                continue;
            }
            const MarkupData& data = *markup->m_data;
            Matrix owner;
            markup->GetOwnerTransform(owner);
            qel::Quat rotation;
            qel::MatrixToQuat(rotation, owner);
            const Vector3 half = AbsOf(data.maxOffset - data.minOffset) * 0.5f;
            float fraction = 1.0f;
            if (SegmentHitsOrientedBox(start, end, data.centre, rotation, half, fraction)) {
                hit = start + (end - start) * fraction;
                return markup->m_owner;
            }
        }
    }
    return nullptr;
}

void MarkupManager::ShiftWorld(const Vector3& offset) {
    if (std::fabs(offset.x) < ZeroOffset && std::fabs(offset.y) < ZeroOffset &&
        std::fabs(offset.z) < ZeroOffset) {
        return;
    }
    const Vector3 move{offset.x, offset.y, offset.z, 0.0f};
    const uint32_t now = MarkupGameClock();
    for (Markup* markup = m_staticHead.m_next; markup != nullptr; markup = markup->m_next) {
        markup->m_changeTime = now;
        MarkupData* data = markup->m_data;
        if (data == nullptr) {
            continue;
        }
        data->centre = data->centre + move;
        const int32_t count = data->GetPointCount();
        for (int32_t i = 1; i <= count; ++i) {
            data->pointBlock[i] = data->pointBlock[i] + move;
        }
    }
    for (Markup* markup = m_dynamicHead.m_next; markup != nullptr; markup = markup->m_next) {
        markup->m_changeTime = now;
        if (markup->m_data != nullptr && (markup->m_flags & (Markup::Flag_Water | Markup::Flag_Rope)) != 0) {
            markup->m_data->centre = markup->m_data->centre + move;
        }
    }
    m_index.Shift(offset);
}

void MarkupManager::ReleaseHeldMarkup(Markup* markup) {
    if (markup == nullptr || markup->m_holderSlot == nullptr || *markup->m_holderSlot == nullptr) {
        return;
    }
    markup->m_owner = nullptr;
    *markup->m_holderSlot = nullptr;
    markup->m_holderSlot = nullptr;
    markup->m_flags |= Markup::Flag_Disabled;
    FreeMarkup(markup);
}
