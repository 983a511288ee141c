#include "engine/script/ScriptExec.h"

#include "engine/script/ScriptDynArrayImpl.h"
#include "engine/script/ScriptMapImpl.h"
#include "engine/script/ScriptRirStructRef.h"
#include "engine/script/tests/ScriptInterpreterTestSupport.h"
#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using scriptrun::LinkedScripts;
using scriptrun::OneShot;

// An expected cell: only the low bytes of its width are compared (narrow values fill only those).
struct InterpCell {
    uint64_t value;
    int width;
};
InterpCell I(int64_t v) {
    return {uint64_t(uint32_t(int32_t(v))), 4};
}
InterpCell F(float v) {
    uint32_t bits;
    memcpy(&bits, &v, 4);
    return {bits, 4};
}
InterpCell B(uint32_t v) {
    return {v & 0xFF, 1};
}
InterpCell S(uint32_t v) {
    return {v & 0xFFFF, 2};
}
InterpCell Q(uint64_t v) {
    return {v, 8};
}

struct InterpCase {
    const char* name;
    const char* code; // instructions separated by ';'
    std::vector<InterpCell> stack;
};

// The class every case runs on. Each case is a function of its own with the same locals:
//   0 map of ints, 8 string "alpha", 16 int[5], 36 int, 40 dynamic array of ints, 48 string (null),
//   56 60 64 68 ints (scratch), 72 map of strings
// and the object's members: 4 int health = 42, 8 string name = "-12.5", 16 object reference, 24 holder.
const std::string kInterpHeader = R"(
type Probe section=1 package=interp native=interp/Probe data=32
member health int offset=4 default=42
member name string offset=8 default=-12.5
member other object:Probe offset=16
member holder holder offset=24
state Idle
state Busy
struct Pair size=8
  field a int offset=0
  field b int offset=4
end
)" + std::string(scriptrun::kNatAddDeclaration) + R"(function Sum returns=int locals=16 stack=4
  param a int offset=8
  param b int offset=12
  LocalQword 0
  LocalInt 8
  LocalInt 12
  IAdd
  StoreInt
  End
end
function Bump kind=latentwait locals=8 stack=4
  param by int offset=0
  SelfAddr 4
  SelfInt 4
  LocalInt 0
  IAdd
  StoreInt
  Yield
  End
end
function Tiny stack=1
  PushInt24 1
  PushInt24 2
  End
end
function Empty stack=2
  IAdd
  End
end
)";

const char* const kInterpOther = R"(
type Other section=2 package=interp data=8
type Vec section=3 package=interp native=interp/Vec flags=4
type Derived section=4 package=interp parent=Probe order=1 data=32
function Sum returns=int locals=16 stack=4
  param a int offset=8
  param b int offset=12
  LocalQword 0
  PushInt24 -1
  StoreInt
  End
end
function Runs locals=80 stack=8
  local s0 int offset=56
  LocalAddr 56
  PushInt24 1
  PushInt24 2
  Call Sum
  End
end
function RunsSuper locals=80 stack=8
  local s0 int offset=56
  LocalAddr 56
  PushInt24 1
  PushInt24 2
  CallSuper Sum
  End
end
function StartsSuperIfMissing stack=4
  StartSuperIf 1 NoSuchFunction
  PushInt24 3
  End
end
function StartsSuperIf stack=4
  PushInt24 4
  StartSuperIf 0 Bump
  PushInt24 3
  End
end
)";

// A native value type of 8 bytes whose copies are counted.
class InterpVecType : public qel::NativeScriptType {
public:
    InterpVecType() : NativeScriptType("interp", "Vec", 8, 8, false) {}
    void CopyValue(void* destination, const void* source) override {
        memcpy(destination, source, 8);
        ++s_copies;
    }
    static inline int s_copies = 0;
};

