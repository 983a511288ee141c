#include "engine/files/resolve/ZoneSection.h"

#include "engine/core/math/Euler.h"
#include "engine/core/math/Matrix.h"
#include "engine/core/math/Quat.h"
#include "engine/core/memory/Allocator.h"
#include "engine/core/memory/HeapAllocator.h"
#include "engine/object/HashTypeName.h"

#include <cstring>

namespace qel {

namespace {

ZoneSectionHooks g_zoneSectionHooks;

constexpr uint32_t ZoneRecord_KindOffset = 0x10;
constexpr uint32_t ZoneRecord_BlockCount = 0x38;
constexpr uint32_t ZoneRecord_Blocks = 0x40;
constexpr uint32_t ZoneRecord_Skeleton = 0x78;
constexpr uint32_t ZoneRecord_MinSize = 0x80;
constexpr uint32_t ZoneBlockSize = 16;
constexpr uint32_t Skeleton_Bones = 0x00;
constexpr uint32_t Skeleton_BoneIdCount = 0x28;
constexpr uint32_t Skeleton_BoneIds = 0x30;
constexpr uint32_t Skeleton_MinSize = 0x38;
constexpr uint32_t Entry_Translation = 48;
constexpr uint32_t Entry_ValueA = 64;
constexpr uint32_t Entry_ValueB = 68;
constexpr uint32_t Entry_Target = 96;
constexpr uint32_t Collision_Flag = 0;
constexpr uint32_t Collision_Scaled = 4;
constexpr uint32_t Collision_Entry = 8;
constexpr uint32_t Collision_Bone = 16;
constexpr uint32_t Collision_Position = 32;
constexpr uint32_t Collision_Orientation = 48;
constexpr uint32_t Collision_Dimensions = 64;
constexpr uint32_t Collision_Size = 80;
constexpr uint32_t Markup_Bone = 8;
constexpr uint32_t Markup_PointCount = 16;
constexpr uint32_t Markup_Points = 24;
constexpr uint32_t Markup_Size = 32;

enum class ZoneBlockKind { Box, Capsule, Sphere, Geom, Marker, Markup, Cell, Other };

ZoneBlockKind ClassifyZoneBlock(uint32_t kind) {
    struct Named {
        uint32_t hash;
        ZoneBlockKind kind;
    };
    static constexpr Named names[] = {
        {HashTypeName("collisionbox"), ZoneBlockKind::Box},
        {HashTypeName("collisioncapsule"), ZoneBlockKind::Capsule},
        {HashTypeName("collisionsphere"), ZoneBlockKind::Sphere},
        {HashTypeName("collisiongeom"), ZoneBlockKind::Geom},
        {HashTypeName("collisionmarker"), ZoneBlockKind::Marker},
        {HashTypeName("markup"), ZoneBlockKind::Markup},
        {HashTypeName("cell"), ZoneBlockKind::Cell},
    };
    for (const Named& named : names) {
        if (named.hash == kind) {
            return named.kind;
        }
    }
    return ZoneBlockKind::Other;
}

// Reads and writes inside one zone block; every access is checked against the block.
class ZoneFixups {
public:
    ZoneFixups(ZoneSection::Zone* zone, const ZoneSectionHooks& hooks)
        : m_zone(zone), m_begin(zone->data), m_end(zone->data + zone->size), m_hooks(hooks) {}

    bool Inside(const uint8_t* p, uint64_t length) const {
        return p != nullptr && p >= m_begin && p <= m_end && length <= uint64_t(m_end - p);
    }
    template <class T> T Read(const uint8_t* p) const {
        T value;
        memcpy(&value, p, sizeof(T));
        return value;
    }
    template <class T> void Write(uint8_t* p, const T& value) const { memcpy(p, &value, sizeof(T)); }
    uint8_t* Pointer(const uint8_t* p) const { return Read<uint8_t*>(p); }

    // The zone record, or null when the block does not hold one.
    uint8_t* Record() const {
        if (!Inside(m_begin, sizeof(void*))) {
            return nullptr;
        }
        uint8_t* record = Pointer(m_begin);
        return Inside(record, ZoneRecord_MinSize) ? record : nullptr;
    }

