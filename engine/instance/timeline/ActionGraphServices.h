// What the engine's timelines need of the game's action-graph runtime: making a graph instance from a graph
// description (for an owner unique ID), destroying it, finding a node of it by index and posting a value
// into an input pin of one of its nodes. The runtime connects the entries at start-up; while an entry is
// not connected a timeline builds no graph and its inputs go nowhere, so a timeline never fails because the
// runtime is absent. Tests install recording fakes. Main thread only.
//
// The description is valid during the creation call only; the runtime copies what it keeps. Node records
// name a node type id, the node's property data (handed on unchanged), a flags byte and a name; link
// records join an output pin of one node to an input pin of another by node index.
#pragma once

#include "engine/instance/timeline/ActionGraphValue.h"

#include <cstdint>

class ActionGraphNode;
class ActionGraphInstance;

namespace qel {

struct TimelineGraphNode {
    uint16_t typeId = 0;
    const void* properties = nullptr;
    uint8_t flags = 0;
    const char* name = nullptr;
};

struct TimelineGraphLink {
    int16_t sourceNode = 0;
    int16_t targetNode = 0;
    int16_t sourcePin = 0;
    int16_t targetPin = 0;
};

struct TimelineGraphDescription {
    uint32_t nodeCount = 0;
    uint32_t linkCount = 0;
    TimelineGraphNode* nodes = nullptr;
    TimelineGraphLink* links = nullptr;
};

struct ActionGraphServices {
    // Null when the description has no nodes or no graph could be made.
    ActionGraphInstance* (*createGraphInstance)(const TimelineGraphDescription& description,
                                                uint64_t ownerUniqueId) = nullptr;
    void (*destroyGraphInstance)(ActionGraphInstance* graph) = nullptr;
    // Node `index` of the description the graph was made from; null when there is none.
    ActionGraphNode* (*getGraphNode)(ActionGraphInstance* graph, uint32_t index) = nullptr;
    // The value goes into the input pin of the node (converted to the pin's type) and the graph is scheduled.
    void (*postInput)(ActionGraphInstance* graph, ActionGraphNode* node, uint32_t pin,
                      const ActionGraphValue& value) = nullptr;
};

void SetActionGraphServices(const ActionGraphServices& services);
const ActionGraphServices& GetActionGraphServices();

} // namespace qel