std::string InterpFunction(const std::string& name, const std::string& code) {
    std::string text = "function " + name + " locals=80 stack=12\n"
                       "  local m map:int offset=0\n"
                       "  local key string offset=8 default=alpha\n"
                       "  local arr array:5:int offset=16\n"
                       "  local pad int offset=36\n"
                       "  local list dynarray:int offset=40\n"
                       "  local text string offset=48\n"
                       "  local s0 int offset=56\n"
                       "  local s1 int offset=60\n"
                       "  local s2 int offset=64\n"
                       "  local s3 int offset=68\n"
                       "  local texts map:string offset=72\n";
    size_t start = 0;
    while (start <= code.size()) {
        const size_t end = std::min(code.find(';', start), code.size());
        text += "  " + code.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return text + "  End\nend\n";
}

class ScriptInterpreterTest : public scriptrun::ScriptRunFixture {
protected:
    // Links the probe class with the given extra functions; answers an object of it.
    qel::ScriptObject* Link(const std::string& functions) {
        return LinkAndMake(kInterpHeader + functions + kInterpOther,
                           {new scriptrun::TestNativeType("interp", "Probe", {{"NatAdd", &scriptrun::NatAdd}}),
                            new InterpVecType},
                           "Probe");
    }
};

const std::vector<InterpCase>& InterpCases() {
    static const uint32_t kFltMaxBits = [] {
        uint32_t bits;
        const float max = FLT_MAX;
        memcpy(&bits, &max, 4);
        return bits;
    }();
    static const std::vector<InterpCase> cases = {
        // Literals and loads
        {"literals", "PushWord 0x12345678;PushInt24 -5;PushByte 0x1FF;PushQword 0x1122334455667788;PushWord 2.5",
         {I(0x12345678), I(-5), B(0xFF), Q(0x1122334455667788), F(2.5f)}},
        {"pop", "PushInt24 1;PushInt24 2;Pop", {I(1)}},
        {"locals", "LocalAddr 56;PushWord 0x01020304;StoreInt;LocalByte 56;LocalShort 56;LocalInt 56;LocalQword 56;"
                   "op128 56;op136 56",
         {B(4), S(0x0304), I(0x01020304), Q(0x01020304), Q(0x01020304), Q(0x01020304)}},
        {"self", "SelfInt 4;SelfAddr 4;PtrInt 0;SelfByte 0;SelfShort 4;SelfQword 0;op129 0",
         {I(42), I(42), B(0), S(42), Q(42ull << 32), Q(42ull << 32)}},
        {"object loads", "PushSelf;ObjInt 4;PushSelf;ObjAddr 4;PtrInt 0;PushQword 0;ObjInt 4;PushQword 0;ObjAddr 4;"
                         "PushSelf;ObjQword 0;PushSelf;op130 0;PushSelf;ObjByte 4;PushSelf;ObjShort 4",
         {I(42), I(42), I(0), Q(0), Q(42ull << 32), Q(42ull << 32), B(42), S(42)}},
        {"null address loads", "PushQword 0;PtrInt 8;PushQword 0;PtrAddr 8;PushQword 0;PtrQword 0;PushQword 0;op131 0;"
                               "PushQword 0;PtrByte 1;PushQword 0;PtrShort 1",
         {I(0), Q(0), Q(0), Q(0), B(0), S(0)}},
        {"null holder loads", "PushQword 0;RefInt 0;PushQword 0;RefAddr 4;SelfQword 24;RefInt 0;SelfQword 24;RefAddr 0;"
                              "PushQword 0;RefByte 0;PushQword 0;RefShort 0;PushQword 0;RefQword 0",
         {I(0), Q(0), I(0), Q(0), B(0), S(0), Q(0)}},
        // Indexing
        {"fixed array in range", "LocalAddr 32;PushInt24 77;StoreInt;LocalAddr 16;PushInt24 4;CheckIndexConst 5;IndexInt",
         {I(77)}},
        {"fixed array index 5 of 5", "LocalAddr 36;PushInt24 55;StoreInt;LocalAddr 16;PushInt24 5;CheckIndexConst 5;"
                                     "IndexInt", // the int after the array is not read
         {I(0)}},
        {"index widths", "LocalAddr 32;PushInt24 0x1234;StoreInt;LocalAddr 16;PushInt24 4;IndexAddr 4;PtrInt 0;"
                         "LocalAddr 32;PushInt24 0;IndexByte;LocalAddr 30;PushInt24 1;IndexShort;LocalAddr 16;"
                         "PushInt24 2;IndexQword;LocalAddr 16;PushInt24 4;IndexQword4;LocalAddr 16;PushInt24 2;op133",
         {I(0x1234), B(0x34), S(0x1234), Q(0x1234), Q(0x1234), Q(0x1234)}},
        {"null base indexes nothing", "PushQword 0;PushInt24 3;IndexInt;PushQword 0;PushInt24 3;IndexAddr 8",
         {Q(0), Q(0)}},
        {"null array then CheckIndex 0", "PushQword 0;ArrayOpen;PushInt24 0;CheckIndex;IndexInt", {I(0)}},
        {"null array opens as nothing", "PushQword 0;ArrayOpen", {Q(0), I(0)}},
        {"dynamic array through built-ins",
         "PushInt24 7;LocalQword 40;CallNative builtin:7:4;PushInt24 9;LocalQword 40;CallNative builtin:7:4;"
         "LocalQword 40;ArrayOpen;PushInt24 1;CheckIndex;IndexInt;"
         "LocalQword 40;ArrayOpen;PushInt24 2;CheckIndex;IndexInt;"
         "LocalAddr 56;LocalQword 40;CallNative builtin:7:0;LocalInt 56",
         {I(9), I(0), I(2)}},
        // Maps
        {"absent key then insert", "LocalQword 0;LocalQword 8;MapKeyInt;"
                                   "LocalQword 0;LocalQword 8;MapKeyInsert;PushInt24 9;StoreInt;"
                                   "LocalQword 0;LocalQword 8;MapKeyInt;LocalQword 0;LocalQword 8;MapKeyByte;"
                                   "LocalQword 0;LocalQword 8;MapKeyShort;"
                                   "LocalQword 0;PushInt24 0;MapAtInt;LocalQword 0;PushInt24 1;MapAtInt;"
                                   "LocalQword 0;PushInt24 -1;MapAtInt;LocalQword 0;PushInt24 0;MapAtByte;"
                                   "LocalQword 0;PushInt24 0;MapAtShort;LocalQword 0;PushInt24 0;MapAtAddr;PtrInt 0",
         {I(0), I(9), B(9), S(9), I(9), I(0), I(0), B(9), S(9), I(9)}},
        {"8-byte map values", "LocalQword 72;LocalQword 8;MapKeyInsert;LocalQword 8;StoreString;"
                              "LocalQword 72;LocalQword 8;MapKeyQword;LocalQword 8;SEq;"
                              "LocalQword 72;LocalQword 8;op134;LocalQword 8;SEq;"
                              "LocalQword 72;PushInt24 0;MapAtQword;LocalQword 8;SEq;"
                              "LocalQword 72;PushInt24 0;op135;LocalQword 8;SEq;"
                              "LocalQword 72;PushInt24 1;MapAtQword",
         {B(1), B(1), B(1), B(1), Q(0)}},
        {"null map or key", "LocalQword 0;PushQword 0;MapKeyInt;PushQword 0;LocalQword 8;MapKeyAddr;"
                            "PushQword 0;LocalQword 8;MapKeyInsert;PushQword 0;PushInt24 0;MapAtInt;"
                            "PushQword 0;PushInt24 0;MapAtAddr;LocalQword 0;LocalQword 8;MapKeyAddr",
         {I(0), Q(0), Q(0), I(0), Q(0), Q(0)}},
        // Stores and copies
        {"store byte and int", "LocalAddr 56;PushInt24 0x1FF;StoreByte;LocalInt 56;LocalAddr 60;PushWord 1.5;StoreInt;"
                               "LocalInt 60",
         {I(0xFF), F(1.5f)}},
        {"store to null is skipped", "PushQword 0;PushInt24 5;StoreInt;PushQword 0;PushInt24 5;StoreByte;"
                                     "PushQword 0;PushSelf;StoreObject;PushQword 0;LocalQword 8;StoreString;"
                                     "PushQword 0;LocalQword 8;StoreBlock 8;PushQword 0;SelfQword 24;StoreRef;"
                                     "PushInt24 1",
         {I(1)}},
        {"store string copies the text", "LocalAddr 48;LocalQword 8;StoreString;LocalQword 48;LocalQword 8;SEq;"
                                         "LocalQword 48;PToB",
         {B(1), B(1)}},
        {"store block and copy qwords", "LocalAddr 56;PushInt24 11;StoreInt;LocalAddr 60;LocalAddr 56;StoreBlock 4;"
                                        "LocalAddr 64;LocalAddr 56;CopyQwords 1;LocalInt 60;LocalInt 64;LocalInt 68",
         {I(11), I(11), I(11)}},
        {"copies need distinct non-null ends", "LocalAddr 56;PushInt24 3;StoreInt;LocalAddr 56;LocalAddr 56;"
                                               "CopyQwords 1;PushQword 0;LocalAddr 56;CopyQwords2 1;"
                                               "LocalAddr 64;LocalAddr 56;CopyQwords2 0;LocalInt 56;LocalInt 64",
         {I(3), I(0)}},
        {"copy strings and objects", "LocalAddr 48;LocalAddr 8;CopyStrings 1;LocalQword 48;LocalQword 8;SEq;"
                                     "LocalAddr 56;PushSelf;StoreObject;SelfAddr 16;LocalAddr 56;CopyObjects 1;"
                                     "SelfQword 16;ObjInt 4",
         {B(1), I(42)}},
        {"structs copy field by field", "LocalAddr 56;PushInt24 5;StoreInt;LocalAddr 60;PushInt24 6;StoreInt;"
                                        "LocalAddr 64;LocalAddr 56;StoreStruct Pair;LocalInt 64;LocalInt 68;"
                                        "LocalAddr 56;PushInt24 7;StoreInt;LocalAddr 64;LocalAddr 56;CopyStructs 1 Pair;"
                                        "LocalInt 64;PushQword 0;LocalAddr 56;StoreStruct Pair;PushInt24 1",
         {I(5), I(6), I(7), I(1)}},
        {"native values copy through their type", "LocalAddr 56;PushInt24 5;StoreInt;LocalAddr 64;LocalAddr 56;"
                                                  "StoreNative Vec;LocalInt 64;LocalAddr 56;PushInt24 8;StoreInt;"
                                                  "LocalAddr 64;LocalAddr 56;CopyNatives 1 Vec;LocalInt 64;"
                                                  "LocalAddr 64;PushQword 0;StoreNative Vec",
         {I(5), I(8)}},
        {"store object", "SelfAddr 16;PushSelf;StoreObject;SelfQword 16;PushSelf;IEq;SelfQword 16;ObjInt 4",
         {B(1), I(42)}},
        // Arithmetic
        {"int arithmetic", "PushInt24 7;INeg;PushInt24 3;PushInt24 4;IAdd;PushInt24 3;PushInt24 4;ISub;"
                           "PushInt24 -3;PushInt24 4;IMul;PushInt24 -7;PushInt24 2;IDiv;PushInt24 -7;PushInt24 2;IMod",
         {I(-7), I(7), I(-1), I(-12), I(-3), I(-1)}},
        {"int wrap", "PushWord 0x7FFFFFFF;PushInt24 1;IAdd;PushWord 0x80000000;INeg;PushWord 0x10000;PushWord 0x10000;IMul",
         {I(INT32_MIN), I(INT32_MIN), I(0)}},
        {"division by zero", "PushInt24 7;PushInt24 0;IDiv;PushInt24 -7;PushInt24 0;IDiv;PushInt24 0;PushInt24 0;IDiv;"
                             "PushInt24 5;PushInt24 0;IMod;PushInt24 -5;PushInt24 0;IMod;PushWord 0x80000000;"
                             "PushInt24 -1;IDiv;PushWord 0x80000000;PushInt24 -1;IMod",
         {I(INT32_MAX), I(INT32_MIN), I(0), I(0), I(0), I(INT32_MIN), I(0)}},
        {"float division by zero", "PushWord 1.0;PushWord 0.0;FDiv;PushWord -1.0;PushWord 0.0;FDiv;PushWord 0.0;"
                                   "PushWord 0.0;FDiv;PushWord 1.0;PushWord 0x80000000;FDiv;PushWord 3.0;PushWord 2.0;FDiv",
         {Q(kFltMaxBits), Q(kFltMaxBits | 0x80000000u), F(0.0f), Q(kFltMaxBits), F(1.5f)}},
        {"float arithmetic", "PushWord 1.5;FNeg;PushWord 1.5;PushWord 2.25;FAdd;PushWord 1.5;PushWord 2.25;FSub;"
                             "PushWord 1.5;PushWord -2.0;FMul",
         {F(-1.5f), F(3.75f), F(-0.75f), F(-3.0f)}},
        {"comparisons", "PushInt24 -1;PushInt24 1;ILt;PushInt24 1;PushInt24 1;ILt;PushInt24 1;PushInt24 1;ILe;"
                        "PushInt24 2;PushInt24 1;ILe;PushInt24 5;PushInt24 5;IEq;PushInt24 0x101;PushInt24 1;BEq;"
                        "PushWord -1.0;PushWord 1.0;FLt;PushWord 1.0;PushWord 1.0;FLe;PushWord 1.0;PushWord 2.0;FEq",
         {B(1), B(0), B(1), B(0), B(1), B(1), B(1), B(1), B(0)}},
        {"string equality", "LocalQword 8;LocalQword 8;SEq;LocalQword 8;SelfQword 8;SEq;PushQword 0;LocalQword 48;SEq",
         {B(1), B(0), B(1)}},
        {"logic", "PushInt24 0x100;Not;PushInt24 1;Not;PushInt24 2;PushInt24 0x100;And;PushInt24 2;PushInt24 3;And;"
                  "PushInt24 0;PushInt24 0x100;Or;PushInt24 0;PushInt24 4;Or;PushInt24 1;PushInt24 2;Xor;"
                  "PushInt24 1;PushInt24 0;Xor",
         {B(1), B(0), B(0), B(1), B(0), B(1), B(0), B(1)}},
        {"bitwise", "PushInt24 12;PushInt24 10;IAnd;PushInt24 12;PushInt24 10;IOr;PushInt24 12;PushInt24 10;IXor;"
                    "PushInt24 1;PushInt24 33;IShl;PushInt24 -16;PushInt24 2;IShr;PushInt24 -16;PushInt24 34;IShr;"
                    "PushInt24 0;INot",
         {I(8), I(14), I(6), I(2), I(-4), I(-4), I(-1)}},
        {"conversions", "PushWord -2.7;FToI;PushWord 2.7;FToI;PushWord 0x7FC00000;FToI;PushWord 3e9;FToI;"
                        "PushWord -3e9;FToI;PushWord 0.5;FToB;PushWord 0x80000000;FToB;PushInt24 -3;IToF;"
                        "PushInt24 0x100;IToB;PushInt24 0xFF;BToI;PushInt24 0x180;BToF;PushQword 0x100000000;PToB",
         {I(-2), I(2), I(INT32_MIN), I(INT32_MIN), I(INT32_MIN), B(1), B(0), F(-3.0f), B(1), I(-1), F(-128.0f),
          B(1)}},
        {"text conversions", "SelfQword 8;SToI;SelfQword 8;SToF;LocalQword 8;SToI;PushQword 0;SToI;PushQword 0;SToF",
         {I(-12), F(-12.5f), I(0), I(0), F(0.0f)}},
        // Control flow
        {"jumps", "PushInt24 0;JumpIfFalse a;PushInt24 1;a:;PushInt24 2;PushInt24 1;JumpIfFalse b;PushInt24 3;"
                  "Jump b;PushInt24 4;b:",
         {I(2), I(3)}},
        {"undefined opcodes are skipped", "op137;op200;op255;PushInt24 3", {I(3)}},
        {"cast object", "PushSelf;CastObject Probe;PToB;PushSelf;CastObject Other;PToB;PushQword 0;CastObject Other",
         {B(1), B(0), Q(0)}},
        {"native call on a null object drops its cells",
         "PushInt24 1;LocalAddr 56;PushInt24 4;PushInt24 5;PushQword 0;CallNative NatAdd", {I(1)}},
        {"CallObj on null drops operand cells", "PushInt24 1;PushInt24 2;PushInt24 3;PushQword 0;CallObj 2 Sum",
         {I(1)}},
        {"StartObj on null drops operand cells", "PushInt24 1;PushInt24 2;PushQword 0;StartObj 1 Sum;PushInt24 3;"
                                                 "PushQword 0;StartObjWait 1 Sum",
         {I(1)}},
        {"native calls", "LocalAddr 56;PushInt24 20;PushInt24 22;PushSelf;CallNative NatAdd;LocalInt 56;"
                         "LocalAddr 60;PushInt24 2;PushInt24 3;Call NatAdd;LocalInt 60;"
                         "PushQword 0;PushInt24 2;PushInt24 3;PushSelf;CallNative NatAdd",
         {I(42), I(5)}},
        {"wait of zero goes on", "PushWord 0.0;Wait;PushInt24 1", {I(1)}},
    };
    return cases;
}

TEST_F(ScriptInterpreterTest, OpcodeTable) {
    std::string functions;
    const auto& cases = InterpCases();
    for (size_t i = 0; i < cases.size(); ++i) {
        functions += InterpFunction("case" + std::to_string(i), cases[i].code);
    }
    qel::ScriptObject* object = Link(functions);
    ASSERT_NE(object, nullptr);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        OneShot run(object, ("case" + std::to_string(i)).c_str());
        ASSERT_NE(run.frame, nullptr);
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.context->TopFrame(), run.frame);
        const std::vector<uint64_t> stack = run.Stack();
        ASSERT_EQ(stack.size(), cases[i].stack.size());
        for (size_t c = 0; c < stack.size(); ++c) {
            const InterpCell& want = cases[i].stack[c];
            const uint64_t mask = want.width == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * want.width)) - 1;
            EXPECT_EQ(stack[c] & mask, want.value) << "cell " << c;
        }
    }
}

