#include "engine/script/ScriptExec.h"

#include "engine/core/LogChannel.h"
#include "engine/script/NativeScriptType.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptValue.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

namespace qel {

namespace {

// The script stack area: one process-wide block with a bump top. The blocks handed out are listed in
// allocation order (which is address order); a block given back while later ones are still held stays
// listed as released until the top falls past it.
struct ExecAreaBlock {
    uint32_t start;
    bool released;
};
alignas(16) uint8_t s_execArea[ScriptExec::StackAreaSize];
uint64_t s_execAreaTop = 0;
std::vector<ExecAreaBlock> s_execAreaBlocks;

// The GC table indexes of the sequences whose deletion waits for the end of the updates (one pin each).
std::vector<uint32_t> s_execDeferred;

// Alignment of the locals that follow a call frame's value stack in its block.
constexpr uint64_t ExecLocalsAlignment = alignof(std::max_align_t);

uint64_t ExecRoundUp(uint64_t value, uint64_t step) {
    return (value + step - 1) / step * step;
}

uint8_t* ExecHeapBlock(uint64_t size) {
    const size_t bytes = size_t(size != 0 ? size : 1);
    uint8_t* block = static_cast<uint8_t*>(::operator new(bytes));
    memset(block, 0, bytes);
    return block;
}

// A block from the area (inArea set, savedTop recorded) or, when the area cannot hold it, from the heap.
uint8_t* ExecTakeBlock(uint64_t size, uint8_t* inArea, uint64_t* savedTop) {
    if (uint8_t* block = ScriptExec::AreaAllocate(size, savedTop)) {
        *inArea = 1;
        memset(block, 0, size_t(size));
        return block;
    }
    *inArea = 0;
    *savedTop = 0;
    return ExecHeapBlock(size);
}

const ScriptArray<ScriptVarDesc> ExecParameters(const ScriptFunction* f) {
    return f->prototype != nullptr ? f->prototype->parameters : ScriptArray<ScriptVarDesc>{nullptr};
}

bool ExecReturnsValue(const ScriptFunction* f) {
    return f->prototype != nullptr && f->prototype->result.Kind() != ScriptKind_Void;
}

} // namespace

// --- The script stack area ---

uint8_t* ScriptExec::AreaAllocate(uint64_t size, uint64_t* savedTop) {
    // Every block takes at least one step, so that no two blocks start at the same offset.
    const uint64_t rounded = std::max<uint64_t>(ExecRoundUp(size, StackAreaStep), StackAreaStep);
    if (rounded > StackAreaSize || s_execAreaTop + rounded > StackAreaSize) {
        return nullptr;
    }
    *savedTop = s_execAreaTop;
    s_execAreaBlocks.push_back(ExecAreaBlock{uint32_t(s_execAreaTop), false});
    s_execAreaTop += rounded;
    return s_execArea + *savedTop;
}

void ScriptExec::AreaRelease(uint64_t savedTop) {
    if (!s_execAreaBlocks.empty() && s_execAreaBlocks.back().start == savedTop) {
        // The topmost block: the top returns to where it was taken, and past every released block below.
        s_execAreaBlocks.pop_back();
        s_execAreaTop = savedTop;
        while (!s_execAreaBlocks.empty() && s_execAreaBlocks.back().released) {
            s_execAreaTop = s_execAreaBlocks.back().start;
            s_execAreaBlocks.pop_back();
        }
        return;
    }
    // A block under one still held (its context suspended inside a call): noted, freed with the later ones.
    auto at = std::lower_bound(s_execAreaBlocks.begin(), s_execAreaBlocks.end(), savedTop,
                               [](const ExecAreaBlock& block, uint64_t start) { return block.start < start; });
    if (at != s_execAreaBlocks.end() && at->start == savedTop) {
        at->released = true;
    }
}

uint64_t ScriptExec::AreaTop() {
    return s_execAreaTop;
}

// --- Creation and frames ---

ScriptExec::ScriptExec() {
    GetGarbageCollector().SetTraceFlag(this, true);
    // Told when found unreachable, so that its frames go while every image they read still exists (the
    // sweep may delete the last object of a type, and with it the type, before it deletes this context).
    GetGarbageCollector().SetNotifyFlag(this, true);
}

ScriptExec::~ScriptExec() {
    OnUnreachable();
}

void ScriptExec::OnUnreachable() {
    // Reached through Release (already stopped) or when the collector finds the context unreachable: the
    // frames go; the children are not touched, as they may be unreachable too and go their own way.
    while (m_frames != nullptr) {
        ScriptFrame* frame = m_frames;
        m_frames = frame->below;
        DestroyFrame(frame);
    }
    while (m_children != nullptr) {
        ChildNode* node = m_children;
        m_children = node->next;
        delete node;
    }
}

ScriptExec* ScriptExec::Create(ScriptObject* self, const ScriptFunction* f, uint32_t argc, const uint64_t* args,
                               void* resultAddress) {
    ScriptExec* context = new ScriptExec();
    if (f == nullptr || f->IsNative() || f->prototype == nullptr) {
        return context; // no code to run: a context without frames
    }
    switch (f->prototype->kind) {
    case ScriptPrototype::Kind_Ordinary:
        context->PushFrame(ScriptFrame::Kind_Call, self, f, argc, args, resultAddress);
        break;
    case ScriptPrototype::Kind_Latent:
        context->PushFrame(ScriptFrame::Kind_ThreadWait, self, f, argc, args, resultAddress);
        break;
    case ScriptPrototype::Kind_LatentWait:
        context->PushFrame(ScriptFrame::Kind_Thread, self, f, argc, args, resultAddress);
        break;
    default:
        break;
    }
    return context;
}

ScriptExec* ScriptExec::CreateFork(const ScriptFrame& source) {
    ScriptExec* context = new ScriptExec();
    ScriptFrame* frame = new ScriptFrame{};
    frame->kind = ScriptFrame::Kind_Fork;
    frame->self = source.self;
    frame->ip = source.ip;
    frame->stackIndex = -1;
    frame->locals = source.locals;
    frame->function = source.function;
    context->PushFrameNode(frame);
    return context;
}

void ScriptExec::PushFrameNode(ScriptFrame* frame) {
    frame->below = m_frames;
    m_frames = frame;
    // A marked context (one the running collection has already traced) must not hide an unmarked self.
    if (IsMarked()) {
        GetGarbageCollector().WriteBarrier(frame->self);
    }
}

ScriptFrame* ScriptExec::PushCallFrame(ScriptObject* self, const ScriptFunction* f, uint32_t argc,
                                       const uint64_t* args, void* resultAddress) {
    if (f == nullptr || f->IsNative()) {
        return nullptr;
    }
    return PushFrame(ScriptFrame::Kind_Call, self, f, argc, args, resultAddress);
}

ScriptFrame* ScriptExec::PushFrame(uint32_t kind, ScriptObject* self, const ScriptFunction* f, uint32_t argc,
                                   const uint64_t* args, void* resultAddress) {
    ScriptFrame* frame = new ScriptFrame{};
    frame->kind = kind;
    frame->self = self;
    frame->ip = f->code.data;
    frame->stackIndex = -1;
    frame->function = f;
    if (kind == ScriptFrame::Kind_Call) {
        // One block: the value stack, then the locals at the allocator's alignment.
        const uint64_t stackBytes = ExecRoundUp(uint64_t(f->maxStack) * 8, ExecLocalsAlignment);
        uint8_t* block = ExecTakeBlock(stackBytes + f->localsSize, &frame->inArea, &frame->savedAreaTop);
        frame->stack = reinterpret_cast<uint64_t*>(block);
        frame->locals = block + stackBytes;
    } else {
        frame->locals = ExecHeapBlock(f->localsSize);
    }
    if (ExecReturnsValue(f) && f->localsSize >= sizeof(uint64_t)) {
        const uint64_t address = uint64_t(uintptr_t(resultAddress));
        memcpy(frame->locals, &address, sizeof(address));
    }
    // Parameters: fixed arrays, structs and native values arrive by address (a null address gives the
    // default), every other kind as the value in its cell.
    const ScriptArray<ScriptVarDesc> parameters = ExecParameters(f);
    for (uint32_t i = 0; i < parameters.Count(); ++i) {
        const ScriptVarDesc& parameter = parameters[i];
        uint8_t* address = frame->locals + parameter.offset;
        if (args == nullptr || i >= argc) {
            ScriptValue::DefaultInit(parameter.type, address);
            continue;
        }
        switch (parameter.type.Kind()) {
        case ScriptKind_FixedArray:
        case ScriptKind_Struct:
        case ScriptKind_NativeValue: {
            const void* source = reinterpret_cast<const void*>(uintptr_t(args[i]));
            if (source == nullptr) {
                ScriptValue::DefaultInit(parameter.type, address);
            } else {
                ScriptValue::CopyInit(parameter.type, address, source);
            }
            break;
        }
        default:
            ScriptValue::CopyInit(parameter.type, address, &args[i]);
            break;
        }
    }
    for (const ScriptVarDesc& local : f->locals) {
        ScriptValue::InitVariable(local, frame->locals);
    }
    PushFrameNode(frame);
    // Native locals are attached to the self object, and native values inside the parameters and locals
    // are bound to it.
    ScriptValue::AttachVariables(parameters, ScriptArray<ScriptNativeEntry>{nullptr}, frame->locals, self, f);
    ScriptValue::AttachVariables(f->locals, f->nativeLocals, frame->locals, self, f);
    return frame;
}

void ScriptExec::ReleaseValueStack(ScriptFrame* frame) {
    if (frame->stack == nullptr) {
        return;
    }
    if (frame->inArea != 0) {
        AreaRelease(frame->savedAreaTop);
    } else {
        ::operator delete(frame->stack);
    }
    frame->stack = nullptr;
    frame->inArea = 0;
}

void ScriptExec::DestroyFrame(ScriptFrame* frame) {
    if (frame->kind != ScriptFrame::Kind_Fork && frame->function != nullptr && frame->locals != nullptr) {
        for (const ScriptVarDesc& parameter : ExecParameters(frame->function)) {
            if (ScriptValue::NeedsDestruction(parameter.type)) {
                ScriptValue::Destroy(parameter.type, frame->locals + parameter.offset);
            }
        }
        for (const ScriptVarDesc& local : frame->function->locals) {
            if (ScriptValue::NeedsDestruction(local.type)) {
                ScriptValue::Destroy(local.type, frame->locals + local.offset);
            }
        }
        if (frame->kind != ScriptFrame::Kind_Call) {
            ::operator delete(frame->locals);
        }
    }
    frame->locals = nullptr;
    // A call frame's block holds its value stack and its locals; other frames' blocks are their stacks.
    ReleaseValueStack(frame);
    delete frame;
}

// --- Children ---

void ScriptExec::AddChild(ScriptSequence* child) {
    if (child == nullptr) {
        return;
    }
    m_children = new ChildNode{m_children, child};
    GetGarbageCollector().WriteBarrier(child);
}

uint32_t ScriptExec::ChildCount() const {
    uint32_t count = 0;
    for (const ChildNode* node = m_children; node != nullptr; node = node->next) {
        ++count;
    }
    return count;
}

// --- Update ---

bool ScriptExec::IsOnUpdateStack() const {
    return std::find(s_updateStack.begin(), s_updateStack.end(), this) != s_updateStack.end();
}

void ScriptExec::PopUpdateStack() {
    if (!s_updateStack.empty() && s_updateStack.back() == this) {
        s_updateStack.pop_back();
        return;
    }
    auto at = std::find(s_updateStack.rbegin(), s_updateStack.rend(), this);
    if (at != s_updateStack.rend()) {
        s_updateStack.erase(std::next(at).base());
    }
}

void ScriptExec::Update(float seconds) {
    if (m_frames == nullptr) {
        return;
    }
    if (m_frames->stop != 0) {
        Stop();
        return;
    }
    s_updateStack.push_back(this);
    if (s_updateStack.size() > MaxUpdateDepth) {
        ReportFatalError("FATAL ERROR: Script callstack overflowed... see log for stack.");
        PopUpdateStack();
        return;
    }

    // Children first, in list order; finished ones are released.
    if (m_children != nullptr) {
        for (ChildNode* node = m_children; node != nullptr;) {
            node->sequence->Update(seconds);
            ChildNode* next = node->next;
            if (!node->sequence->IsRunning()) {
                // Unlinked from wherever it now is (the update may have added children in front of it).
                for (ChildNode** link = &m_children; *link != nullptr; link = &(*link)->next) {
                    if (*link == node) {
                        *link = node->next;
                        break;
                    }
                }
                ScriptSequence* finished = node->sequence;
                delete node;
                Release(finished);
            }
            node = next;
            if (m_frames == nullptr || m_frames->stop != 0) {
                PopUpdateStack();
                Stop();
                return;
            }
        }
        if (m_children != nullptr) {
            PopUpdateStack();
            return; // waits for its children
        }
    }

    m_waitTime -= seconds;
    if (m_waitTime > 0.0f) {
        PopUpdateStack();
        return;
    }

    // The run loop: the top frame runs until it suspends; a finished (or stopped) frame is destroyed and the
    // frame under it resumes after its call.
    while (ScriptFrame* top = m_frames) {
        if (top->stack == nullptr) {
            const uint64_t bytes = std::max<uint64_t>(uint64_t(top->function->maxStack) * 8, 8);
            top->stack = reinterpret_cast<uint64_t*>(ExecTakeBlock(bytes, &top->inArea, &top->savedAreaTop));
        }
        if (top->stop == 0) {
            if (!Execute(this)) {
                break; // suspended
            }
            if (m_frames != top) {
                continue; // a call pushed its callee
            }
        }
        m_frames = top->below;
        StopForksOf(top);
        DestroyFrame(top);
    }

    // The value stack of the frame that remains exists only during the update. A call frame keeps its
    // block: its locals live in it.
    if (m_frames != nullptr && m_frames->kind != ScriptFrame::Kind_Call) {
        ReleaseValueStack(m_frames);
    }
    if (m_waitTime < 0.0f) {
        m_waitTime = 0.0f;
    }
    PopUpdateStack();
    if (m_frames == nullptr && m_children != nullptr) {
        Stop();
    }
}

void ScriptExec::StopForksOf(const ScriptFrame* frame) {
    // Fork copies share the locals of the frame they were copied from: those that still run as children of
    // this context end with it, rather than running on over freed locals.
    if (frame->kind == ScriptFrame::Kind_Fork || m_children == nullptr) {
        return;
    }
    for (ChildNode** link = &m_children; *link != nullptr;) {
        ChildNode* node = *link;
        ScriptExec* child = dynamic_cast<ScriptExec*>(node->sequence);
        const ScriptFrame* bottom = child != nullptr ? child->m_frames : nullptr;
        while (bottom != nullptr && bottom->below != nullptr) {
            bottom = bottom->below;
        }
        if (bottom != nullptr && bottom->kind == ScriptFrame::Kind_Fork && bottom->locals == frame->locals) {
            *link = node->next;
            delete node;
            Release(child);
        } else {
            link = &node->next;
        }
    }
}

// --- Stop and release ---

void ScriptExec::Stop() {
    if (IsOnUpdateStack()) {
        return; // ends through the stop flags of its frames
    }
    ChildNode* children = m_children;
    ScriptFrame* frames = m_frames;
    m_children = nullptr;
    m_frames = nullptr;
    while (children != nullptr) {
        ChildNode* node = children;
        children = node->next;
        ScriptSequence* child = node->sequence;
        delete node;
        Release(child);
    }
    while (frames != nullptr) {
        ScriptFrame* frame = frames;
        frames = frame->below;
        DestroyFrame(frame);
    }
}

void ScriptExec::Release(ScriptSequence* sequence) {
    if (sequence == nullptr) {
        return;
    }
    sequence->Cancel();
    GarbageCollector& collector = GetGarbageCollector();
    if (!IsUpdating()) {
        collector.Delete(sequence);
        return;
    }
    collector.Pin(sequence->GetIndex());
    s_execDeferred.push_back(sequence->GetIndex());
}

void ScriptExec::ProcessDeferredReleases() {
    if (IsUpdating()) {
        return;
    }
    GarbageCollector& collector = GetGarbageCollector();
    // Deleting may release further sequences (a context's children): they are deleted at once.
    std::vector<uint32_t> pending;
    pending.swap(s_execDeferred);
    for (uint32_t index : pending) {
        GCObject* object = collector.ResolveWeak(index);
        collector.Unpin(index);
        if (object != nullptr) {
            // Cancelled when it was listed, perhaps while its own update was in progress: now it stops.
            ScriptSequence* sequence = static_cast<ScriptSequence*>(object);
            sequence->Cancel();
            collector.Delete(sequence);
        }
    }
}

uint32_t ScriptExec::DeferredReleaseCount() {
    return uint32_t(s_execDeferred.size());
}

// --- Collection ---

void ScriptExec::Trace() {
    GarbageCollector& collector = GetGarbageCollector();
    for (const ScriptFrame* frame = m_frames; frame != nullptr; frame = frame->below) {
        if (frame->self != nullptr) {
            collector.MarkGrey(frame->self);
        }
        if (frame->kind == ScriptFrame::Kind_Fork || frame->locals == nullptr) {
            continue; // a fork copy's locals are traced with the frame that owns them
        }
        for (const ScriptVarDesc& parameter : ExecParameters(frame->function)) {
            ScriptValue::Trace(parameter.type, frame->locals + parameter.offset);
        }
        for (const ScriptVarDesc& local : frame->function->locals) {
            ScriptValue::Trace(local.type, frame->locals + local.offset);
        }
    }
    for (const ChildNode* node = m_children; node != nullptr; node = node->next) {
        collector.MarkGrey(node->sequence);
    }
}

} // namespace qel
