#include "engine/instance/GameNotifier.h"

namespace qel {

namespace {

IGameNotifier* g_gameNotifier = nullptr;

} // namespace

IGameNotifier* GetGameNotifier() {
    return g_gameNotifier;
}

void SetGameNotifier(IGameNotifier* notifier) {
    g_gameNotifier = notifier;
}

} // namespace qel
