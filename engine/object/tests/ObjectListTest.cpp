#include "engine/object/ObjectList.h"

#include "engine/files/resolve/ObjectSection.h"
#include "engine/files/resolve/tests/ResolveWorld.h"
#include "engine/object/ObjectZoneManager.h"
#include "testing/FatalErrorRecorder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

// The object-list grammar: a "%d" line count, then that many "<id>,<name>" lines.
TEST(ObjectListTest, ReadsTheObjectListGrammar) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::pair<uint32_t, std::string>> names;
    };
    const Case cases[] = {
        {"CR LF lines", "2\r\n1,alpha\r\n2,beta\r\n", {{1, "alpha"}, {2, "beta"}}},
        {"LF only, no final line end", "2\n1,alpha\n2,beta", {{1, "alpha"}, {2, "beta"}}},
        {"CR only and runs of line ends", "2\r\r\n\n1,alpha\r\r2,beta", {{1, "alpha"}, {2, "beta"}}},
        {"gaps and any order", "2\r\n7,gamma\r\n3,alpha\r\n", {{3, "alpha"}, {7, "gamma"}}},
        {"case kept", "1\r\n1,GeneralBank\r\n", {{1, "GeneralBank"}}},
        {"name cut at a comma and at white space",
         "2\r\n1,alpha,beta\r\n2, gamma delta\r\n",
         {{1, "alpha"}, {2, "gamma"}}},
        {"a later line of an id wins", "2\r\n1,alpha\r\n1,other\r\n", {{1, "other"}}},
        {"header count below the lines present", "1\r\n1,alpha\r\n2,beta\r\nnot a line\r\n", {{1, "alpha"}}},
        {"the zone list's header reads as no lines", "0,2\r\n1,alpha\r\n2,beta\r\n", {}},
        {"header only", "0\r\n", {}},
    };
    for (const Case& c : cases) {
        ash::testing::FatalErrorRecorder recorder;
        std::vector<qel::ObjectListEntry> entries = {{9, "stale"}};
        EXPECT_TRUE(qel::ParseObjectList(c.text.data(), c.text.size(), "test", &entries)) << c.label;
        std::vector<std::pair<uint32_t, std::string>> names;
        for (const qel::ObjectListEntry& entry : entries) {
            names.emplace_back(entry.id, entry.name);
        }
        EXPECT_EQ(names, c.names) << c.label;
        EXPECT_TRUE(recorder.Dialogs().empty()) << c.label;
    }
}

// A damaged list is refused with a message that says what is wrong, and the list read before stays.
TEST(ObjectListTest, RefusesADamagedListAndKeepsThePreviousOne) {
    struct Case {
        const char* label;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "the first line is not a count of object lines"},
        {"no count", "x\r\n1,alpha\r\n", "the first line is not a count of object lines"},
        {"negative count", "-1\r\n", "the first line is not a count of object lines"},
        {"count above the lines present", "3\r\n1,alpha\r\n\r\n2,beta\r\n",
         "declares 3 object lines, but only 2 follow"},
        {"huge count", "2147483647\r\n1,alpha\r\n", "declares 2147483647 object lines, but only 1 follow"},
        {"id 0", "1\r\n0,zero\r\n", "line 2: object ID 0 is outside 1 to 16777215"},
        {"negative id", "1\r\n-4,neg\r\n", "line 2: object ID -4 is outside 1 to 16777215"},
        {"id beyond 24 bits", "2\r\n1,a\r\n16777216,big\r\n", "line 3: object ID 16777216 is outside"},
        {"id beyond 32 bits", "1\r\n99999999999,big\r\n", "object ID 99999999999 is outside"},
        {"no comma", "1\r\n2 alpha\r\n", "line 2: \"2 alpha\" is not \"<id>,<name>\""},
        {"no id", "1\r\n,alpha\r\n", "line 2: \",alpha\" is not \"<id>,<name>\""},
        {"no name", "1\r\n5,\r\n", "line 2: object ID 5 has no name"},
        {"empty name before a comma", "1\r\n5,,x\r\n", "line 2: object ID 5 has no name"},
    };
    const std::string good = "1\r\n2,kept\r\n";
    for (const Case& c : cases) {
        ash::testing::FatalErrorRecorder recorder;
        ASSERT_TRUE(qel::ObjectList::SetFromText(good.data(), good.size()));
        EXPECT_FALSE(qel::ObjectList::SetFromText(c.text.data(), c.text.size())) << c.label;
        const auto dialogs = recorder.Dialogs();
        ASSERT_EQ(dialogs.size(), 1u) << c.label;
        EXPECT_NE(dialogs[0].message.find(c.message), std::string::npos)
            << c.label << ": " << dialogs[0].message;
        EXPECT_STREQ(qel::ObjectList::GetName(2), "kept") << c.label;
        EXPECT_EQ(qel::ObjectList::GetCount(), 2u) << c.label;
    }
    qel::ObjectList::Reset();
}