TEST_F(ScriptInterpreterTest, MapLookupLeavesTheMapAloneAndInsertAddsOneEntry) {
    qel::ScriptObject* object = Link(InterpFunction("Absent", "LocalQword 0;LocalQword 8;MapKeyInt") +
                                     InterpFunction("Insert", "LocalQword 0;LocalQword 8;MapKeyInsert;Pop;"
                                                              "LocalQword 0;LocalQword 8;MapKeyInsert;Pop"));
    ASSERT_NE(object, nullptr);
    {
        OneShot run(object, "Absent");
        qel::ScriptMapImpl* locals;
        memcpy(&locals, run.frame->locals, 8);
        EXPECT_EQ(locals->Size(), 0u);
    }
    {
        OneShot run(object, "Insert");
        qel::ScriptMapImpl* locals;
        memcpy(&locals, run.frame->locals, 8);
        ASSERT_EQ(locals->Size(), 1u);
        EXPECT_STREQ(locals->KeyAt(0), "alpha");
    }
}

TEST_F(ScriptInterpreterTest, StringStoreAndHolderStoreOwnTheirValues) {
    qel::ScriptObject* object = Link(InterpFunction("Strings", "LocalAddr 48;LocalQword 8;StoreString;"
                                                               "SelfAddr 8;LocalQword 48;StoreString;"
                                                               "LocalAddr 48;PushQword 0;StoreString") +
                                     InterpFunction("Holders", "SelfAddr 24;PushQword 0;StoreRef;SelfQword 24"));
    ASSERT_NE(object, nullptr);
    {
        OneShot run(object, "Strings");
        const char* local;
        memcpy(&local, run.frame->locals + 48, 8);
        EXPECT_EQ(local, nullptr);
        const char* key;
        memcpy(&key, run.frame->locals + 8, 8);
        const char* name = Member<const char*>(object, 8);
        ASSERT_NE(name, nullptr);
        EXPECT_STREQ(name, "alpha");
        EXPECT_NE(name, key);
    }
    auto* holder = Member<qel::ScriptRirStructRef*>(object, 24);
    ASSERT_NE(holder, nullptr);
    holder->AddRef(); // kept alive to see the member let go of it
    const uint16_t before = holder->GetRefCount();
    {
        OneShot run(object, "Holders");
        EXPECT_EQ(run.Stack(), std::vector<uint64_t>{0});
    }
    EXPECT_EQ(holder->GetRefCount(), before - 1);
    holder->Release();
}

