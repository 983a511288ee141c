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

} // namespace qel