TEST(ObjectListTest, FindsIdsByNameIgnoringCaseAndNamesRecords) {
    qel::ObjectList::Reset();
    const std::string text = "3\r\n1,generalbank\r\n3,globalObjectives\r\n4,GENERALBANK\r\n";
    ASSERT_TRUE(qel::ObjectList::SetFromText(text.data(), text.size()));
    EXPECT_EQ(qel::ObjectList::GetCount(), 4u);
    EXPECT_EQ(qel::ObjectList::FindIDByName("GeneralBank"), 1u);
    EXPECT_EQ(qel::ObjectList::FindIDByName("globalobjectives"), 3u);
    EXPECT_EQ(qel::ObjectList::FindIDByName("player"), 0u);
    EXPECT_EQ(qel::ObjectList::FindIDByName(""), 0u);
    EXPECT_EQ(qel::ObjectList::GetName(2), nullptr);
    EXPECT_EQ(qel::ObjectList::GetName(5), nullptr);
    EXPECT_EQ(qel::ObjectList::GetName(0), nullptr);
    // Ids without a name request nothing; nothing is loaded.
    EXPECT_FALSE(qel::ObjectList::RequestLoad(0));
    EXPECT_FALSE(qel::ObjectList::RequestLoad(2));
    EXPECT_EQ(qel::ObjectList::GetLoaded(2), nullptr);

    // A record takes its name from the list (also into the object's data), and the new name when the
    // list changes; a record in state 0 is not loaded.
    qel::ObjectRecord* record = qel::ObjectList::AddRecord(3);
    record->id = 3;
    uint8_t data[qel::ObjectData_ClearedBytes] = {};
    record->data = data;
    record->size = sizeof(data);
    EXPECT_EQ(qel::ObjectList::GetLoaded(3), nullptr);
    EXPECT_EQ(qel::ObjectList::FindRecord(3), record);
    qel::ObjectList::SetObjectName(record);
    EXPECT_STREQ(record->name, "globalObjectives");
    record->state = 1;
    EXPECT_EQ(qel::ObjectList::GetLoaded(3), record);
    EXPECT_EQ(qel::ObjectList::GetLoadedData(3), data);
    const std::string renamed = "1\r\n3,renamed\r\n";
    ASSERT_TRUE(qel::ObjectList::SetFromText(renamed.data(), renamed.size()));
    EXPECT_STREQ(record->name, "renamed");
    const char* stored = nullptr;
    memcpy(&stored, data + qel::ObjectData_Name, sizeof(stored));
    EXPECT_EQ(stored, record->name);
    qel::ObjectList::RemoveRecord(3);
    qel::ObjectList::RemoveRecord(3);
    EXPECT_EQ(qel::ObjectList::GetRecordCount(), 0u);
    qel::ObjectList::Reset();
}

