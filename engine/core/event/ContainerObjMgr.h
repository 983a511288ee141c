// ContainerObjMgr: the system object manager of the event system, with one pool of SimpleLinkedListNode
// objects ("SimpleLinkedListNode", type id 1). Created once by EventSystem::Create from the current default
// allocator and updated by EventSystem::Tick on the main thread.
#pragma once

#include "engine/core/event/SystemObjMgr.h"

// The pool type of the container object manager: a plain linkable object. Arrays of nodes are one block
// holding the count followed by the nodes.
class SimpleLinkedListNode : public ObjBase {
public:
    // An array of count constructed nodes (null when the allocation fails).
    static ObjBase* CreateArray(uint32_t count);
    // Destroys and frees what CreateArray made.
    static void FreeArray(ObjBase* nodes);
};

class ContainerObjMgr : public SystemObjMgr {
public:
    // Type id 1, sizing 50, 100 and 56, the node array functions, "SimpleLinkedListNode"; then the end.
    static const SystemObjPoolDescriptor s_descriptors[2];

    ContainerObjMgr();

    // Allocated from the current default allocator and constructed; null when the allocation fails.
    static ContainerObjMgr* Create();
    // Destroys the manager and returns its memory to the current default allocator (null does nothing).
    static void DestroyManager(ContainerObjMgr* manager);
};