TEST_F(ScriptInterpreterTest, HolderLoadsReadTheRecordItPointsAt) {
    qel::ScriptObject* object = Link(InterpFunction("Read", "SelfQword 24;RefInt 4;SelfQword 24;RefAddr 4;PtrInt 0;"
                                                            "SelfQword 24;RefByte 0;SelfQword 24;RefQword 0"));
    ASSERT_NE(object, nullptr);
    const uint32_t record[2] = {0x0A0B0C0D, 1234};
    Member<qel::ScriptRirStructRef*>(object, 24)->SetData(const_cast<uint32_t*>(record));
    OneShot run(object, "Read");
    const uint64_t whole = uint64_t(record[0]) | uint64_t(record[1]) << 32;
    EXPECT_EQ(run.Stack(), (std::vector<uint64_t>{1234, 1234, 0x0D, whole}));
    Member<qel::ScriptRirStructRef*>(object, 24)->SetData(nullptr);
}

TEST_F(ScriptInterpreterTest, NativeThunkSeesObjectArgumentsAndResultAddress) {
    qel::ScriptObject* object =
        Link(InterpFunction("Calls", "LocalAddr 56;PushInt24 20;PushInt24 22;PushSelf;CallNative NatAdd;"
                                     "LocalAddr 60;PushInt24 2;PushInt24 3;Call NatAdd;"
                                     "PushQword 0;PushInt24 8;PushInt24 9;PushSelf;CallNative NatAdd"));
    ASSERT_NE(object, nullptr);
    OneShot run(object, "Calls");
    const auto& calls = scriptrun::NativeCalls();
    ASSERT_EQ(calls.size(), 2u); // the call with a null result address is skipped
    EXPECT_EQ(calls[0].object, object);
    EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{20, 22}));
    EXPECT_EQ(calls[0].fourth, run.frame->locals + 56);
    EXPECT_EQ(calls[1].object, object);
    EXPECT_EQ(calls[1].args, (std::vector<uint64_t>{2, 3}));
    EXPECT_EQ(calls[1].fourth, run.frame->locals + 60);
    EXPECT_TRUE(run.Stack().empty());
}