TEST(ObjectListTest, NamedSlotsBindByNameIgnoringCaseAndClearByObject) {
    qel::ObjectList::Reset();
    const std::string text = "2\r\n1,generalbank\r\n2,waterfx\r\n";
    ASSERT_TRUE(qel::ObjectList::SetFromText(text.data(), text.size()));
    EXPECT_EQ(qel::ObjectList::AddNamedSlot("other"), 0);
    EXPECT_EQ(qel::ObjectList::AddNamedSlot("WaterFX"), 1);
    qel::ObjectRecord* record = qel::ObjectList::AddRecord(2);
    record->id = 2;
    qel::ObjectList::SetObjectName(record);
    qel::ObjectList::BindNamedSlot(record);
    EXPECT_EQ(qel::ObjectList::GetNamedSlotObject(0), nullptr);
    EXPECT_EQ(qel::ObjectList::GetNamedSlotObject(1), record);

    // Clearing by an object no slot holds changes nothing and answers the position after the last slot.
    qel::ObjectRecord other;
    EXPECT_EQ(qel::ObjectList::ClearNamedObjectSlot(&other), 2);
    EXPECT_EQ(qel::ObjectList::GetNamedSlotObject(1), record);
    EXPECT_EQ(qel::ObjectList::ClearNamedObjectSlot(record), 1);
    EXPECT_EQ(qel::ObjectList::GetNamedSlotObject(1), nullptr);
    qel::ObjectList::BindNamedSlot(record);
    qel::ObjectList::ClearNamedSlots();
    EXPECT_EQ(qel::ObjectList::GetNamedSlotObject(1), nullptr);
    EXPECT_EQ(qel::ObjectList::GetNamedSlotCount(), 2u);

    // 31 characters fit, 32 do not; 32 slots at most.
    EXPECT_EQ(qel::ObjectList::AddNamedSlot(std::string(32, 'n').c_str()), -1);
    EXPECT_EQ(qel::ObjectList::AddNamedSlot(std::string(31, 'n').c_str()), 2);
    while (qel::ObjectList::GetNamedSlotCount() < qel::ObjectList::NamedSlotCount) {
        qel::ObjectList::AddNamedSlot("filler");
    }
    EXPECT_EQ(qel::ObjectList::AddNamedSlot("one too many"), -1);
    EXPECT_EQ(qel::ObjectList::GetNamedSlotCount(), 32u);
    qel::ObjectList::Reset();
}

void ObjectListTestInit(Instance*, uint32_t*) {}
intptr_t ObjectListTestQuery(Instance*, int32_t question) {
    return question;
}

TEST(ObjectListTest, EngineTypesAndHandlerRecordsAreReplacedWhole) {
    qel::ObjectList::Reset();
    qel::ObjectList::RegisterEngineTypes();
    const qel::ObjectTypeHandlers* none = qel::ObjectList::FindHandler(qel::ObjectType_None);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->init, nullptr);
    EXPECT_EQ(none->query, nullptr);
    const qel::ObjectTypeHandlers* four = qel::ObjectList::FindHandler(qel::ObjectType_Four);
    ASSERT_NE(four, nullptr);
    EXPECT_NE(four->init, nullptr);
    EXPECT_EQ(four->destroy, nullptr);
    EXPECT_EQ(four->message, nullptr);
    ASSERT_NE(qel::ObjectList::FindHandler(qel::ObjectType_Generic), nullptr);
    EXPECT_EQ(qel::ObjectList::FindHandler(33), nullptr);
    EXPECT_EQ(qel::ObjectList::GetWaterFxSlot(), 0);
    EXPECT_EQ(qel::ObjectList::GetParticleSlot(), 1);
    EXPECT_EQ(qel::ObjectList::GetGeneralBankSlot(), 2);
    // A second registration keeps the slots it already added.
    qel::ObjectList::RegisterEngineTypes();
    EXPECT_EQ(qel::ObjectList::GetNamedSlotCount(), 3u);
    EXPECT_EQ(qel::ObjectList::GetGeneralBankSlot(), 2);

    qel::ObjectTypeHandlers handlers;
    handlers.init = &ObjectListTestInit;
    handlers.typeValue = 0x1234567890ull;
    handlers.query = &ObjectListTestQuery;
    qel::ObjectList::RegisterObjectType(33, handlers);
    qel::ObjectTypeHandlers replacement;
    replacement.query = &ObjectListTestQuery;
    const qel::ObjectTypeHandlers* stored = qel::ObjectList::RegisterObjectType(33, replacement);
    ASSERT_EQ(stored, qel::ObjectList::FindHandler(33));
    EXPECT_EQ(stored->init, nullptr);
    EXPECT_EQ(stored->typeValue, 0u);
    EXPECT_EQ(stored->query, &ObjectListTestQuery);
    qel::ObjectTypeHandlers* added = qel::ObjectList::FindOrAddHandler(40);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->query, nullptr);
    EXPECT_EQ(qel::ObjectList::UnregisterObjectType(33), 1u);
    EXPECT_EQ(qel::ObjectList::UnregisterObjectType(33), 0u);
    EXPECT_EQ(qel::ObjectList::FindHandler(33), nullptr);
    qel::ObjectList::Reset();
}

