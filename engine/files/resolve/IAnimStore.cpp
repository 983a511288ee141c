#include "engine/files/resolve/IAnimStore.h"

namespace qel {

namespace {
IAnimStore* g_animStore = nullptr;
} // namespace

void SetAnimStore(IAnimStore* store) {
    g_animStore = store;
}

IAnimStore* GetAnimStore() {
    return g_animStore;
}

} // namespace qel
