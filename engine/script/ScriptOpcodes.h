// The instruction set of compiled script code: one table of the opcodes 0 to 136 with their mnemonic, the
// number of 32-bit words an instruction takes (the word itself and its immediate) and the meaning of its
// 24-bit operand. Shared by the type linker's code walk, the image validator, the interpreter and the
// assembler of tools/ashdata, so that none of them can disagree on an instruction's length.
//
// An instruction word holds the opcode in bits 24-31 and the operand in bits 0-23. Opcodes 128 to 131 and
// 134 to 136 repeat the effect of an earlier opcode under its mnemonic; the mnemonic of such an alias
// names the earlier opcode, so that FindScriptOpcode never answers an alias.
#pragma once

#include <cstdint>
#include <cstring>

namespace qel {

enum ScriptOpcode : uint8_t {
    Op_Nop = 0, Op_Pop = 1, Op_PushWord = 2, Op_PushInt24 = 3, Op_PushByte = 4, Op_PushQword = 5,
    Op_LocalByte = 6, Op_LocalShort = 7, Op_LocalInt = 8, Op_LocalAddr = 9, Op_LocalQword = 10,
    Op_PushSelf = 11,
    Op_SelfByte = 12, Op_SelfShort = 13, Op_SelfInt = 14, Op_SelfAddr = 15, Op_SelfQword = 16,
    Op_ObjByte = 17, Op_ObjShort = 18, Op_ObjInt = 19, Op_ObjAddr = 20, Op_ObjQword = 21,
    Op_PtrByte = 22, Op_PtrShort = 23, Op_PtrInt = 24, Op_PtrAddr = 25, Op_PtrQword = 26,
    Op_IndexByte = 27, Op_IndexShort = 28, Op_IndexInt = 29, Op_IndexAddr = 30, Op_IndexQword4 = 31,
    Op_ArrayOpen = 32, Op_CheckIndexConst = 33, Op_CheckIndex = 34,
    Op_MapKeyByte = 35, Op_MapKeyShort = 36, Op_MapKeyInt = 37, Op_MapKeyAddr = 38, Op_MapKeyQword = 39,
    Op_MapKeyInsert = 40, Op_MapAtByte = 41, Op_MapAtShort = 42, Op_MapAtInt = 43, Op_MapAtAddr = 44,
    Op_MapAtQword = 45,
    Op_StoreByte = 46, Op_StoreInt = 47, Op_StoreObject = 48, Op_StoreString = 49, Op_StoreMap = 50,
    Op_StoreDynArray = 51, Op_StoreNative = 52, Op_StoreStruct = 53, Op_StoreBlock = 54,
    Op_CopyObjects = 55, Op_CopyStrings = 56, Op_CopyQwords = 57, Op_CopyQwords2 = 58, Op_CopyNatives = 59,
    Op_CopyStructs = 60,
    Op_INeg = 61, Op_IAdd = 62, Op_ISub = 63, Op_IMul = 64, Op_IDiv = 65, Op_IMod = 66, Op_ILt = 67,
    Op_ILe = 68, Op_IEq = 69, Op_BEq = 70, Op_FNeg = 71, Op_FAdd = 72, Op_FSub = 73, Op_FMul = 74,
    Op_FDiv = 75, Op_FLt = 76, Op_FLe = 77, Op_FEq = 78, Op_SEq = 79, Op_Not = 80, Op_And = 81, Op_Or = 82,
    Op_Xor = 83, Op_IAnd = 84, Op_IOr = 85, Op_IXor = 86, Op_IShl = 87, Op_IShr = 88, Op_INot = 89,
    Op_FToI = 90, Op_FToB = 91, Op_IToF = 92, Op_IToB = 93, Op_BToI = 94, Op_BToF = 95, Op_SToI = 96,
    Op_SToF = 97, Op_PToB = 98,
    Op_Jump = 99, Op_JumpIfFalse = 100, Op_CallNative = 101, Op_Call = 102, Op_CallSuper = 103,
    Op_CallObj = 104, Op_CallLatentWait = 105, Op_StartWait = 106, Op_StartSuperWait = 107,
    Op_StartObjWait = 108, Op_CallLatent = 109, Op_Start = 110, Op_StartSuper = 111, Op_StartObj = 112,
    Op_StartSuperIf = 113, Op_ForkWait = 114, Op_Fork = 115, Op_Join = 116, Op_End = 117, Op_Yield = 118,
    Op_GotoState = 119, Op_CastObject = 120, Op_NewObject = 121, Op_Wait = 122,
    Op_RefByte = 123, Op_RefShort = 124, Op_RefInt = 125, Op_RefAddr = 126, Op_StoreRef = 127,
    Op_LocalQword128 = 128, Op_SelfQword129 = 129, Op_ObjQword130 = 130, Op_PtrQword131 = 131,
    Op_RefQword = 132, Op_IndexQword = 133, Op_MapKeyQword134 = 134, Op_MapAtQword135 = 135,
    Op_LocalQword136 = 136,
};

constexpr uint32_t ScriptOpcodeCount = 137;
constexpr uint32_t ScriptOperandMask = 0x00FFFFFF;
constexpr uint32_t ScriptOpcodeShift = 24;

// How an instruction reads its 24-bit operand.
enum ScriptOperandKind : uint8_t {
    Operand_None = 0,     // not read (written as 0)
    Operand_Unsigned = 1, // an offset, count or size
    Operand_Signed = 2,   // a literal
    Operand_Jump = 3,     // a signed distance in words from the word after the instruction (its immediate
                          // included)
    Operand_Skip = 4,     // an unsigned count of words skipped after the instruction (the forks)
};

// What the immediate words after an instruction hold.
enum ScriptImmediateKind : uint8_t {
    Immediate_None = 0,
    Immediate_Word = 1,     // a 32-bit literal (PushWord)
    Immediate_Symbol = 2,   // a function symbol in the low 16 bits (the calls and starts by name)
    Immediate_Literal = 3,  // a 64-bit literal (PushQword)
    Immediate_Native = 4,   // a ScriptType, its native value type after linking
    Immediate_Struct = 5,   // a struct descriptor
    Immediate_Function = 6, // a native function descriptor (CallNative may name a built-in instead)
    Immediate_Type = 7,     // a ScriptType
};

struct ScriptOpcodeInfo {
    const char* name;
    ScriptOperandKind operand;
    ScriptImmediateKind immediate;
};

// The table, by opcode.
inline const ScriptOpcodeInfo* GetScriptOpcodeTable() {
    static constexpr ScriptOpcodeInfo table[ScriptOpcodeCount] = {
        {"Nop", Operand_None, Immediate_None},
        {"Pop", Operand_None, Immediate_None},
        {"PushWord", Operand_None, Immediate_Word},
        {"PushInt24", Operand_Signed, Immediate_None},
        {"PushByte", Operand_Unsigned, Immediate_None},
        {"PushQword", Operand_None, Immediate_Literal},
        {"LocalByte", Operand_Unsigned, Immediate_None},
        {"LocalShort", Operand_Unsigned, Immediate_None},
        {"LocalInt", Operand_Unsigned, Immediate_None},
        {"LocalAddr", Operand_Unsigned, Immediate_None},
        {"LocalQword", Operand_Unsigned, Immediate_None},
        {"PushSelf", Operand_None, Immediate_None},
        {"SelfByte", Operand_Unsigned, Immediate_None},
        {"SelfShort", Operand_Unsigned, Immediate_None},
        {"SelfInt", Operand_Unsigned, Immediate_None},
        {"SelfAddr", Operand_Unsigned, Immediate_None},
        {"SelfQword", Operand_Unsigned, Immediate_None},
        {"ObjByte", Operand_Unsigned, Immediate_None},
        {"ObjShort", Operand_Unsigned, Immediate_None},
        {"ObjInt", Operand_Unsigned, Immediate_None},
        {"ObjAddr", Operand_Unsigned, Immediate_None},
        {"ObjQword", Operand_Unsigned, Immediate_None},
        {"PtrByte", Operand_Unsigned, Immediate_None},
        {"PtrShort", Operand_Unsigned, Immediate_None},
        {"PtrInt", Operand_Unsigned, Immediate_None},
        {"PtrAddr", Operand_Unsigned, Immediate_None},
        {"PtrQword", Operand_Unsigned, Immediate_None},
        {"IndexByte", Operand_None, Immediate_None},
        {"IndexShort", Operand_None, Immediate_None},
        {"IndexInt", Operand_None, Immediate_None},
        {"IndexAddr", Operand_Unsigned, Immediate_None},
        {"IndexQword4", Operand_None, Immediate_None},
        {"ArrayOpen", Operand_None, Immediate_None},
        {"CheckIndexConst", Operand_Unsigned, Immediate_None},
        {"CheckIndex", Operand_None, Immediate_None},
        {"MapKeyByte", Operand_None, Immediate_None},
        {"MapKeyShort", Operand_None, Immediate_None},
        {"MapKeyInt", Operand_None, Immediate_None},
        {"MapKeyAddr", Operand_None, Immediate_None},
        {"MapKeyQword", Operand_None, Immediate_None},
        {"MapKeyInsert", Operand_None, Immediate_None},
        {"MapAtByte", Operand_None, Immediate_None},
        {"MapAtShort", Operand_None, Immediate_None},
        {"MapAtInt", Operand_None, Immediate_None},
        {"MapAtAddr", Operand_None, Immediate_None},
        {"MapAtQword", Operand_None, Immediate_None},
        {"StoreByte", Operand_None, Immediate_None},
        {"StoreInt", Operand_None, Immediate_None},
        {"StoreObject", Operand_None, Immediate_None},
        {"StoreString", Operand_None, Immediate_None},
        {"StoreMap", Operand_None, Immediate_None},
        {"StoreDynArray", Operand_None, Immediate_None},
        {"StoreNative", Operand_None, Immediate_Native},
        {"StoreStruct", Operand_None, Immediate_Struct},
        {"StoreBlock", Operand_Unsigned, Immediate_None},
        {"CopyObjects", Operand_Unsigned, Immediate_None},
        {"CopyStrings", Operand_Unsigned, Immediate_None},
        {"CopyQwords", Operand_Unsigned, Immediate_None},
        {"CopyQwords2", Operand_Unsigned, Immediate_None},
        {"CopyNatives", Operand_Unsigned, Immediate_Native},
        {"CopyStructs", Operand_Unsigned, Immediate_Struct},
        {"INeg", Operand_None, Immediate_None},
        {"IAdd", Operand_None, Immediate_None},
        {"ISub", Operand_None, Immediate_None},
        {"IMul", Operand_None, Immediate_None},
        {"IDiv", Operand_None, Immediate_None},
        {"IMod", Operand_None, Immediate_None},
        {"ILt", Operand_None, Immediate_None},
        {"ILe", Operand_None, Immediate_None},
        {"IEq", Operand_None, Immediate_None},
        {"BEq", Operand_None, Immediate_None},
        {"FNeg", Operand_None, Immediate_None},
        {"FAdd", Operand_None, Immediate_None},
        {"FSub", Operand_None, Immediate_None},
        {"FMul", Operand_None, Immediate_None},
        {"FDiv", Operand_None, Immediate_None},
        {"FLt", Operand_None, Immediate_None},
        {"FLe", Operand_None, Immediate_None},
        {"FEq", Operand_None, Immediate_None},
        {"SEq", Operand_None, Immediate_None},
        {"Not", Operand_None, Immediate_None},
        {"And", Operand_None, Immediate_None},
        {"Or", Operand_None, Immediate_None},
        {"Xor", Operand_None, Immediate_None},
        {"IAnd", Operand_None, Immediate_None},
        {"IOr", Operand_None, Immediate_None},
        {"IXor", Operand_None, Immediate_None},
        {"IShl", Operand_None, Immediate_None},
        {"IShr", Operand_None, Immediate_None},
        {"INot", Operand_None, Immediate_None},
        {"FToI", Operand_None, Immediate_None},
        {"FToB", Operand_None, Immediate_None},
        {"IToF", Operand_None, Immediate_None},
        {"IToB", Operand_None, Immediate_None},
        {"BToI", Operand_None, Immediate_None},
        {"BToF", Operand_None, Immediate_None},
        {"SToI", Operand_None, Immediate_None},
        {"SToF", Operand_None, Immediate_None},
        {"PToB", Operand_None, Immediate_None},
        {"Jump", Operand_Jump, Immediate_None},
        {"JumpIfFalse", Operand_Jump, Immediate_None},
        {"CallNative", Operand_None, Immediate_Function},
        {"Call", Operand_None, Immediate_Symbol},
        {"CallSuper", Operand_None, Immediate_Symbol},
        {"CallObj", Operand_Unsigned, Immediate_Symbol},
        {"CallLatentWait", Operand_None, Immediate_Function},
        {"StartWait", Operand_None, Immediate_Symbol},
        {"StartSuperWait", Operand_None, Immediate_Symbol},
        {"StartObjWait", Operand_Unsigned, Immediate_Symbol},
        {"CallLatent", Operand_None, Immediate_Function},
        {"Start", Operand_None, Immediate_Symbol},
        {"StartSuper", Operand_None, Immediate_Symbol},
        {"StartObj", Operand_Unsigned, Immediate_Symbol},
        {"StartSuperIf", Operand_Unsigned, Immediate_Symbol},
        {"ForkWait", Operand_Skip, Immediate_None},
        {"Fork", Operand_Skip, Immediate_None},
        {"Join", Operand_None, Immediate_None},
        {"End", Operand_None, Immediate_None},
        {"Yield", Operand_None, Immediate_None},
        {"GotoState", Operand_None, Immediate_None},
        {"CastObject", Operand_None, Immediate_Type},
        {"NewObject", Operand_None, Immediate_Type},
        {"Wait", Operand_None, Immediate_None},
        {"RefByte", Operand_Unsigned, Immediate_None},
        {"RefShort", Operand_Unsigned, Immediate_None},
        {"RefInt", Operand_Unsigned, Immediate_None},
        {"RefAddr", Operand_Unsigned, Immediate_None},
        {"StoreRef", Operand_None, Immediate_None},
        {"LocalQword", Operand_Unsigned, Immediate_None},
        {"SelfQword", Operand_Unsigned, Immediate_None},
        {"ObjQword", Operand_Unsigned, Immediate_None},
        {"PtrQword", Operand_Unsigned, Immediate_None},
        {"RefQword", Operand_Unsigned, Immediate_None},
        {"IndexQword", Operand_None, Immediate_None},
        {"MapKeyQword", Operand_None, Immediate_None},
        {"MapAtQword", Operand_None, Immediate_None},
        {"LocalQword", Operand_Unsigned, Immediate_None},
    };
    return table;
}

// Words an instruction takes in the code, as the link walk counts them: 2 for PushWord and the calls and
// starts by symbol, 3 for the instructions with a 64-bit immediate, 1 for every other opcode, including
// the undefined ones above the last that has an immediate.
constexpr uint32_t ScriptInstructionLength(uint32_t opcode) {
    switch (opcode) {
    case Op_PushWord:
    case Op_Call:
    case Op_CallSuper:
    case Op_CallObj:
    case Op_StartWait:
    case Op_StartSuperWait:
    case Op_StartObjWait:
    case Op_Start:
    case Op_StartSuper:
    case Op_StartObj:
    case Op_StartSuperIf:
        return 2;
    case Op_PushQword:
    case Op_StoreNative:
    case Op_StoreStruct:
    case Op_CopyNatives:
    case Op_CopyStructs:
    case Op_CallNative:
    case Op_CallLatentWait:
    case Op_CallLatent:
    case Op_CastObject:
    case Op_NewObject:
        return 3;
    default:
        return 1;
    }
}

// The opcode of a mnemonic (the first opcode carrying it), or -1.
inline int32_t FindScriptOpcode(const char* name) {
    const ScriptOpcodeInfo* table = GetScriptOpcodeTable();
    for (uint32_t op = 0; op < ScriptOpcodeCount; ++op) {
        if (strcmp(table[op].name, name) == 0) {
            return int32_t(op);
        }
    }
    return -1;
}

constexpr uint32_t ScriptOpcodeOf(uint32_t word) {
    return word >> ScriptOpcodeShift;
}
constexpr uint32_t ScriptOperandOf(uint32_t word) {
    return word & ScriptOperandMask;
}
// The operand read as a signed 24-bit number.
constexpr int32_t ScriptSignedOperandOf(uint32_t word) {
    return int32_t(word << 8) >> 8;
}
constexpr uint32_t MakeScriptInstruction(uint32_t opcode, uint32_t operand) {
    return (opcode << ScriptOpcodeShift) | (operand & ScriptOperandMask);
}

// A CallNative immediate that names a built-in native: bit 0 of its first word set, byte 1 the group, the
// upper 16 bits the index in the group.
constexpr uint32_t ScriptBuiltInFlag = 0x1;
constexpr uint32_t MakeScriptBuiltInWord(uint32_t group, uint32_t index) {
    return ScriptBuiltInFlag | ((group & 0xFF) << 8) | (index << 16);
}

} // namespace qel