TEST_F(ScriptInterpreterTest, OrdinaryCallPushesAFrameWithItsArgumentsAndResultAddress) {
    qel::ScriptObject* object = Link(InterpFunction("Caller", "LocalAddr 56;PushInt24 4;PushInt24 5;Call Sum;"
                                                              "PushInt24 99"));
    ASSERT_NE(object, nullptr);
    OneShot run(object, "Caller");
    EXPECT_TRUE(run.result);
    qel::ScriptFrame* callee = run.context->TopFrame();
    ASSERT_NE(callee, run.frame);
    EXPECT_EQ(callee->function, LinkedScripts::Function(object->GetType(), "Sum"));
    EXPECT_EQ(callee->self, object);
    uint64_t resultAddress;
    memcpy(&resultAddress, callee->locals, 8);
    EXPECT_EQ(resultAddress, uint64_t(uintptr_t(run.frame->locals + 56)));
    int32_t a, b;
    memcpy(&a, callee->locals + 8, 4);
    memcpy(&b, callee->locals + 12, 4);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 5);
    // The caller waits after the call with its arguments and result address gone.
    EXPECT_EQ(run.frame->stackIndex, -1);
    EXPECT_EQ(run.WordIndex(), 5); // LocalAddr, PushInt24, PushInt24, Call + its symbol word
}

