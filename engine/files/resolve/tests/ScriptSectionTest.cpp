#include "engine/files/resolve/ScriptSection.h"

#include "engine/script/ScriptRuntime.h"
#include "engine/script/ScriptType.h"
#include "testing/FatalErrorRecorder.h"

#include <cstring>
#include <gtest/gtest.h>

namespace qel {
namespace {

// A script image: version, name symbol, parent pointer (null) and link order.
std::string ScriptImage(uint32_t version, uint16_t name, uint8_t order) {
    std::string image(0xA8, '\0');
    memcpy(&image[ScriptType::Image_Version], &version, 4);
    memcpy(&image[ScriptType::Image_NameSymbol], &name, 2);
    image[ScriptType::Image_LinkOrder] = char(order);
    return image;
}

void WriteScript(ScriptSection& scripts, int32_t id, const std::string& image) {
    scripts.WriteData(id, reinterpret_cast<const uint8_t*>(image.data()), uint32_t(image.size()), 0);
}

TEST(ScriptSectionTest, TypesRegisterQueueAndLinkInOrderAndGoWithTheirLastReference) {
    ScriptSection scripts;
    bool existed = true;
    ASSERT_EQ(scripts.Create(4, 0, 0xA8, &existed), 4);
    EXPECT_FALSE(existed);
    ASSERT_EQ(scripts.Create(5, 0, 0xA8, &existed), 5);
    WriteScript(scripts, 4, ScriptImage(4, 40, 9));
    WriteScript(scripts, 5, ScriptImage(4, 50, 1));
    EXPECT_EQ(scripts.Create(4, 0, 0xA8, &existed), 4);
    EXPECT_TRUE(existed);
    EXPECT_EQ(scripts.GetRefCount(4), 2u);
    EXPECT_EQ(scripts.GetSize(4), 0u);

    ScriptType* four = scripts.FindType(4);
    ScriptType* five = scripts.FindType(5);
    ASSERT_NE(four, nullptr);
    EXPECT_EQ(scripts.GetObject(4), four);
    EXPECT_EQ(scripts.GetStorage(4), four->GetData());
    EXPECT_EQ(four->GetId(), 4);
    const uint32_t pendingBefore = ScriptManager::GetPendingCount();
    scripts.Resolve(4, SectionDescriptor{});
    scripts.Resolve(5, SectionDescriptor{});
    scripts.Resolve(5, SectionDescriptor{}); // registered and queued once only
    EXPECT_TRUE(four->IsLoaded());
    EXPECT_TRUE(ScriptRuntime::IsRegistered(four));
    EXPECT_EQ(ScriptManager::GetPendingCount(), pendingBefore + 2);
    EXPECT_EQ(scripts.FindNamedType(4, 40), four);
    EXPECT_EQ(scripts.FindNamedType(4, 41), nullptr);

    ScriptManager::LinkPendingTypes();
    EXPECT_EQ(ScriptManager::GetPendingCount(), 0u);
    EXPECT_EQ(four->ReadImage<uint16_t>(ScriptType::Image_LinkState), ScriptType::LinkState_Linked);
    EXPECT_EQ(five->ReadImage<uint16_t>(ScriptType::Image_LinkState), ScriptType::LinkState_Linked);

    scripts.Release(4);
    EXPECT_EQ(scripts.FindId(4), 4);
    scripts.Release(4);
    EXPECT_EQ(scripts.FindId(4), -1);
    EXPECT_EQ(scripts.GetObject(4), nullptr);
    EXPECT_TRUE(ScriptRuntime::IsRegistered(five));
    scripts.Discard(5);
    EXPECT_EQ(scripts.FindType(5), nullptr);
    EXPECT_FALSE(ScriptRuntime::IsRegistered(five));
}

TEST(ScriptSectionTest, AnImageOfAnotherVersionIsRefusedAndNeverQueued) {
    ash::testing::FatalErrorRecorder recorder;
    ScriptSection scripts;
    bool existed = false;
    ASSERT_EQ(scripts.Create(7, 0, 0xA8, &existed), 7);
    WriteScript(scripts, 7, ScriptImage(3, 70, 0));
    const uint32_t pendingBefore = ScriptManager::GetPendingCount();
    scripts.Resolve(7, SectionDescriptor{});
    ASSERT_EQ(recorder.Dialogs().size(), 1u);
    EXPECT_NE(recorder.Dialogs()[0].message.find("Invalid script type version; try rebuilding resources\n"),
              std::string::npos);
    EXPECT_FALSE(ScriptRuntime::IsRegistered(scripts.FindType(7)));
    EXPECT_EQ(ScriptManager::GetPendingCount(), pendingBefore);
    scripts.Release(7);
    EXPECT_EQ(scripts.FindId(7), -1);
}

} // namespace
} // namespace qel
