#include "engine/script/NativeScriptType.h"

#include "engine/script/ScriptType.h"
#include "engine/script/tests/ScriptTestTypes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qel;

namespace {

void* NativeTypeTestThunk(void*, uint32_t, uint64_t*, void*) {
    return nullptr;
}

int s_nativeTypesDestroyed = 0;

class DestroyCountingNative : public NativeScriptType {
public:
    DestroyCountingNative() : NativeScriptType("code/test", "counted") {}
    void Destroy() override {
        ++s_nativeTypesDestroyed;
        NativeScriptType::Destroy();
    }
};

// A script type whose image has a table of three functions.
class NativeTypeTestImage {
public:
    NativeTypeTestImage() : functions(std::vector<ScriptFunction>(3, ScriptFunction{})) {
        type->AddRef();
        reinterpret_cast<ScriptImageHeader*>(type->GetData())->functions = functions.Array();
    }
    ~NativeTypeTestImage() { type->Release(); }

    scripttest::CountedArray<ScriptFunction> functions;
    ScriptType* type = new ScriptType(sizeof(ScriptImageHeader));
};


TEST(NativeScriptTypeTest, BindLinksTheTypeAndSetNativeFillsItsFunctionTable) {
    NativeTypeTestImage image;
    NativeScriptType* native = new NativeScriptType("code/test", "thing");
    native->AddRef();
    EXPECT_FALSE(native->SetNative(0, &NativeTypeTestThunk)); // not bound yet
    EXPECT_TRUE(native->Bind(image.type));
    EXPECT_EQ(native->GetBoundType(), image.type);
    EXPECT_EQ(image.type->GetNativeType(), native);

    EXPECT_TRUE(native->SetNative(2, &NativeTypeTestThunk));
    EXPECT_FALSE(native->SetNative(3, &NativeTypeTestThunk)); // outside the table: refused
    EXPECT_EQ(image.functions.Array()[2].thunk, &NativeTypeTestThunk);
    EXPECT_EQ(image.functions.Array()[0].thunk, nullptr);
    EXPECT_EQ(image.functions.Array()[1].thunk, nullptr);
    native->Release();
}

TEST(NativeScriptTypeTest, FieldsDefaultsAndTheLastRelease) {
    NativeScriptType value("code/game/script/core/core", "vector", 16, 16, false);
    EXPECT_STREQ(value.GetPackageName(), "code/game/script/core/core");
    EXPECT_STREQ(value.GetTypeName(), "vector");
    EXPECT_TRUE(value.IsValueType());
    EXPECT_FALSE(value.IsAttached());
    EXPECT_EQ(value.GetValueSize(), 16u);
    EXPECT_EQ(value.GetValueAlignment(), 16u);
    EXPECT_STREQ(value.GetText(), "");
    EXPECT_EQ(value.GetNativeValueSize(), 0);
    EXPECT_EQ(value.NewInitializer(), nullptr);
    EXPECT_EQ(value.CreateObject(nullptr), nullptr);

    DefaultNativeScript objects;
    DefaultNativeType values;
    EXPECT_FALSE(objects.IsValueType());
    EXPECT_EQ(objects.GetValueSize(), 0u);
    EXPECT_TRUE(values.IsValueType());
    EXPECT_EQ(values.GetValueSize(), 1u);
    EXPECT_EQ(values.CreateObject(nullptr), nullptr);

    s_nativeTypesDestroyed = 0;
    NativeScriptType* counted = new DestroyCountingNative;
    counted->AddRef();
    counted->AddRef();
    counted->Release();
    EXPECT_EQ(s_nativeTypesDestroyed, 0);
    counted->Release();
    EXPECT_EQ(s_nativeTypesDestroyed, 1);
}

} // namespace