    void Run(uint8_t* record) {
        LoadSkeleton(Pointer(record + ZoneRecord_Skeleton));
        const uint32_t blockCount = Read<uint32_t>(record + ZoneRecord_BlockCount);
        uint8_t* blocks = Pointer(record + ZoneRecord_Blocks);
        if (!Inside(blocks, uint64_t(blockCount) * ZoneBlockSize)) {
            return;
        }
        for (uint32_t b = 0; b < blockCount; ++b) {
            const uint8_t* block = blocks + uint64_t(b) * ZoneBlockSize;
            const ZoneBlockKind kind = ClassifyZoneBlock(Read<uint32_t>(block));
            const uint32_t count = Read<uint32_t>(block + 4);
            uint8_t* entries = Pointer(block + 8);
            if (kind == ZoneBlockKind::Other || !Inside(entries, uint64_t(count) * ZoneSection::EntrySize)) {
                continue;
            }
            if (kind == ZoneBlockKind::Geom) {
                m_zone->ownedObjects.Reserve(m_zone->ownedObjects.GetCount() + count);
            }
            for (uint32_t e = 0; e < count; ++e) {
                FixEntry(kind, entries + uint64_t(e) * ZoneSection::EntrySize);
            }
        }
    }

private:
    void LoadSkeleton(const uint8_t* skeleton) {
        if (!Inside(skeleton, Skeleton_MinSize)) {
            return;
        }
        const uint8_t* hierarchy = Pointer(skeleton + Skeleton_Bones);
        if (Inside(hierarchy, 16)) {
            const uint32_t count = Read<uint32_t>(hierarchy);
            const uint8_t* bones = Pointer(hierarchy + 8);
            if (Inside(bones, uint64_t(count) * ZoneSection::BoneSize)) {
                m_bones = bones;
                m_boneCount = count;
            }
        }
        const uint16_t idCount = Read<uint16_t>(skeleton + Skeleton_BoneIdCount);
        const uint8_t* ids = Pointer(skeleton + Skeleton_BoneIds);
        if (Inside(ids, uint64_t(idCount) * 4)) {
            m_boneIds = ids;
            m_boneIdCount = idCount;
        }
    }

    // The bone index of a bone id from the map; 0 when absent or the id is -1.
    int32_t BoneIndex(int32_t boneId) const {
        if (boneId == -1) {
            return 0;
        }
        for (uint32_t i = 0; i < m_boneIdCount; ++i) {
            const uint8_t* pair = m_boneIds + uint64_t(i) * 4;
            if (Read<uint16_t>(pair) == uint16_t(boneId)) {
                return Read<uint16_t>(pair + 2);
            }
        }
        return 0;
    }

    // The sum of the positions of a bone and its parents, while `more` (index) holds, at most bone-count
    // steps (a broken parent chain cannot loop).
    template <class More> void ChainSum(int32_t index, More more, float sum[3]) const {
        sum[0] = sum[1] = sum[2] = 0.0f;
        for (uint32_t steps = 0; steps <= m_boneCount && more(index) && uint32_t(index) < m_boneCount;
             ++steps) {
            const uint8_t* bone = m_bones + uint64_t(index) * ZoneSection::BoneSize;
            for (int axis = 0; axis < 3; ++axis) {
                sum[axis] += Read<float>(bone + 4 * axis);
            }
            index = Read<int32_t>(bone + 16);
        }
    }

    void FixEntry(ZoneBlockKind kind, uint8_t* entry) {
        uint8_t* target = Pointer(entry + Entry_Target);
        switch (kind) {
        case ZoneBlockKind::Box:
        case ZoneBlockKind::Capsule:
        case ZoneBlockKind::Sphere:
        case ZoneBlockKind::Geom:
            if (Inside(target, Collision_Size)) {
                FixCollision(kind, entry, target);
            }
            break;
        case ZoneBlockKind::Marker:
            if (Inside(target, Collision_Size)) {
                FixMarker(entry, target);
            }
            break;
        case ZoneBlockKind::Markup:
            if (Inside(target, Markup_Size)) {
                FixMarkup(entry, target);
            }
            break;
        case ZoneBlockKind::Cell:
            if (Inside(target, 4)) {
                Write(target, Read<uint32_t>(entry + Entry_ValueB));
            }
            break;
        case ZoneBlockKind::Other:
            break;
        }
    }

