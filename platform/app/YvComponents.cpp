#include "platform/app/YvComponents.h"

#include "platform/app/IYvApp.h"
#include "platform/app/YvComponentTable.h"
#include "platform/graphics/IYvD3D.h"

namespace yv {

namespace detail {

ComponentTable* g_componentTable = nullptr;

namespace {
ComponentTrace s_trace = nullptr;
} // namespace

const char* GetComponentName(ComponentId id) {
    switch (id) {
#define YV_COMPONENT_NAME(name, ...)                                                                         \
    case ComponentId::name:                                                                                  \
        return #name;
        YV_COMPONENT_LIST(YV_COMPONENT_NAME, YV_COMPONENT_NAME)
#undef YV_COMPONENT_NAME
    }
    return "";
}

void SetComponentTrace(ComponentTrace trace) {
    s_trace = trace;
}

ComponentTrace GetComponentTrace() {
    return s_trace;
}

} // namespace detail

#define YV_DEFINE_ACCESSOR(id, field, interface, accessor)                                                   \
    interface* accessor() {                                                                                  \
        return detail::g_componentTable->field;                                                              \
    }
#define YV_NO_ACCESSOR(id, field, interface)
YV_COMPONENT_LIST(YV_DEFINE_ACCESSOR, YV_NO_ACCESSOR)
#undef YV_DEFINE_ACCESSOR
#undef YV_NO_ACCESSOR

bool PreInitialize(const AppConfig& config) {
    if (detail::g_componentTable == nullptr) {
        return false;
    }
    // A component whose allocation failed is null: treat it as a failed step rather than crash.
    if (IYvApp* app = GetApp(); app != nullptr && app->PreInit(config)) {
        return true;
    }
    IYvD3D* d3d = GetD3D();
    return d3d != nullptr && d3d->HasAdequateFeatureLevel();
}

} // namespace yv
