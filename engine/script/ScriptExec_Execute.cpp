// The bytecode interpreter: ScriptExec::Execute runs the top frame of one execution context until the frame
// finishes, calls another script function (a new call frame is pushed and the context's update loop runs it)
// or suspends. A stack machine over 8-byte cells: narrow values sit in the low bytes of their cell and are
// written zero-extended; instructions that read a narrow value read only its low bytes.
//
// Dispatch is one computed-goto table jump per instruction word. The instruction pointer and the stack
// index are kept in registers and written back to the frame on every instruction, so that natives and
// nested context updates always see the current values.
//
// Null references never fault: loads through a null object, address, base, map or holder give 0, stores
// to a null destination are skipped and calls on a null object drop their argument cells. Value stack
// bounds are checked against the function's maximum stack depth, so code that would push past its stack
// or pop an empty one ends the frame through the fatal-error path instead of touching other memory.
#include "engine/script/ScriptExec.h"

#include "engine/core/LogChannel.h"
#include "engine/script/GarbageCollector.h"
#include "engine/script/NativeScriptType.h"
#include "engine/script/ScriptDynArrayImpl.h"
#include "engine/script/ScriptMapImpl.h"
#include "engine/script/ScriptObject.h"
#include "engine/script/ScriptOpcodes.h"
#include "engine/script/ScriptRirStructRef.h"
#include "engine/script/ScriptType.h"
#include "engine/script/ScriptValue.h"

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qel {

namespace {

template <class T> inline T CellLoad(const void* address) {
    T value;
    memcpy(&value, address, sizeof(T));
    return value;
}

template <class T> inline void CellStore(void* address, T value) {
    memcpy(address, &value, sizeof(T));
}

inline uint8_t* AsAddress(uint64_t cell) {
    return reinterpret_cast<uint8_t*>(uintptr_t(cell));
}

inline uint64_t AsCell(const void* pointer) {
    return uint64_t(uintptr_t(pointer));
}

inline int32_t AsInt(uint64_t cell) {
    return int32_t(uint32_t(cell));
}

inline uint64_t IntCell(int32_t value) {
    return uint32_t(value);
}

inline float AsFloat(uint64_t cell) {
    const uint32_t bits = uint32_t(cell);
    float value;
    memcpy(&value, &bits, 4);
    return value;
}

inline uint64_t FloatCell(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

inline uint64_t BoolCell(bool value) {
    return value ? 1 : 0;
}

// The 64-bit immediate in the two words at ip (low word first).
inline uint64_t ReadImmediate64(const uint32_t* ip) {
    return uint64_t(ip[0]) | (uint64_t(ip[1]) << 32);
}

// Division by zero has fixed results; INT32_MIN / -1 wraps to INT32_MIN with a remainder of 0.
inline int32_t ExecDivideInt(int32_t a, int32_t b) {
    if (b == 0) {
        return a < 0 ? INT32_MIN : a > 0 ? INT32_MAX : 0;
    }
    if (b == -1) {
        return int32_t(0u - uint32_t(a));
    }
    return a / b;
}

inline int32_t ExecRemainderInt(int32_t a, int32_t b) {
    if (b == 0 || b == -1) {
        return 0;
    }
    return a % b;
}

inline float ExecDivideFloat(float a, float b) {
    if (b == 0.0f) {
        return a < 0.0f ? -FLT_MAX : a > 0.0f ? FLT_MAX : 0.0f;
    }
    return a / b;
}

// NaN and values outside the int range give INT32_MIN.
inline int32_t ExecFloatToInt(float value) {
    if (value >= -2147483648.0f && value < 2147483648.0f) {
        return int32_t(value);
    }
    return INT32_MIN;
}

inline uint8_t* ExecObjectData(uint64_t cell) {
    const ScriptObject* object = reinterpret_cast<const ScriptObject*>(uintptr_t(cell));
    return object != nullptr ? object->GetData() : nullptr;
}

inline uint8_t* ExecHolderData(uint64_t cell) {
    const ScriptRirStructRef* holder = reinterpret_cast<const ScriptRirStructRef*>(uintptr_t(cell));
    return holder != nullptr ? static_cast<uint8_t*>(holder->GetData()) : nullptr;
}

// A map lookup by a string cell: null when the map or the key is null or the key is absent. The lookup
// uses a temporary heap copy of the key.
uint8_t* ExecMapFind(uint64_t mapCell, uint64_t keyCell, bool insert) {
    ScriptMapImpl* map = reinterpret_cast<ScriptMapImpl*>(uintptr_t(mapCell));
    const char* key = reinterpret_cast<const char*>(uintptr_t(keyCell));
    if (map == nullptr || key == nullptr) {
        return nullptr;
    }
    char* copy = ScriptValue::CopyString(key);
    void* value = insert ? map->FindOrInsert(copy) : map->Find(copy);
    ScriptValue::FreeString(copy);
    return static_cast<uint8_t*>(value);
}

uint8_t* ExecMapAt(uint64_t mapCell, uint64_t positionCell) {
    ScriptMapImpl* map = reinterpret_cast<ScriptMapImpl*>(uintptr_t(mapCell));
    return map != nullptr ? static_cast<uint8_t*>(map->At(AsInt(positionCell))) : nullptr;
}

inline ScriptTypeRef ExecKindRef(ScriptValueKind kind, const void* target = nullptr) {
    ScriptTypeRef ref{};
    ref.word = kind;
    ref.target = target;
    return ref;
}

inline void ExecBarrier(GCObject* object) {
    if (GarbageCollector::GetPhase() == GarbageCollector::Phase_Marking && object != nullptr) {
        GetGarbageCollector().WriteBarrier(object);
    }
}

inline uint32_t ExecParameterCount(const ScriptFunction* f) {
    return f->prototype != nullptr ? f->prototype->parameters.Count() : 0;
}

inline uint32_t ExecResultCells(const ScriptFunction* f) {
    return f->prototype != nullptr && f->prototype->result.Kind() != ScriptKind_Void ? 1 : 0;
}

// The function of the symbol, looked up from self's type (or its parent) along the parent chain.
const ScriptFunction* ExecLookUp(const ScriptObject* self, uint32_t symbolWord, bool fromParent) {
    const ScriptType* type = self->GetType();
    if (fromParent && type != nullptr) {
        type = type->GetParent();
    }
    if (type == nullptr) {
        return nullptr;
    }
    return ScriptObject::FindFunction(type, Symbol::FromIndex(uint16_t(symbolWord & 0xFFFF)));
}

// The call algorithm for a script function or a native named by symbol (f on o). The c argument cells
// (and, below them, the result address when f returns a value) are taken off the stack. Answers false when
// the interpreter must return: a null result address ends the calling frame; an ordinary function has had
// its call frame pushed on the context and runs next.
bool ExecCallFunction(ScriptExec* context, ScriptFrame* frame, const ScriptFunction* f, ScriptObject* o, int32_t& sp) {
    const uint32_t c = ExecParameterCount(f);
    const uint32_t r = ExecResultCells(f);
    sp -= int32_t(c);
    const uint64_t* args = frame->stack + (sp + 1);
    void* result = nullptr;
    if (r != 0) {
        result = AsAddress(frame->stack[sp]);
        --sp;
    }
    frame->stackIndex = sp;
    if (r != 0 && result == nullptr) {
        return false;
    }
    if (f->IsNative()) {
        if (f->thunk != nullptr) {
            f->thunk(o, c, const_cast<uint64_t*>(args), result);
        }
        return frame->stop == 0;
    }
    const uint8_t kind = f->prototype != nullptr ? f->prototype->kind : uint8_t(ScriptPrototype::Kind_Ordinary);
    if (kind == ScriptPrototype::Kind_Ordinary) {
        // The callee runs next, from the context's update loop; no frame (no code) means nothing to run.
        return context->PushCallFrame(o, f, c, args, result) == nullptr && frame->stop == 0;
    }
    if (kind == ScriptPrototype::Kind_Latent || kind == ScriptPrototype::Kind_LatentWait) {
        ScriptExec* thread = ScriptExec::Create(o, f, c, args, result);
        // Rooted while it makes its first step: nothing else references it yet.
        GarbageCollector& gc = GetGarbageCollector();
        gc.AddRoot(thread);
        thread->Update(0.0f);
        if (thread->IsRunning()) {
            o->AddThread(thread);
            gc.RemoveRoot(thread);
        } else {
            gc.RemoveRoot(thread);
            ScriptExec::Release(thread);
        }
    }
    return frame->stop == 0;
}

// The start algorithm: f on o as a child of the context (a native's sequence, or a new context for f).
void ExecStartFunction(ScriptExec* context, ScriptFrame* frame, const ScriptFunction* f, ScriptObject* o, int32_t& sp) {
    const uint32_t c = ExecParameterCount(f);
    sp -= int32_t(c);
    const uint64_t* args = frame->stack + (sp + 1);
    frame->stackIndex = sp;
    if (f->IsNative()) {
        if (f->thunk == nullptr) {
            return;
        }
        auto* sequence = static_cast<ScriptSequence*>(f->thunk(o, c, const_cast<uint64_t*>(args), frame));
        if (sequence != nullptr) {
            sequence->Update(0.0f);
            context->AddChild(sequence);
        }
        return;
    }
    ScriptExec* child = ScriptExec::Create(o, f, c, args, nullptr);
    context->AddChild(child);
    child->Update(0.0f);
}

// A latent native (CallLatent, CallLatentWait) has made its sequence: it runs once and becomes a child.
void ExecAdoptSequence(ScriptExec* context, void* made) {
    auto* sequence = static_cast<ScriptSequence*>(made);
    if (sequence != nullptr) {
        sequence->Update(0.0f);
        context->AddChild(sequence);
    }
}

void ExecReportStackFault(const ScriptFrame* frame, const char* what) {
    const ScriptType* type = frame->self != nullptr ? frame->self->GetType() : nullptr;
    ReportFatalError("Script value stack %s in a function of %s (word %lld)", what,
                     type != nullptr ? type->GetName().GetName() : "?",
                     static_cast<long long>(frame->ip - frame->function->code.data));
}

} // namespace

bool ScriptExec::Execute(ScriptExec* context) {
    ScriptFrame* const frame = context->TopFrame();
    if (frame == nullptr) {
        return true;
    }
    ScriptObject* const self = frame->self;
    if (self == nullptr || self->GetData() == nullptr || self->IsPendingDestruction()) {
        return false;
    }

    static void* const dispatch[] = {
        // 0 to 26: literals and loads
        &&L_Nop, &&L_Pop, &&L_PushWord, &&L_PushInt24, &&L_PushByte, &&L_PushQword,
        &&L_LocalByte, &&L_LocalShort, &&L_LocalInt, &&L_LocalAddr, &&L_LocalQword, &&L_PushSelf,
        &&L_SelfByte, &&L_SelfShort, &&L_SelfInt, &&L_SelfAddr, &&L_SelfQword,
        &&L_ObjByte, &&L_ObjShort, &&L_ObjInt, &&L_ObjAddr, &&L_ObjQword,
        &&L_PtrByte, &&L_PtrShort, &&L_PtrInt, &&L_PtrAddr, &&L_PtrQword,
        // 27 to 45: indexing and maps
        &&L_IndexByte, &&L_IndexShort, &&L_IndexInt, &&L_IndexAddr, &&L_IndexQword4,
        &&L_ArrayOpen, &&L_CheckIndexConst, &&L_CheckIndex,
        &&L_MapKeyByte, &&L_MapKeyShort, &&L_MapKeyInt, &&L_MapKeyAddr, &&L_MapKeyQword, &&L_MapKeyInsert,
        &&L_MapAtByte, &&L_MapAtShort, &&L_MapAtInt, &&L_MapAtAddr, &&L_MapAtQword,
        // 46 to 60: stores and copies
        &&L_StoreByte, &&L_StoreInt, &&L_StoreObject, &&L_StoreString, &&L_StoreMap, &&L_StoreDynArray,
        &&L_StoreNative, &&L_StoreStruct, &&L_StoreBlock,
        &&L_CopyObjects, &&L_CopyStrings, &&L_CopyQwords, &&L_CopyQwords, &&L_CopyNatives, &&L_CopyStructs,
        // 61 to 98: arithmetic, comparison and conversion
        &&L_INeg, &&L_IAdd, &&L_ISub, &&L_IMul, &&L_IDiv, &&L_IMod, &&L_ILt, &&L_ILe, &&L_IEq, &&L_BEq,
        &&L_FNeg, &&L_FAdd, &&L_FSub, &&L_FMul, &&L_FDiv, &&L_FLt, &&L_FLe, &&L_FEq, &&L_SEq,
        &&L_Not, &&L_And, &&L_Or, &&L_Xor, &&L_IAnd, &&L_IOr, &&L_IXor, &&L_IShl, &&L_IShr, &&L_INot,
        &&L_FToI, &&L_FToB, &&L_IToF, &&L_IToB, &&L_BToI, &&L_BToF, &&L_SToI, &&L_SToF, &&L_PToB,
        // 99 to 122: control flow, calls and suspension
        &&L_Jump, &&L_JumpIfFalse, &&L_CallNative, &&L_Call, &&L_CallSuper, &&L_CallObj, &&L_CallLatentWait,
        &&L_StartWait, &&L_StartSuperWait, &&L_StartObjWait, &&L_CallLatent,
        &&L_Start, &&L_StartSuper, &&L_StartObj, &&L_StartSuperIf, &&L_ForkWait, &&L_Fork,
        &&L_Join, &&L_End, &&L_Yield, &&L_GotoState, &&L_CastObject, &&L_NewObject, &&L_Wait,
        // 123 to 136: reference holders and the aliases
        &&L_RefByte, &&L_RefShort, &&L_RefInt, &&L_RefAddr, &&L_StoreRef,
        &&L_LocalQword, &&L_SelfQword, &&L_ObjQword, &&L_PtrQword, &&L_RefQword, &&L_IndexQword,
        &&L_MapKeyQword, &&L_MapAtQword, &&L_LocalQword,
#define ASH_SKIP1 &&L_Skip,
#define ASH_SKIP8 ASH_SKIP1 ASH_SKIP1 ASH_SKIP1 ASH_SKIP1 ASH_SKIP1 ASH_SKIP1 ASH_SKIP1 ASH_SKIP1
#define ASH_SKIP64 ASH_SKIP8 ASH_SKIP8 ASH_SKIP8 ASH_SKIP8 ASH_SKIP8 ASH_SKIP8 ASH_SKIP8 ASH_SKIP8
        // 137 to 255: undefined, skipped (119 entries)
        ASH_SKIP64 ASH_SKIP8 ASH_SKIP8 ASH_SKIP8 ASH_SKIP8 ASH_SKIP8 ASH_SKIP8 ASH_SKIP1 ASH_SKIP1 ASH_SKIP1
        ASH_SKIP1 ASH_SKIP1 ASH_SKIP1 ASH_SKIP1
#undef ASH_SKIP64
#undef ASH_SKIP8
#undef ASH_SKIP1
    };
    static_assert(sizeof(dispatch) / sizeof(dispatch[0]) == 256, "one entry per opcode byte");

    const uint32_t* ip = frame->ip;
    int32_t sp = frame->stackIndex;
    uint64_t* const stack = frame->stack;
    uint8_t* const locals = frame->locals;
    const int32_t limit = int32_t(frame->function->maxStack);
    uint32_t word = 0;

// Writes the registers back to the frame (before anything that may look at the frame).
#define SYNC()                                                                                                 \
    do {                                                                                                       \
        frame->ip = ip;                                                                                        \
        frame->stackIndex = sp;                                                                                \
    } while (0)
// The next instruction: the stack index written back, the word fetched, the instruction pointer advanced
// and written back, one table jump.
#define NEXT()                                                                                                 \
    do {                                                                                                       \
        frame->stackIndex = sp;                                                                                \
        word = *ip++;                                                                                          \
        frame->ip = ip;                                                                                        \
        goto* dispatch[word >> ScriptOpcodeShift];                                                             \
    } while (0)
#define OPERAND (word & ScriptOperandMask)
// The instruction needs n cells on the stack / room for n more.
#define NEED(n)                                                                                                \
    do {                                                                                                       \
        if (sp < int32_t(n) - 1)                                                                               \
            goto L_Underflow;                                                                                  \
    } while (0)
#define PUSH(value)                                                                                            \
    do {                                                                                                       \
        if (sp + 1 >= limit)                                                                                   \
            goto L_Overflow;                                                                                   \
        stack[++sp] = (value);                                                                                 \
    } while (0)
// Suspension: the frame ends when its stop flag is set, else it is resumed in a later update.
#define SUSPEND()                                                                                              \
    do {                                                                                                       \
        SYNC();                                                                                                \
        return frame->stop != 0;                                                                               \
    } while (0)
// Stop check: the frame ends when its stop flag is set, else execution goes on.
#define STOP_CHECK()                                                                                           \
    do {                                                                                                       \
        if (frame->stop != 0) {                                                                                \
            SYNC();                                                                                            \
            return true;                                                                                       \
        }                                                                                                      \
        NEXT();                                                                                                \
    } while (0)
#define BINARY_INT(expr)                                                                                       \
    do {                                                                                                       \
        NEED(2);                                                                                               \
        const int32_t a = AsInt(stack[sp - 1]);                                                                  \
        const int32_t b = AsInt(stack[sp]);                                                                      \
        stack[--sp] = (expr);                                                                                  \
        NEXT();                                                                                                \
    } while (0)
#define BINARY_FLOAT(expr)                                                                                     \
    do {                                                                                                       \
        NEED(2);                                                                                               \
        const float a = AsFloat(stack[sp - 1]);                                                                    \
        const float b = AsFloat(stack[sp]);                                                                        \
        stack[--sp] = (expr);                                                                                  \
        NEXT();                                                                                                \
    } while (0)
#define UNARY(expr)                                                                                            \
    do {                                                                                                       \
        NEED(1);                                                                                               \
        const uint64_t t = stack[sp];                                                                          \
        stack[sp] = (expr);                                                                                    \
        (void)t;                                                                                               \
        NEXT();                                                                                                \
    } while (0)

    NEXT();

    // --- Literals and loads ---
L_Nop:
    NEXT();
L_Pop:
    NEED(1);
    --sp;
    NEXT();
L_PushWord:
    PUSH(*ip++);
    NEXT();
L_PushInt24:
    PUSH(IntCell(ScriptSignedOperandOf(word)));
    NEXT();
L_PushByte:
    PUSH(word & 0xFF);
    NEXT();
L_PushQword:
    PUSH(ReadImmediate64(ip));
    ip += 2;
    NEXT();
L_LocalByte:
    PUSH(CellLoad<uint8_t>(locals + OPERAND));
    NEXT();
L_LocalShort:
    PUSH(CellLoad<uint16_t>(locals + OPERAND));
    NEXT();
L_LocalInt:
    PUSH(CellLoad<uint32_t>(locals + OPERAND));
    NEXT();
L_LocalAddr:
    PUSH(AsCell(locals + OPERAND));
    NEXT();
L_LocalQword:
    PUSH(CellLoad<uint64_t>(locals + OPERAND));
    NEXT();
L_PushSelf:
    PUSH(AsCell(self));
    NEXT();
L_SelfByte:
    PUSH(CellLoad<uint8_t>(self->GetData() + OPERAND));
    NEXT();
L_SelfShort:
    PUSH(CellLoad<uint16_t>(self->GetData() + OPERAND));
    NEXT();
L_SelfInt:
    PUSH(CellLoad<uint32_t>(self->GetData() + OPERAND));
    NEXT();
L_SelfAddr:
    PUSH(AsCell(self->GetData() + OPERAND));
    NEXT();
L_SelfQword:
    PUSH(CellLoad<uint64_t>(self->GetData() + OPERAND));
    NEXT();

#define LOAD_THROUGH(getData, T)                                                                               \
    do {                                                                                                       \
        NEED(1);                                                                                               \
        const uint8_t* data = getData(stack[sp]);                                                              \
        stack[sp] = data != nullptr ? uint64_t(CellLoad<T>(data + OPERAND)) : 0;                                   \
        NEXT();                                                                                                \
    } while (0)
#define ADDRESS_THROUGH(getData)                                                                               \
    do {                                                                                                       \
        NEED(1);                                                                                               \
        const uint8_t* data = getData(stack[sp]);                                                              \
        stack[sp] = data != nullptr ? AsCell(data + OPERAND) : 0;                                                \
        NEXT();                                                                                                \
    } while (0)

L_ObjByte:
    LOAD_THROUGH(ExecObjectData, uint8_t);
L_ObjShort:
    LOAD_THROUGH(ExecObjectData, uint16_t);
L_ObjInt:
    LOAD_THROUGH(ExecObjectData, uint32_t);
L_ObjAddr:
    ADDRESS_THROUGH(ExecObjectData);
L_ObjQword:
    LOAD_THROUGH(ExecObjectData, uint64_t);
L_PtrByte:
    LOAD_THROUGH(AsAddress, uint8_t);
L_PtrShort:
    LOAD_THROUGH(AsAddress, uint16_t);
L_PtrInt:
    LOAD_THROUGH(AsAddress, uint32_t);
L_PtrAddr:
    ADDRESS_THROUGH(AsAddress);
L_PtrQword:
    LOAD_THROUGH(AsAddress, uint64_t);
L_RefByte:
    LOAD_THROUGH(ExecHolderData, uint8_t);
L_RefShort:
    LOAD_THROUGH(ExecHolderData, uint16_t);
L_RefInt:
    LOAD_THROUGH(ExecHolderData, uint32_t);
L_RefAddr:
    ADDRESS_THROUGH(ExecHolderData);
L_RefQword:
    LOAD_THROUGH(ExecHolderData, uint64_t);
#undef LOAD_THROUGH
#undef ADDRESS_THROUGH

    // --- Indexing: a null base yields nothing ---
#define INDEX(T, step)                                                                                         \
    do {                                                                                                       \
        NEED(2);                                                                                               \
        const uint64_t i = uint32_t(stack[sp--]);                                                              \
        const uint8_t* base = AsAddress(stack[sp]);                                                                  \
        if (base != nullptr) {                                                                                 \
            stack[sp] = uint64_t(CellLoad<T>(base + (step) * i));                                                  \
        }                                                                                                      \
        NEXT();                                                                                                \
    } while (0)
L_IndexByte:
    INDEX(uint8_t, 1);
L_IndexShort:
    INDEX(uint16_t, 2);
L_IndexInt:
    INDEX(uint32_t, 4);
L_IndexQword4:
    INDEX(uint64_t, 4);
L_IndexQword:
    INDEX(uint64_t, 8);
#undef INDEX
L_IndexAddr: {
    NEED(2);
    const uint64_t i = uint32_t(stack[sp--]);
    uint8_t* base = AsAddress(stack[sp]);
    if (base != nullptr) {
        stack[sp] = AsCell(base + uint64_t(OPERAND) * i);
    }
    NEXT();
}
L_ArrayOpen: {
    NEED(1);
    const auto* array = reinterpret_cast<const ScriptDynArrayImpl*>(uintptr_t(stack[sp]));
    stack[sp] = array != nullptr ? AsCell(array->Data()) : 0;
    PUSH(array != nullptr ? uint32_t(array->Size()) : 0);
    NEXT();
}
L_CheckIndexConst:
    NEED(2);
    if (uint32_t(stack[sp]) >= OPERAND) {
        stack[sp - 1] = 0;
    }
    NEXT();
L_CheckIndex: {
    NEED(3);
    const uint32_t i = uint32_t(stack[sp--]);
    if (i < uint32_t(stack[sp])) {
        stack[sp] = i;
    } else {
        stack[sp - 1] = 0;
        stack[sp] = 0;
    }
    NEXT();
}

    // --- Maps ---
#define MAP_KEY(T)                                                                                             \
    do {                                                                                                       \
        NEED(2);                                                                                               \
        const uint64_t key = stack[sp--];                                                                      \
        const uint8_t* value = ExecMapFind(stack[sp], key, false);                                                 \
        stack[sp] = value != nullptr ? uint64_t(CellLoad<T>(value)) : 0;                                           \
        NEXT();                                                                                                \
    } while (0)
#define MAP_AT(T)                                                                                              \
    do {                                                                                                       \
        NEED(2);                                                                                               \
        const uint64_t position = stack[sp--];                                                                 \
        const uint8_t* value = ExecMapAt(stack[sp], position);                                                     \
        stack[sp] = value != nullptr ? uint64_t(CellLoad<T>(value)) : 0;                                           \
        NEXT();                                                                                                \
    } while (0)
L_MapKeyByte:
    MAP_KEY(uint8_t);
L_MapKeyShort:
    MAP_KEY(uint16_t);
L_MapKeyInt:
    MAP_KEY(uint32_t);
L_MapKeyQword:
    MAP_KEY(uint64_t);
L_MapKeyAddr: {
    NEED(2);
    const uint64_t key = stack[sp--];
    stack[sp] = AsCell(ExecMapFind(stack[sp], key, false));
    NEXT();
}
L_MapKeyInsert: {
    NEED(2);
    const uint64_t key = stack[sp--];
    stack[sp] = AsCell(ExecMapFind(stack[sp], key, true));
    NEXT();
}
L_MapAtByte:
    MAP_AT(uint8_t);
L_MapAtShort:
    MAP_AT(uint16_t);
L_MapAtInt:
    MAP_AT(uint32_t);
L_MapAtQword:
    MAP_AT(uint64_t);
L_MapAtAddr: {
    NEED(2);
    const uint64_t position = stack[sp--];
    stack[sp] = AsCell(ExecMapAt(stack[sp], position));
    NEXT();
}
#undef MAP_KEY
#undef MAP_AT

    // --- Stores: the destination below the value; both popped; a null destination is skipped ---
L_StoreByte: {
    NEED(2);
    uint8_t* destination = AsAddress(stack[sp - 1]);
    if (destination != nullptr) {
        CellStore<uint8_t>(destination, uint8_t(stack[sp]));
    }
    sp -= 2;
    NEXT();
}
L_StoreInt: {
    NEED(2);
    uint8_t* destination = AsAddress(stack[sp - 1]);
    if (destination != nullptr) {
        CellStore<uint32_t>(destination, uint32_t(stack[sp]));
    }
    sp -= 2;
    NEXT();
}
L_StoreObject: {
    NEED(2);
    uint8_t* destination = AsAddress(stack[sp - 1]);
    if (destination != nullptr) {
        CellStore<uint64_t>(destination, stack[sp]);
        ExecBarrier(reinterpret_cast<GCObject*>(uintptr_t(stack[sp])));
    }
    sp -= 2;
    NEXT();
}
L_StoreString: {
    NEED(2);
    uint8_t* destination = AsAddress(stack[sp - 1]);
    if (destination != nullptr) {
        ScriptValue::Assign(ExecKindRef(ScriptKind_String), destination, &stack[sp]);
    }
    sp -= 2;
    NEXT();
}
L_StoreMap: {
    NEED(2);
    uint8_t* destination = AsAddress(stack[sp - 1]);
    const auto* source = reinterpret_cast<const ScriptMapImpl*>(uintptr_t(stack[sp]));
    sp -= 2;
    if (destination != nullptr && source != nullptr) {
        if (ScriptMapImpl* target = CellLoad<ScriptMapImpl*>(destination)) {
            SYNC();
            target->Assign(*source);
        }
    }
    NEXT();
}
L_StoreDynArray: {
    NEED(2);
    uint8_t* destination = AsAddress(stack[sp - 1]);
    const auto* source = reinterpret_cast<const ScriptDynArrayImpl*>(uintptr_t(stack[sp]));
    sp -= 2;
    if (destination != nullptr && source != nullptr) {
        if (ScriptDynArrayImpl* target = CellLoad<ScriptDynArrayImpl*>(destination)) {
            SYNC();
            target->Assign(*source);
        }
    }
    NEXT();
}
L_StoreNative: {
    auto* native = reinterpret_cast<NativeScriptType*>(uintptr_t(ReadImmediate64(ip)));
    ip += 2;
    NEED(2);
    uint8_t* destination = AsAddress(stack[sp - 1]);
    const uint8_t* source = AsAddress(stack[sp]);
    sp -= 2;
    if (native != nullptr && destination != nullptr && source != nullptr) {
        SYNC();
        native->CopyValue(destination, source);
    }
    NEXT();
}
L_StoreStruct: {
    const void* desc = AsAddress(ReadImmediate64(ip));
    ip += 2;
    NEED(2);
    uint8_t* destination = AsAddress(stack[sp - 1]);
    const uint8_t* source = AsAddress(stack[sp]);
    sp -= 2;
    if (desc != nullptr && destination != nullptr && source != nullptr) {
        SYNC();
        ScriptValue::Assign(ExecKindRef(ScriptKind_Struct, desc), destination, source);
    }
    NEXT();
}
L_StoreBlock: {
    NEED(2);
    uint8_t* destination = AsAddress(stack[sp - 1]);
    const uint8_t* source = AsAddress(stack[sp]);
    sp -= 2;
    if (destination != nullptr && source != nullptr) {
        memmove(destination, source, OPERAND);
    }
    NEXT();
}
L_StoreRef: {
    NEED(2);
    uint8_t* destination = AsAddress(stack[sp - 1]);
    if (destination != nullptr) {
        ScriptValue::Assign(ExecKindRef(ScriptKind_RefHolder), destination, &stack[sp]);
    }
    sp -= 2;
    NEXT();
}

    // --- Copies: the source address on top, the destination below; count = operand ---
#define COPY_BEGIN                                                                                             \
    NEED(2);                                                                                                   \
    const uint8_t* source = AsAddress(stack[sp]);                                                                    \
    uint8_t* destination = AsAddress(stack[sp - 1]);                                                                 \
    sp -= 2;                                                                                                   \
    const uint32_t count = OPERAND;                                                                            \
    const bool copy = source != nullptr && destination != nullptr && source != destination && count > 0
L_CopyObjects: {
    COPY_BEGIN;
    if (copy) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint64_t reference = CellLoad<uint64_t>(source + 8 * uint64_t(i));
            CellStore<uint64_t>(destination + 8 * uint64_t(i), reference);
            ExecBarrier(reinterpret_cast<GCObject*>(uintptr_t(reference)));
        }
    }
    NEXT();
}
L_CopyStrings: {
    COPY_BEGIN;
    if (copy) {
        const ScriptTypeRef type = ExecKindRef(ScriptKind_String);
        for (uint32_t i = 0; i < count; ++i) {
            ScriptValue::Assign(type, destination + 8 * uint64_t(i), source + 8 * uint64_t(i));
        }
    }
    NEXT();
}
L_CopyQwords: {
    COPY_BEGIN;
    if (copy) {
        memmove(destination, source, 8 * uint64_t(count));
    }
    NEXT();
}
L_CopyNatives: {
    auto* native = reinterpret_cast<NativeScriptType*>(uintptr_t(ReadImmediate64(ip)));
    ip += 2;
    COPY_BEGIN;
    if (copy && native != nullptr) {
        SYNC();
        const uint64_t step = native->GetValueSize();
        for (uint32_t i = 0; i < count; ++i) {
            native->CopyValue(destination + step * i, source + step * i);
        }
    }
    NEXT();
}
L_CopyStructs: {
    const auto* desc = reinterpret_cast<const ScriptStructDesc*>(uintptr_t(ReadImmediate64(ip)));
    ip += 2;
    COPY_BEGIN;
    if (copy && desc != nullptr) {
        SYNC();
        const ScriptTypeRef type = ExecKindRef(ScriptKind_Struct, desc);
        const uint64_t step = desc->size;
        for (uint32_t i = 0; i < count; ++i) {
            ScriptValue::Assign(type, destination + step * i, source + step * i);
        }
    }
    NEXT();
}
#undef COPY_BEGIN

    // --- Arithmetic, comparison and conversion ---
L_INeg:
    UNARY(IntCell(int32_t(0u - uint32_t(t))));
L_IAdd:
    BINARY_INT(IntCell(int32_t(uint32_t(a) + uint32_t(b))));
L_ISub:
    BINARY_INT(IntCell(int32_t(uint32_t(a) - uint32_t(b))));
L_IMul:
    BINARY_INT(IntCell(int32_t(uint32_t(a) * uint32_t(b))));
L_IDiv:
    BINARY_INT(IntCell(ExecDivideInt(a, b)));
L_IMod:
    BINARY_INT(IntCell(ExecRemainderInt(a, b)));
L_ILt:
    BINARY_INT(BoolCell(a < b));
L_ILe:
    BINARY_INT(BoolCell(a <= b));
L_IEq:
    BINARY_INT(BoolCell(a == b));
L_BEq:
    BINARY_INT(BoolCell(uint8_t(a) == uint8_t(b)));
L_FNeg:
    UNARY(uint32_t(t) ^ 0x80000000u);
L_FAdd:
    BINARY_FLOAT(FloatCell(a + b));
L_FSub:
    BINARY_FLOAT(FloatCell(a - b));
L_FMul:
    BINARY_FLOAT(FloatCell(a * b));
L_FDiv:
    BINARY_FLOAT(FloatCell(ExecDivideFloat(a, b)));
L_FLt:
    BINARY_FLOAT(BoolCell(a < b));
L_FLe:
    BINARY_FLOAT(BoolCell(a <= b));
L_FEq:
    BINARY_FLOAT(BoolCell(a == b));
L_SEq: {
    // A null string compares as the empty text.
    NEED(2);
    const char* a = reinterpret_cast<const char*>(uintptr_t(stack[sp - 1]));
    const char* b = reinterpret_cast<const char*>(uintptr_t(stack[sp]));
    stack[--sp] = BoolCell(strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0);
    NEXT();
}
L_Not:
    UNARY(BoolCell(uint8_t(t) == 0));
L_And:
    BINARY_INT(BoolCell(uint8_t(a) != 0 && uint8_t(b) != 0));
L_Or:
    BINARY_INT(BoolCell(uint8_t(a) != 0 || uint8_t(b) != 0));
L_Xor:
    BINARY_INT(BoolCell((uint8_t(a) != 0) != (uint8_t(b) != 0)));
L_IAnd:
    BINARY_INT(IntCell(a & b));
L_IOr:
    BINARY_INT(IntCell(a | b));
L_IXor:
    BINARY_INT(IntCell(a ^ b));
L_IShl:
    BINARY_INT(IntCell(int32_t(uint32_t(a) << (uint32_t(b) & 31))));
L_IShr:
    BINARY_INT(IntCell(a >> (uint32_t(b) & 31)));
L_INot:
    UNARY(IntCell(~AsInt(t)));
L_FToI:
    UNARY(IntCell(ExecFloatToInt(AsFloat(t))));
L_FToB:
    UNARY(BoolCell(AsFloat(t) != 0.0f));
L_IToF:
    UNARY(FloatCell(float(AsInt(t))));
L_IToB:
    UNARY(BoolCell(AsInt(t) != 0));
L_BToI:
    UNARY(IntCell(int8_t(uint8_t(t))));
L_BToF:
    UNARY(FloatCell(float(int8_t(uint8_t(t)))));
L_SToI:
    UNARY(t != 0 ? IntCell(atoi(reinterpret_cast<const char*>(uintptr_t(t)))) : 0);
L_SToF:
    UNARY(t != 0 ? FloatCell(float(atof(reinterpret_cast<const char*>(uintptr_t(t))))) : 0);
L_PToB:
    UNARY(BoolCell(t != 0));

    // --- Control flow ---
L_Jump:
    ip += ScriptSignedOperandOf(word);
    NEXT();
L_JumpIfFalse:
    NEED(1);
    if (uint8_t(stack[sp--]) == 0) {
        ip += ScriptSignedOperandOf(word);
    }
    NEXT();
L_End:
    SYNC();
    return true;
L_Yield:
    SUSPEND();
L_Join:
    if (!context->HasChildren()) {
        SYNC();
        return true;
    }
    --ip; // re-executed when the frame resumes
    SUSPEND();
L_Wait: {
    NEED(1);
    float& wait = context->WaitTime();
    wait += AsFloat(stack[sp--]);
    if (wait <= 0.0f) {
        NEXT();
    }
    SUSPEND();
}
L_GotoState: {
    NEED(1);
    const uint8_t state = uint8_t(stack[sp--]);
    SYNC();
    const ScriptType* type = self->GetType();
    if (state > 0 && type != nullptr && type->GetImage() != nullptr && state < type->GetImage()->states.Count()) {
        self->GotoState(state);
    }
    return true;
}
L_CastObject: {
    const auto* target = reinterpret_cast<const ScriptType*>(uintptr_t(ReadImmediate64(ip)));
    ip += 2;
    NEED(1);
    if (const auto* object = reinterpret_cast<const ScriptObject*>(uintptr_t(stack[sp]))) {
        const ScriptType* type = object->GetType();
        while (type != nullptr && type != target) {
            type = type->GetParent();
        }
        if (type == nullptr) {
            stack[sp] = 0;
        }
    }
    NEXT();
}
L_NewObject: {
    auto* type = reinterpret_cast<ScriptType*>(uintptr_t(ReadImmediate64(ip)));
    ip += 2;
    if (sp + 1 >= limit) {
        goto L_Overflow;
    }
    SYNC();
    ScriptObject* object = nullptr;
    if (type != nullptr && type->IsLinked() && !type->IsValueType()) {
        object = ScriptObject::Create(type, nullptr);
        if (object != nullptr) {
            object->Start();
        }
    }
    stack[++sp] = AsCell(object);
    NEXT();
}

    // --- Calls ---
L_CallNative: {
    const auto* f = reinterpret_cast<const ScriptFunction*>(uintptr_t(ReadImmediate64(ip)));
    ip += 2;
    if (f == nullptr) {
        goto L_BadCall;
    }
    NEED(1);
    void* object = AsAddress(stack[sp--]);
    const uint32_t c = ExecParameterCount(f);
    const uint32_t r = ExecResultCells(f);
    NEED(c + r);
    if (object == nullptr) {
        sp -= int32_t(c + r);
        NEXT();
    }
    uint64_t* args = stack + (sp - int32_t(c) + 1);
    sp -= int32_t(c);
    void* result = nullptr;
    if (r != 0) {
        result = AsAddress(stack[sp--]);
    }
    SYNC();
    if ((r == 0 || result != nullptr) && f->thunk != nullptr) {
        f->thunk(object, c, args, result);
    }
    STOP_CHECK();
}
L_CallLatentWait:
L_CallLatent: {
    const bool wait = (word >> ScriptOpcodeShift) == Op_CallLatentWait;
    const auto* f = reinterpret_cast<const ScriptFunction*>(uintptr_t(ReadImmediate64(ip)));
    ip += 2;
    if (f == nullptr) {
        goto L_BadCall;
    }
    NEED(1);
    void* object = AsAddress(stack[sp--]);
    const uint32_t c = ExecParameterCount(f);
    const uint32_t r = ExecResultCells(f);
    NEED(c + r);
    if (object == nullptr) {
        sp -= int32_t(c + r);
        NEXT();
    }
    // A latent native writes no result (its fourth argument is its descriptor); the result address cell
    // is dropped with the arguments.
    uint64_t* args = stack + (sp - int32_t(c) + 1);
    sp -= int32_t(c + r);
    SYNC();
    if (f->thunk != nullptr) {
        ExecAdoptSequence(context, f->thunk(object, c, args, const_cast<ScriptFunction*>(f)));
    }
    if (wait) {
        SUSPEND();
    }
    STOP_CHECK();
}
L_Call:
L_CallSuper: {
    const bool super = (word >> ScriptOpcodeShift) == Op_CallSuper;
    const uint32_t symbol = *ip++;
    SYNC();
    const ScriptFunction* f = ExecLookUp(self, symbol, super);
    if (f == nullptr) {
        goto L_BadCall;
    }
    NEED(ExecParameterCount(f) + ExecResultCells(f));
    if (!ExecCallFunction(context, frame, f, self, sp)) {
        SYNC();
        return true;
    }
    NEXT();
}
L_CallObj: {
    const uint32_t symbol = *ip++;
    NEED(1);
    auto* object = reinterpret_cast<ScriptObject*>(uintptr_t(stack[sp--]));
    const ScriptFunction* f = nullptr;
    SYNC();
    if (object != nullptr && object->GetData() != nullptr) {
        f = ExecLookUp(object, symbol, false);
    }
    if (f == nullptr) {
        // A null object (or a function it does not have): its arguments and result address are dropped.
        NEED(OPERAND);
        sp -= int32_t(OPERAND);
        NEXT();
    }
    NEED(ExecParameterCount(f) + ExecResultCells(f));
    if (!ExecCallFunction(context, frame, f, object, sp)) {
        SYNC();
        return true;
    }
    NEXT();
}

    // --- Starts: a function run as a child of this context ---
L_StartWait:
L_StartSuperWait:
L_Start:
L_StartSuper: {
    const uint32_t op = word >> ScriptOpcodeShift;
    const bool super = op == Op_StartSuperWait || op == Op_StartSuper;
    const uint32_t symbol = *ip++;
    SYNC();
    const ScriptFunction* f = ExecLookUp(self, symbol, super);
    if (f == nullptr) {
        goto L_BadCall;
    }
    NEED(ExecParameterCount(f));
    ExecStartFunction(context, frame, f, self, sp);
    if (op == Op_StartWait || op == Op_StartSuperWait) {
        SUSPEND();
    }
    STOP_CHECK();
}
L_StartObjWait:
L_StartObj: {
    const bool wait = (word >> ScriptOpcodeShift) == Op_StartObjWait;
    const uint32_t symbol = *ip++;
    NEED(1);
    auto* object = reinterpret_cast<ScriptObject*>(uintptr_t(stack[sp--]));
    const ScriptFunction* f = nullptr;
    SYNC();
    if (object != nullptr && object->GetData() != nullptr) {
        f = ExecLookUp(object, symbol, false);
    }
    if (f == nullptr) {
        NEED(OPERAND);
        sp -= int32_t(OPERAND);
        NEXT();
    }
    NEED(ExecParameterCount(f));
    ExecStartFunction(context, frame, f, object, sp);
    if (wait) {
        SUSPEND();
    }
    STOP_CHECK();
}
L_StartSuperIf: {
    const uint32_t symbol = *ip++;
    SYNC();
    if (const ScriptFunction* f = ExecLookUp(self, symbol, true)) {
        NEED(ExecParameterCount(f));
        ExecStartFunction(context, frame, f, self, sp);
    }
    if (OPERAND != 0) {
        STOP_CHECK();
    }
    SUSPEND();
}
L_ForkWait:
L_Fork: {
    const bool wait = (word >> ScriptOpcodeShift) == Op_ForkWait;
    SYNC(); // the fork continues at the next word
    ScriptExec* fork = ScriptExec::CreateFork(*frame);
    context->AddChild(fork);
    fork->Update(0.0f);
    ip += OPERAND;
    if (wait) {
        SUSPEND();
    }
    SYNC();
    STOP_CHECK();
}

L_Skip:
    NEXT();

    // A call or start by a symbol that no type of the chain has, or a call instruction without its
    // function: how many cells belong to it is unknown, so the frame ends.
L_BadCall:
    SYNC();
    return true;
L_Overflow:
    SYNC();
    ExecReportStackFault(frame, "overflow");
    return true;
L_Underflow:
    SYNC();
    ExecReportStackFault(frame, "underflow");
    return true;

#undef SYNC
#undef NEXT
#undef OPERAND
#undef NEED
#undef PUSH
#undef SUSPEND
#undef STOP_CHECK
#undef BINARY_INT
#undef BINARY_FLOAT
#undef UNARY
}

} // namespace qel
