// ScriptExec: one script thread of execution. A context owns a stack of frames (ScriptFrame, top first) and
// a list of child sequences it waits for (newest first). Script objects keep their running contexts in their
// thread lists; a context may also be the child of another (Start and Fork instructions).
//
// A context advances only when its owner updates it with a time step: its children are updated first, and
// its own frames run (through the interpreter, Execute) only when no child is left and no wait time remains.
// Updates nest (a native or an event may update another context from inside an update); more than 100
// nested updates stop the program with "FATAL ERROR: Script callstack overflowed... see log for stack.".
//
// Frame memory:
//   - a call frame (kind 2, an ordinary function) takes one block for its value stack followed by its
//     locals;
//   - a thread frame (kinds 0 and 3, a latent function run in a context of its own) keeps its locals on the
//     heap and gets a value stack only while its context is being updated;
//   - a fork copy (kind 1) shares the locals of the frame it was copied from.
// Blocks come from the script stack area, one process-wide 64 KB block with a bump top (sizes raised to a
// multiple of 16), or from the heap when the area is full. Releasing the topmost area block restores the
// top saved when it was taken; a block released while a later one is still held (a context that suspended
// inside a call) is noted and the top falls past it once the later blocks are gone, so a block held across
// updates is never handed out twice.
//
// A context whose update is in progress is never torn down: Stop leaves it alone (the caller sets the stop
// flags of its frames instead) and Release defers its deletion until no update is in progress (the
// deferred release list, processed after each object's thread update and at the end of the script
// manager's update).
//
// Main thread only; the update stack, the area and the deferred release list are process-wide.
#pragma once

#include "engine/script/ScriptImage.h"
#include "engine/script/ScriptSequence.h"

#include <cstdint>
#include <vector>

namespace qel {

class ScriptObject;

// One activation of a script function.
struct ScriptFrame {
    enum Kind : uint32_t {
        Kind_Thread = 0,     // a thread frame of a function of kind 2: locals on the heap
        Kind_Fork = 1,       // a fork copy: shares its source's locals, owns none
        Kind_Call = 2,       // a call frame: value stack and locals share one block
        Kind_ThreadWait = 3, // a thread frame of a function of kind 1
    };

    uint32_t kind;
    ScriptObject* self;
    uint8_t stop;            // set: the frame ends at its next check
    uint8_t inArea;          // the frame's current block was taken from the script stack area
    const uint32_t* ip;      // the next code word
    int32_t stackIndex;      // the top cell of the value stack, -1 when empty
    uint64_t* stack;         // the value stack; null while the context is not being updated (not for a
                             // call frame, whose stack is part of its block)
    uint8_t* locals;         // the locals block (its first 8 bytes: the result address when f returns one)
    const ScriptFunction* function;
    uint64_t savedAreaTop;   // where the frame's area block starts (the top to restore on release)
    ScriptFrame* below;      // the frame under this one (the frame list, top first)
};

class ScriptExec final : public ScriptSequence {
public:
    static constexpr uint32_t StackAreaSize = 65536;
    static constexpr uint32_t StackAreaStep = 16;
    static constexpr uint32_t MaxUpdateDepth = 100;

    // A context running f on self: one frame chosen by f's kind (ordinary: a call frame; kind 1: a thread
    // frame of kind 3; kind 2: a thread frame of kind 0; any other kind: no frame). The arguments are copied
    // into f's parameters (by address for fixed arrays and structs, by value otherwise) and, when f returns a
    // value, the result address is stored in the first 8 bytes of its locals.
    static ScriptExec* Create(ScriptObject* self, const ScriptFunction* f, uint32_t argc, const uint64_t* args,
                              void* resultAddress);
    // A context continuing the source frame: a fork copy sharing the source's locals, with an empty stack.
    static ScriptExec* CreateFork(const ScriptFrame& source);

    // THE INTERPRETER: runs the top frame of the context. True when the frame has finished or a call pushed
    // a new frame (the caller tells them apart by the top frame), false when it suspends.
    static bool Execute(ScriptExec* context);

    ~ScriptExec() override;

    // GCObject
    void Trace() override;
    // Destroys the frames and forgets the children (they are collected on their own).
    void OnUnreachable() override;
    const char* GetName() const override { return "ScriptExec"; }

    // ScriptSequence: running while it has frames; Cancel is Stop.
    bool IsRunning() const override { return m_frames != nullptr; }
    void Cancel() override { Stop(); }
    void Update(float seconds) override;

    // Releases every child and destroys every frame; nothing while this context's update is in progress.
    void Stop();

    ScriptFrame* TopFrame() const { return m_frames; }
    // Pushes a call frame for f on the context (the call instruction's new frame): the arguments go into
    // the callee's parameters and the result address into its first 8 bytes. Null when f has no frame.
    ScriptFrame* PushCallFrame(ScriptObject* self, const ScriptFunction* f, uint32_t argc, const uint64_t* args,
                               void* resultAddress);
    // Adds a child (newest first), through the write barrier.
    void AddChild(ScriptSequence* child);
    bool HasChildren() const { return m_children != nullptr; }
    uint32_t ChildCount() const;
    float& WaitTime() { return m_waitTime; }

    // Stops the sequence, then deletes it through the collector at once, or, while a context update is in
    // progress, pins it and defers the deletion.
    static void Release(ScriptSequence* sequence);
    // Deletes the deferred sequences; nothing while an update is in progress.
    static void ProcessDeferredReleases();
    static uint32_t DeferredReleaseCount();

    // The update stack: the contexts whose update is in progress, innermost last.
    static bool IsUpdating() { return !s_updateStack.empty(); }
    static uint32_t UpdateDepth() { return uint32_t(s_updateStack.size()); }
    static const std::vector<ScriptExec*>& UpdateStack() { return s_updateStack; }
    bool IsOnUpdateStack() const;

    // The script stack area: a block of size bytes (raised to a multiple of 16) with the top before it in
    // savedTop, or null when the area cannot hold it.
    static uint8_t* AreaAllocate(uint64_t size, uint64_t* savedTop);
    // Gives back the block that started at savedTop.
    static void AreaRelease(uint64_t savedTop);
    static uint64_t AreaTop();

private:
    ScriptExec();

    struct ChildNode {
        ChildNode* next;
        ScriptSequence* sequence;
    };

    // Fills and pushes a call or thread frame (the frame set-up).
    ScriptFrame* PushFrame(uint32_t kind, ScriptObject* self, const ScriptFunction* f, uint32_t argc,
                           const uint64_t* args, void* resultAddress);
    void PushFrameNode(ScriptFrame* frame);
    // Frees the value stack of a frame (thread frames and fork copies) that remains after an update.
    static void ReleaseValueStack(ScriptFrame* frame);
    static void DestroyFrame(ScriptFrame* frame);
    // Releases the children that are fork copies of the frame (they share its locals).
    void StopForksOf(const ScriptFrame* frame);
    void PopUpdateStack();

    float m_waitTime = 0.0f;
    ChildNode* m_children = nullptr;
    ScriptFrame* m_frames = nullptr;

    static inline std::vector<ScriptExec*> s_updateStack;
};

} // namespace qel
