#include "engine/stream/StreamGameHooks.h"

namespace qel {

namespace {

StreamGameHooks& StreamGameHookRecord() {
    static StreamGameHooks hooks;
    return hooks;
}

} // namespace

void SetStreamGameHooks(const StreamGameHooks& hooks) {
    StreamGameHookRecord() = hooks;
}

const StreamGameHooks& GetStreamGameHooks() {
    return StreamGameHookRecord();
}

} // namespace qel
