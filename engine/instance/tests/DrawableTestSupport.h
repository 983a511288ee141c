// Fixtures of the drawable tests: a render model with settable bones, flags, bounds and readiness, an object
// zone record built in memory (object data, type data, a "meshref" list, the object's own models and a
// skeleton) and the scene update's walk of the pending list.
#pragma once

#include "engine/instance/InstanceDrawable.h"
#include "engine/object/HashTypeName.h"
#include "engine/object/ObjectZone.h"
#include "engine/render/RenderModel.h"

#include <cstring>
#include <memory>
#include <vector>

namespace qel {
namespace {

class ComponentTestModel : public CommonRenderModel {
public:
    ComponentTestModel(uint32_t bones, uint32_t flags) : m_bones(bones), m_flags(flags) {}
    uint32_t GetBoneCount() const override { return m_bones; }
    uint32_t GetModelFlags() const override { return m_flags; }
    bool IsReady() const override { return m_ready; }
    bool GetBounds(Vector3* min, Vector3* max) const override {
        if (!m_hasBounds) {
            return false;
        }
        *min = m_min;
        *max = m_max;
        return true;
    }
    const SkinningRecord* GetSkinningRecord() const override { return m_hasSkinning ? &m_skinning : nullptr; }
    bool m_ready = true;
    bool m_hasBounds = false;
    Vector3 m_min;
    Vector3 m_max;
    bool m_hasSkinning = false;
    SkinningRecord m_skinning;

private:
    uint32_t m_bones;
    uint32_t m_flags;
};

template <class T> void Put(uint8_t* data, uint32_t offset, T value) {
    memcpy(data + offset, &value, sizeof(T));
}

// An object zone record built in memory: object data, type data, a "meshref" list and the object's own
// models.
class TestObjectZone {
public:
    struct MeshRef {
        int32_t key;
        int32_t modelId;
        int32_t kind;
        uint8_t flags;
        uint8_t flags2;
    };

    TestObjectZone(const std::vector<MeshRef>& meshRefs, uint32_t objectFlags) : m_refs(meshRefs.size()) {
        Put(m_record, ZoneRecord_Type, TypeName_object);
        Put(m_record, ZoneRecord_Name, static_cast<const char*>("crate"));
        Put(m_objectData, ObjectData_Flags, objectFlags);
        Put(m_record, ZoneRecord_ObjectData, static_cast<const uint8_t*>(m_objectData));
        for (size_t i = 0; i < meshRefs.size(); ++i) {
            Ref& ref = m_refs[i];
            const MeshRef& m = meshRefs[i];
            Put(ref.design, MeshRefData_ModelId, m.modelId);
            Put(ref.design, MeshRefData_Kind, m.kind);
            Put(ref.design, MeshRefData_Mask, uint32_t(4));
            ref.design[MeshRefData_Flags] = m.flags;
            ref.design[MeshRefData_Flags2] = m.flags2;
            for (int row = 0; row < 4; ++row) {
                Put(ref.record, uint32_t(20 * row), 1.0f); // identity local matrix
            }
        }
        m_records.resize(112 * meshRefs.size());
        for (size_t i = 0; i < meshRefs.size(); ++i) {
            uint8_t* record = m_records.data() + 112 * i;
            memcpy(record, m_refs[i].record, 64);
            Put(record, MeshRefRecord_Key, meshRefs[i].key);
            Put(record, MeshRefRecord_LocalId, uint64_t(100 + i));
            Put(record, MeshRefRecord_DesignData, static_cast<const uint8_t*>(m_refs[i].design));
        }
        if (!meshRefs.empty()) {
            m_lists[0] = ZoneComponentList{TypeName_meshref, uint32_t(meshRefs.size()), m_records.data()};
            Put(m_record, ZoneRecord_ComponentListCount, uint32_t(1));
            Put(m_record, ZoneRecord_ComponentLists, static_cast<const ZoneComponentList*>(m_lists));
        }
    }
    void AddTypeData(uint32_t hash, const uint8_t* data) {
        Put(m_typeData + 16 * m_typeDataCount, 0, hash);
        Put(m_typeData + 16 * m_typeDataCount, 8, data);
        ++m_typeDataCount;
        Put(m_record, ZoneRecord_TypeDataCount, m_typeDataCount);
        Put(m_record, ZoneRecord_TypeData, static_cast<const uint8_t*>(m_typeData));
    }
    void SetModels(const CommonRenderModel* main, const CommonRenderModel* secondary) {
        Put(m_record, ZoneRecord_Model, static_cast<const void*>(main));
        Put(m_record, ZoneRecord_SecondModel, static_cast<const void*>(secondary));
    }
    // The object data (the "object" block: flags, radius, margin) to poke before Zone().
    uint8_t* ObjectData() { return m_objectData; }
    // A skeleton of `count` bones: each at `step` from its parent, bone i the child of bone i - 1.
    void SetChainSkeleton(uint32_t count, const Vector3& step) {
        m_bones.assign(size_t(count) * ZoneSkeleton_BoneRecordSize, 0);
        for (uint32_t i = 0; i < count; ++i) {
            Put(m_bones.data(), i * ZoneSkeleton_BoneRecordSize, step);
            Put(m_bones.data(), i * ZoneSkeleton_BoneRecordSize + 16, int32_t(i) - 1);
        }
        Put(m_hierarchy, 0, count);
        Put(m_hierarchy, 8, static_cast<const uint8_t*>(m_bones.data()));
        Put(m_skeleton, ZoneSkeleton_Hierarchy, static_cast<const uint8_t*>(m_hierarchy));
        Put(m_record, ZoneRecord_Skeleton, static_cast<const uint8_t*>(m_skeleton));
    }
    ObjectZone* Zone() {
        if (m_zone == nullptr) {
            m_shared = std::make_unique<ObjectZoneSharedData>(m_record);
            m_zone = std::make_unique<ObjectZone>(m_shared.get());
        }
        return m_zone.get();
    }

private:
    struct Ref {
        alignas(16) uint8_t record[112] = {};
        alignas(16) uint8_t design[MeshRefData_Size] = {};
    };
    alignas(16) uint8_t m_record[ZoneRecord_Size] = {};
    alignas(16) uint8_t m_objectData[ObjectData_Size + 4] = {};
    alignas(16) uint8_t m_typeData[16 * 4] = {};
    alignas(16) uint8_t m_skeleton[ZoneSkeleton_Size] = {};
    alignas(16) uint8_t m_hierarchy[16] = {};
    std::vector<uint8_t> m_bones;
    uint32_t m_typeDataCount = 0;
    ZoneComponentList m_lists[1] = {};
    std::vector<Ref> m_refs;
    std::vector<uint8_t> m_records;
    std::unique_ptr<ObjectZoneSharedData> m_shared;
    std::unique_ptr<ObjectZone> m_zone;
};

constexpr int32_t RigidModel = 20;
constexpr int32_t BonedModel = 21;
constexpr int32_t MissingModel = 29;
constexpr uint8_t Visible = 0x02;

// Walks the pending list as the scene update does: every drawable leaves it with its update ended.
inline void SettleDrawables() {
    InstanceDrawable::LockPendingList();
    for (InstanceDrawable* d = InstanceDrawable::GetPendingHead(); d != nullptr;) {
        InstanceDrawable* next = d->GetPendingNext();
        d->UnlinkPending();
        d->EndUpdate();
        d = next;
    }
    InstanceDrawable::ResetPendingList();
    InstanceDrawable::UnlockPendingList();
}


} // namespace
} // namespace qel
