#include "engine/files/resolve/ResourceTypeHandler.h"

#include "engine/core/LogChannel.h"

namespace qel {

namespace {
ResourceTypeHandler* g_resourceTypeTable[ResourceTypeCount] = {};
} // namespace

ResourceTypeHandler::~ResourceTypeHandler() = default;

uint32_t ResourceTypeHandler::Query() {
    return 0;
}

void ResourceTypeHandler::OnDataComplete(int32_t, const SectionDescriptor&) {}

void ResourceTypeHandler::OnResolve(int32_t, const SectionDescriptor&) {}

void ResourceTypeHandler::OnUnload(int32_t) {}

int32_t RegisterResourceTypeHandler(uint32_t resourceType, ResourceTypeHandler* handler) {
    if (resourceType >= ResourceTypeCount) {
        ReportFatalError("Resource type %u is outside the resource-type table (0 to %u)", resourceType,
                         ResourceTypeCount - 1);
        return -1;
    }
    g_resourceTypeTable[resourceType] = handler;
    return int32_t(resourceType);
}

ResourceTypeHandler* GetResourceTypeHandler(uint32_t resourceType) {
    return resourceType < ResourceTypeCount ? g_resourceTypeTable[resourceType] : nullptr;
}

} // namespace qel
