#include "engine/stream/PositionList.h"

#include <mutex>

namespace qel {

namespace {

struct PositionListState {
    std::mutex lock;
    RegisteredPosition* head = nullptr;
};

PositionListState& PositionListRecord() {
    static PositionListState state;
    return state;
}

} // namespace

PositionList& PositionList::Get() {
    static PositionList list;
    return list;
}

void PositionList::Add(RegisteredPosition* position) {
    if (position == nullptr) {
        return;
    }
    PositionListState& state = PositionListRecord();
    const std::lock_guard<std::mutex> guard(state.lock);
    position->next = state.head;
    state.head = position;
}

void PositionList::Remove(RegisteredPosition* position) {
    PositionListState& state = PositionListRecord();
    const std::lock_guard<std::mutex> guard(state.lock);
    for (RegisteredPosition** link = &state.head; *link != nullptr; link = &(*link)->next) {
        if (*link == position) {
            *link = position->next;
            position->next = nullptr;
            return;
        }
    }
}

void PositionList::ShiftOrigin(const Vector3& delta) {
    PositionListState& state = PositionListRecord();
    const std::lock_guard<std::mutex> guard(state.lock);
    for (RegisteredPosition* position = state.head; position != nullptr; position = position->next) {
        position->x += delta.x;
        position->y += delta.y;
        position->z += delta.z;
    }
}

bool PositionList::IsEmpty() {
    PositionListState& state = PositionListRecord();
    const std::lock_guard<std::mutex> guard(state.lock);
    return state.head == nullptr;
}

} // namespace qel