    Matrix EntryTransform(const uint8_t* entry) const {
        Matrix m;
        for (int row = 0; row < 4; ++row) {
            memcpy(&m[row], entry + 16 * row, 16);
        }
        return m;
    }

    void FixCollision(ZoneBlockKind kind, uint8_t* entry, uint8_t* target) {
        if (Read<uint32_t>(target + Collision_Flag) == 0) {
            Write(target + Collision_Scaled, Read<float>(target + Collision_Scaled) * 0.000001f);
        }
        Write(target + Collision_Entry, entry);
        const int32_t bone = BoneIndex(Read<int32_t>(target + Collision_Bone));
        Write(target + Collision_Bone, bone);
        float chain[3];
        ChainSum(
            bone, [](int32_t i) { return i > 0; }, chain);
        float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        for (int axis = 0; axis < 3; ++axis) {
            position[axis] = Read<float>(entry + Entry_Translation + 4 * axis) - chain[axis];
        }
        memcpy(target + Collision_Position, position, sizeof(position));
        if (kind != ZoneBlockKind::Sphere) {
            Quat orientation;
            MatrixToQuat(orientation, EntryTransform(entry));
            const float q[4] = {orientation.x, orientation.y, orientation.z, orientation.w};
            memcpy(target + Collision_Orientation, q, sizeof(q));
        } else {
            const float radius = Read<float>(target + Collision_Dimensions);
            Write(target + Collision_Dimensions + 4, radius * radius);
        }
        if (kind == ZoneBlockKind::Geom && m_hooks.buildCollisionShape != nullptr) {
            if (void* shape = m_hooks.buildCollisionShape(target)) {
                m_zone->ownedObjects.PushBack(shape);
            }
        }
    }

    void FixMarker(uint8_t* entry, uint8_t* target) {
        Write(target + Collision_Bone, BoneIndex(Read<int32_t>(target + Collision_Bone)));
        float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        memcpy(position, entry + Entry_Translation, 12);
        memcpy(target + Collision_Position, position, sizeof(position));
        Vector3 angles;
        MatrixToEulerZYX(angles, EntryTransform(entry));
        const float euler[4] = {angles.x, angles.y, angles.z, 0.0f};
        memcpy(target + Collision_Orientation, euler, sizeof(euler));
    }

    void FixMarkup(uint8_t* entry, uint8_t* target) {
        Write(target, Read<uint32_t>(entry + Entry_ValueA));
        Write(target + 4, Read<uint32_t>(entry + Entry_ValueB));
        uint8_t bone = Read<uint8_t>(target + Markup_Bone);
        if (bone == 255) {
            bone = 0;
        }
        Write(target + Markup_Bone, bone);
        if (bone == 0) {
            return;
        }
        float chain[3];
        ChainSum(
            int32_t(bone), [](int32_t i) { return i >= 0; }, chain);
        const uint32_t count = Read<uint32_t>(target + Markup_PointCount);
        uint8_t* points = Pointer(target + Markup_Points);
        if (!Inside(points, uint64_t(count) * 16)) {
            return;
        }
        for (uint32_t p = 0; p < count; ++p) {
            uint8_t* point = points + uint64_t(p) * 16;
            for (int axis = 0; axis < 3; ++axis) {
                Write(point + 4 * axis, Read<float>(point + 4 * axis) - chain[axis]);
            }
        }
    }

