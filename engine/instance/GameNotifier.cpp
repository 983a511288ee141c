#include "engine/instance/GameNotifier.h"

namespace qel {

namespace {

DefaultGameNotifier g_defaultNotifier;
IGameNotifier* g_gameNotifier = &g_defaultNotifier;

} // namespace

IGameNotifier* GetGameNotifier() {
    return g_gameNotifier;
}

void SetGameNotifier(IGameNotifier* notifier) {
    g_gameNotifier = notifier != nullptr ? notifier : &g_defaultNotifier;
}

} // namespace qel
