#include "engine/render/RenderModel.h"

#include <unordered_map>

namespace {

struct RenderModelRegistry {
    std::unordered_map<int32_t, qel::CommonRenderModel*> models;
    std::unordered_map<int32_t, const qel::Material*> materials;
};

RenderModelRegistry& RenderModels() {
    static RenderModelRegistry s_registry;
    return s_registry;
}

} // namespace

namespace qel {

CommonRenderModel* FindRenderModel(int32_t modelId) {
    const auto found = RenderModels().models.find(modelId);
    return found != RenderModels().models.end() ? found->second : nullptr;
}

void RegisterRenderModel(int32_t modelId, CommonRenderModel* model) {
    RenderModels().models[modelId] = model;
}

void UnregisterRenderModel(int32_t modelId) {
    RenderModels().models.erase(modelId);
}

const Material* FindMaterial(int32_t materialId) {
    const auto found = RenderModels().materials.find(materialId);
    return found != RenderModels().materials.end() ? found->second : nullptr;
}

void RegisterMaterial(int32_t materialId, const Material* material) {
    RenderModels().materials[materialId] = material;
}

void UnregisterMaterial(int32_t materialId) {
    RenderModels().materials.erase(materialId);
}

void CommonRenderModelInstance::CopyStateFrom(const CommonRenderModelInstance& other) {
    // The hidden groups stay the instance's own: its owner applies them on change only.
    m_stencil = other.m_stencil;
    m_hasStencil = other.m_hasStencil;
    m_glowOn = other.m_glowOn;
    m_glowWeight = other.m_glowWeight;
    m_viewBits = other.m_viewBits;
    m_ownerBits = other.m_ownerBits;
    m_flag15 = other.m_flag15;
    m_hairSource = other.m_hairSource;
    m_overrideAll = other.m_overrideAll;
    for (uint32_t i = 0; i < ConstantCount; ++i) {
        m_constants[i] = other.m_constants[i];
    }
}

void CommonRenderModelInstance::SetGroupHidden(int32_t group, bool hidden) {
    if (group == -1) {
        m_hiddenGroups = hidden ? ~0ull : 0;
        return;
    }
    if (group < 1 || group > 64) {
        return;
    }
    const uint64_t bit = 1ull << (group - 1);
    m_hiddenGroups = hidden ? m_hiddenGroups | bit : m_hiddenGroups & ~bit;
}

void CommonRenderModelInstance::SetStencilState(int32_t group, const DrawStencilState* state) {
    (void)group; // one state for every group
    m_hasStencil = state != nullptr;
    m_stencil = state != nullptr ? *state : DrawStencilState{};
}

bool CommonRenderModelInstance::GetLODInfo(DrawLODRecord* record) const {
    record->values[0] = m_lodDistances[0];
    record->values[1] = m_lodDistances[1];
    record->distances[0] = m_lodDistances[0];
    record->distances[1] = m_lodDistances[2];
    record->distances[2] = 3.4028235e38f;
    return false;
}

void MatrixState::SetBoneCount(uint32_t count, int32_t frame) {
    m_boneCount = count;
    m_filledFrame = frame;
    ++m_refreshes;
}

void MatrixState::CopyMatrices(Array<Matrix>& into, const Matrix* matrices, uint32_t first, uint32_t count) {
    if (matrices == nullptr || first >= MaxBones) {
        return;
    }
    const uint32_t end = count > MaxBones - first ? MaxBones : first + count;
    if (into.GetCount() < end) {
        into.Resize(end, Matrix{});
        if (into.GetCount() < end) {
            return; // the heap has none: the copy is left out
        }
    }
    for (uint32_t i = first; i < end; ++i) {
        into[i] = matrices[i - first];
    }
}

} // namespace qel
