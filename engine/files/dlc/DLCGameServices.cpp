#include "engine/files/dlc/DLCGameServices.h"

namespace qel {

namespace {

DLCGameServices* g_dlcGameServices = nullptr;

} // namespace

DLCGameServices* GetDLCGameServices() {
    return g_dlcGameServices;
}

void SetDLCGameServices(DLCGameServices* services) {
    g_dlcGameServices = services;
}

} // namespace qel