TEST_F(ScriptInterpreterTest, CallWithNullResultAddressEndsTheFrame) {
    qel::ScriptObject* object = Link(InterpFunction("Caller", "PushInt24 1;PushQword 0;PushInt24 4;PushInt24 5;Call Sum;"
                                                              "PushInt24 99"));
    ASSERT_NE(object, nullptr);
    OneShot run(object, "Caller");
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.context->TopFrame(), run.frame); // no callee frame
    EXPECT_EQ(run.Stack(), std::vector<uint64_t>{1});
}

TEST_F(ScriptInterpreterTest, UnknownFunctionSymbolEndsTheFrame) {
    qel::ScriptObject* object = Link(InterpFunction("Caller", "PushInt24 1;Call NoSuchFunction;PushInt24 99"));
    ASSERT_NE(object, nullptr);
    OneShot run(object, "Caller");
    EXPECT_TRUE(run.result);
    EXPECT_EQ(run.Stack(), std::vector<uint64_t>{1});
}

TEST_F(ScriptInterpreterTest, GotoStateChangesOnlyToAnExistingNonZeroState) {
    qel::ScriptObject* object = Link(InterpFunction("Zero", "PushByte 0;GotoState;PushInt24 9") +
                                     InterpFunction("One", "PushByte 1;GotoState;PushInt24 9") +
                                     InterpFunction("Two", "PushByte 2;GotoState;PushInt24 9"));
    ASSERT_NE(object, nullptr);
    {
        OneShot run(object, "Zero");
        EXPECT_TRUE(run.result);
        EXPECT_TRUE(run.Stack().empty());
        EXPECT_EQ(object->GetState(), 0);
    }
    {
        OneShot run(object, "Two"); // the class has two states: 2 is out of range
        EXPECT_TRUE(run.result);
        EXPECT_EQ(object->GetState(), 0);
    }
    {
        OneShot run(object, "One");
        EXPECT_TRUE(run.result);
        EXPECT_TRUE(run.Stack().empty());
        EXPECT_EQ(object->GetState(), 1);
    }
}

