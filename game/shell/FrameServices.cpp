#include "game/shell/FrameServices.h"

namespace {

FrameServices s_frameServices;

} // namespace

void SetFrameServices(const FrameServices& services) {
    s_frameServices = services;
}

const FrameServices& GetFrameServices() {
    return s_frameServices;
}