// Requests through the resolve system: a new request answers false, a loaded object gains a reference,
// and releases give the references back until the object goes.
TEST(ObjectListTest, RequestsAndReleasesLoadedObjects) {
    qel::resolvetest::ResolveWorld world;
    qel::ObjectSection objects;
    qel::RegisterSectionType(qel::SectionType_Object, &objects);
    qel::InstallObjectResolveHooks();
    qel::ObjectList::Reset();
    const std::string text = "2\r\n1,alpha\r\n2,beta\r\n";
    ASSERT_TRUE(qel::ObjectList::SetFromText(text.data(), text.size()));

    ashdata::DrmBuilder beta;
    beta.AddSection(qel::SectionType_Object, 2, ashdata::SectionPayloadBuilder(std::string(64, '\0')));
    beta.SetPrimarySection(0);
    world.Add("beta", beta);
    EXPECT_FALSE(qel::ObjectList::RequestLoad(2));
    EXPECT_EQ(qel::ObjectList::GetLoaded(2), nullptr);
    world.Pump();
    qel::ObjectRecord* record = qel::ObjectList::GetLoaded(2);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->state, qel::ObjectSection::State_Resolved);
    EXPECT_STREQ(record->name, "beta");
    qel::ResolveEntry* entry = qel::ResolveEntry::Find(world.Path("beta").c_str());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(record->owner, entry);
    EXPECT_EQ(qel::ResolveEntry::GetRefCount(entry), 1);

    EXPECT_TRUE(qel::ObjectList::RequestLoad(2));
    EXPECT_EQ(qel::ResolveEntry::GetRefCount(entry), 2);
    EXPECT_EQ(qel::ObjectList::GetLoadedOrRequest(2), record);
    qel::ObjectList::Release(2);
    world.Pump();
    EXPECT_EQ(qel::ObjectList::GetLoaded(2), record);
    qel::ObjectList::Release(2);
    world.Pump();
    EXPECT_EQ(qel::ObjectList::GetLoaded(2), nullptr);
    EXPECT_EQ(qel::ResolveEntry::Find(world.Path("beta").c_str()), nullptr);

    // A request still loading is released by its path.
    EXPECT_EQ(qel::ObjectList::GetLoadedOrRequest(2), nullptr);
    EXPECT_NE(qel::ResolveEntry::Find(world.Path("beta").c_str()), nullptr);
    qel::ObjectList::Release(2);
    world.Pump();
    EXPECT_EQ(qel::ResolveEntry::Find(world.Path("beta").c_str()), nullptr);
    EXPECT_EQ(qel::ObjectList::GetLoaded(2), nullptr);
    qel::ObjectList::Reset();
}

} // namespace