TEST_F(ScriptInterpreterTest, SuspensionsReturnFalseAndResumeAfterTheInstruction) {
    qel::ScriptObject* object = Link(InterpFunction("Yields", "PushInt24 1;Pop;Yield;PushInt24 2") +
                                     InterpFunction("Waits", "PushWord 0.5;Wait;PushInt24 2"));
    ASSERT_NE(object, nullptr);
    {
        OneShot run(object, "Yields");
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.WordIndex(), 3);
        EXPECT_TRUE(qel::ScriptExec::Execute(run.context));
        EXPECT_EQ(run.Stack(), std::vector<uint64_t>{2});
    }
    {
        OneShot run(object, "Waits");
        EXPECT_FALSE(run.result);
        EXPECT_FLOAT_EQ(run.context->WaitTime(), 0.5f);
    }
    {
        // A set stop flag turns the suspension into the end of the frame.
        OneShot run(object, "Yields");
        run.frame->stop = 1;
        run.frame->ip = run.frame->function->code.data;
        run.frame->stackIndex = -1;
        EXPECT_TRUE(qel::ScriptExec::Execute(run.context));
        EXPECT_EQ(run.WordIndex(), 3);
    }
}

TEST_F(ScriptInterpreterTest, NothingRunsOnAnObjectWithoutDataOrMarkedForDestruction) {
    qel::ScriptObject* object = Link(InterpFunction("Count", "SelfAddr 4;PushInt24 7;StoreInt"));
    ASSERT_NE(object, nullptr);
    object->MarkForDestruction();
    {
        OneShot run(object, "Count");
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.WordIndex(), 0);
        EXPECT_EQ(Member<int32_t>(object, 4), 42);
    }
}