    ZoneSection::Zone* m_zone;
    const uint8_t* m_begin;
    const uint8_t* m_end;
    const ZoneSectionHooks& m_hooks;
    const uint8_t* m_bones = nullptr;
    uint32_t m_boneCount = 0;
    const uint8_t* m_boneIds = nullptr;
    uint32_t m_boneIdCount = 0;
};

} // namespace

ZoneSection::~ZoneSection() {
    for (auto it = m_zones.Begin(); !it.IsEnd(); ++it) {
        Destroy(it->value);
    }
}

void ZoneSection::SetHooks(const ZoneSectionHooks& hooks) {
    g_zoneSectionHooks = hooks;
}

const ZoneSectionHooks& ZoneSection::GetHooks() {
    return g_zoneSectionHooks;
}

ZoneSection::Zone* ZoneSection::Find(int32_t id) const {
    auto it = m_zones.Find(uint32_t(id));
    return it.IsEnd() ? nullptr : it->value;
}

int32_t ZoneSection::Create(int32_t id, uint16_t tag, uint32_t size, bool* existed) {
    if (Zone* zone = Find(id)) {
        ++zone->count;
        *existed = true;
        return zone->mappedId;
    }
    *existed = false;
    uint8_t* data =
        static_cast<uint8_t*>(GetDefaultHeapAllocator()->Alloc(size != 0 ? size : 1, AllocCategory_General));
    if (data == nullptr) {
        return -1;
    }
    memset(data, 0, size);
    Zone* zone = new Zone{id, 1, id, tag, State_Created, size, data, false, 0, {}, {}};
    if (m_zones.Insert(uint32_t(id), zone).IsEnd()) {
        Destroy(zone);
        return -1;
    }
    return id;
}

void ZoneSection::Destroy(Zone* zone) {
    if (zone->size >= sizeof(void*)) {
        memset(zone->data, 0, sizeof(void*));
    }
    if (zone->activated && g_zoneSectionHooks.deactivateObjectZone != nullptr) {
        g_zoneSectionHooks.deactivateObjectZone(zone->activatedZoneId);
    }
    for (void* shape : zone->ownedObjects) {
        if (g_zoneSectionHooks.destroyCollisionShape != nullptr) {
            g_zoneSectionHooks.destroyCollisionShape(shape);
        }
    }
    GetDefaultHeapAllocator()->Free(zone->data);
    delete zone;
}

void ZoneSection::Release(int32_t id) {
    auto it = m_zones.Find(uint32_t(id));
    if (it.IsEnd() || --it->value->count != 0) {
        return;
    }
    Zone* zone = it->value;
    m_zones.Erase(it);
    Destroy(zone);
}

uint32_t ZoneSection::WriteData(int32_t id, const uint8_t* source, uint32_t length, uint32_t offset) {
    if (Zone* zone = Find(id)) {
        const uint32_t room = offset < zone->size ? zone->size - offset : 0;
        memcpy(zone->data + offset, source, length < room ? length : room);
    }
    return length;
}

void ZoneSection::DataComplete(int32_t, const SectionDescriptor&) {}

void ZoneSection::Resolve(int32_t id, const SectionDescriptor&) {
    Zone* zone = Find(id);
    if (zone == nullptr || zone->state != State_Created) {
        return;
    }
    ZoneFixups fixups(zone, g_zoneSectionHooks);
    uint8_t* record = fixups.Record();
    if (record != nullptr) {
        fixups.Run(record);
    }
    zone->state = State_Resolved;
    if (record == nullptr) {
        return;
    }
    const uint32_t kind = fixups.Read<uint32_t>(record + ZoneRecord_KindOffset);
    if (kind == HashTypeName("object") || kind == HashTypeName("unit")) {
        zone->activatedZoneId = fixups.Read<uint32_t>(record);
        if (g_zoneSectionHooks.activateObjectZone != nullptr) {
            g_zoneSectionHooks.activateObjectZone(record);
        }
        zone->activated = true;
    }
}

void* ZoneSection::GetObject(int32_t id) {
    Zone* zone = Find(id);
    return zone != nullptr ? zone->data : nullptr;
}

uint32_t ZoneSection::GetSize(int32_t id) {
    Zone* zone = Find(id);
    return zone != nullptr ? zone->size : 0;
}

uint32_t ZoneSection::GetRefCount(int32_t id) {
    return GetRefCountIfPresent(id);
}

uint32_t ZoneSection::GetRefCountIfPresent(int32_t id) {
    Zone* zone = Find(id);
    return zone != nullptr ? zone->count : 0;
}

int32_t ZoneSection::FindId(int32_t id) {
    Zone* zone = Find(id);
    return zone != nullptr ? zone->mappedId : -1;
}

uint32_t ZoneSection::GetZoneState(int32_t zoneId) {
    Zone* zone = Find(zoneId);
    if (zone == nullptr) {
        return 0;
    }
    return zone->state == State_Created ? 1 : 2;
}

const Array<void*>* ZoneSection::GetOwnedObjects(int32_t zoneId) {
    Zone* zone = Find(zoneId);
    return zone != nullptr ? &zone->ownedObjects : nullptr;
}

} // namespace qel