TEST_F(ScriptInterpreterTest, ValueStackBoundsEndTheFrameThroughTheFatalPath) {
    qel::ScriptObject* object = Link("");
    ASSERT_NE(object, nullptr);
    ash::testing::FatalErrorRecorder recorder;
    {
        OneShot run(object, "Tiny"); // stack of one cell, two pushes
        EXPECT_TRUE(run.result);
        EXPECT_EQ(run.Stack(), std::vector<uint64_t>{1});
    }
    {
        OneShot run(object, "Empty"); // IAdd on an empty stack
        EXPECT_TRUE(run.result);
    }
    const auto dialogs = recorder.Dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_NE(dialogs[0].message.find("overflow"), std::string::npos) << dialogs[0].message;
    EXPECT_NE(dialogs[1].message.find("underflow"), std::string::npos) << dialogs[1].message;
}

TEST_F(ScriptInterpreterTest, NativeValueCopiesGoThroughTheNativeType) {
    qel::ScriptObject* object = Link(InterpFunction("Copies", "LocalAddr 64;LocalAddr 56;StoreNative Vec;"
                                                              "LocalAddr 64;LocalAddr 56;CopyNatives 1 Vec;"
                                                              "PushQword 0;LocalAddr 56;StoreNative Vec;"
                                                              "LocalAddr 56;LocalAddr 56;CopyNatives 1 Vec"));
    ASSERT_NE(object, nullptr);
    InterpVecType::s_copies = 0;
    OneShot run(object, "Copies");
    EXPECT_EQ(InterpVecType::s_copies, 2); // null destinations and a copy onto itself are skipped
}

TEST_F(ScriptInterpreterTest, CallLooksUpFromTheObjectsTypeAndCallSuperFromItsParent) {
    ASSERT_NE(Link(""), nullptr);
    qel::ScriptObject* derived = Make(m_scripts->Type("Derived"));
    ASSERT_NE(derived, nullptr);
    {
        OneShot run(derived, "Runs");
        ASSERT_NE(run.context->TopFrame(), run.frame);
        EXPECT_EQ(run.context->TopFrame()->function, LinkedScripts::Function(m_scripts->Type("Derived"), "Sum"));
    }
    {
        OneShot run(derived, "RunsSuper");
        ASSERT_NE(run.context->TopFrame(), run.frame);
        EXPECT_EQ(run.context->TopFrame()->function, LinkedScripts::Function(m_scripts->Type("Probe"), "Sum"));
    }
}

TEST_F(ScriptInterpreterTest, StartSuperIfStartsOnlyWhatTheParentHas) {
    ASSERT_NE(Link(""), nullptr);
    qel::ScriptObject* derived = Make(m_scripts->Type("Derived"));
    ASSERT_NE(derived, nullptr);
    {
        OneShot run(derived, "StartsSuperIfMissing"); // nothing started, nothing popped, goes on
        EXPECT_TRUE(run.result);
        EXPECT_FALSE(run.context->HasChildren());
        EXPECT_EQ(run.Stack(), std::vector<uint64_t>{3});
    }
    {
        OneShot run(derived, "StartsSuperIf"); // started as a child with its argument, then suspends
        EXPECT_FALSE(run.result);
        EXPECT_EQ(run.context->ChildCount(), 1u);
        EXPECT_EQ(run.frame->stackIndex, -1);
        EXPECT_EQ(Member<int32_t>(derived, 4), 46);
    }
}

TEST_F(ScriptInterpreterTest, ForkContinuesAtTheNextWordWhileTheFrameSkipsAhead) {
    qel::ScriptObject* object = Link(InterpFunction("Forks", "ForkWait skip;SelfAddr 4;PushInt24 7;StoreInt;End;"
                                                             "skip:;SelfAddr 4;PushInt24 8;StoreInt") +
                                     InterpFunction("ForksOn", "Fork skip;Yield;End;skip:;PushInt24 3"));
    ASSERT_NE(object, nullptr);
    {
        OneShot run(object, "Forks");
        EXPECT_FALSE(run.result); // ForkWait suspends
        EXPECT_EQ(run.WordIndex(), 5);
        EXPECT_EQ(run.context->ChildCount(), 1u);
        EXPECT_EQ(Member<int32_t>(object, 4), 7); // the fork ran its first update at once
    }
    {
        OneShot run(object, "ForksOn");
        EXPECT_TRUE(run.result); // Fork goes on
        EXPECT_EQ(run.Stack(), std::vector<uint64_t>{3});
        ASSERT_EQ(run.context->ChildCount(), 1u);
    }
}

} // namespace
