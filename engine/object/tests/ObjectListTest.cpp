#include "engine/object/ObjectList.h"

#include "engine/object/ObjectTable.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// The id-list grammar: the header line only opens the list, ids place names, bad lines are skipped.
TEST(ObjectListTest, ParsesIdListsLineByLine) {
    struct Case {
        const char* label;
        std::string text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"CR LF lines", "0,2\r\n1,alpha\r\n2,beta\r\n", {"alpha", "beta"}},
        {"LF only, no final line end", "0,2\n1,alpha\n2,beta", {"alpha", "beta"}},
        {"runs of CR and LF", "0,2\r\n\r\n\r1,alpha\n\n2,beta\r\n", {"alpha", "beta"}},
        {"gap keeps its slot empty", "0,3\r\n1,alpha\r\n3,gamma\r\n", {"alpha", "", "gamma"}},
        {"later line of an id wins", "0,1\r\n1,alpha\r\n1,other\r\n", {"other"}},
        {"bad lines skipped",
         "0,9\r\n0,zero\r\n-1,neg\r\nx,word\r\n2\r\n3,\r\n,4\r\n99999999,big\r\n1,ok\r\n",
         {"ok"}},
        {"header only", "0,0\r\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> names = {"stale"};
        qel::ParseIdNameList(c.text.data(), c.text.size(), &names);
        EXPECT_EQ(names, c.names) << c.label;
    }
}

TEST(ObjectListTest, FindsIdsByNameIgnoringCaseAndNamesTheObjectTable) {
    const std::string text = "0,3\r\n1,generalbank\r\n3,globalObjectives\r\n";
    qel::ObjectList::SetFromText(text.data(), text.size());
    EXPECT_EQ(qel::ObjectList::GetCount(), 3u);
    EXPECT_EQ(qel::ObjectList::FindIDByName("GeneralBank"), 1u);
    EXPECT_EQ(qel::ObjectList::FindIDByName("globalobjectives"), 3u);
    EXPECT_EQ(qel::ObjectList::FindIDByName("player"), 0u);
    EXPECT_EQ(qel::ObjectList::FindIDByName(""), 0u);
    EXPECT_EQ(qel::ObjectList::GetName(2), nullptr);
    EXPECT_EQ(qel::ObjectList::GetName(4), nullptr);
    EXPECT_EQ(qel::ObjectList::GetName(0), nullptr);
    // Unknown ids are neither requested nor loaded.
    EXPECT_FALSE(qel::ObjectList::RequestLoad(2));
    EXPECT_EQ(qel::ObjectList::GetLoaded(2), nullptr);

    // A record the object section filed under a listed id takes the list's name.
    qel::ObjectRecord* record = qel::ObjectTable::Create(3);
    record->id = 3;
    qel::ObjectTable::SetUpName(record);
    ASSERT_NE(record->name, nullptr);
    EXPECT_STREQ(record->name, "globalObjectives");
    qel::ObjectTable::Reset();
    qel::ObjectList::Reset();
    EXPECT_EQ(qel::ObjectList::GetCount(), 0u);
}

TEST(ObjectListTest, ZoneListAnswersNamesAndIds) {
    const std::string text = "0,2\r\n1,zyx_main_menu\r\n2,sample_prop\r\n";
    qel::ObjectZoneList::SetFromText(text.data(), text.size());
    EXPECT_EQ(qel::ObjectZoneList::FindZoneIDByName("ZYX_main_menu"), 1u);
    EXPECT_EQ(qel::ObjectZoneList::FindZoneIDByName("checkpoint"), 0u);
    EXPECT_STREQ(qel::ObjectZoneList::GetZoneName(2), "sample_prop");
    EXPECT_EQ(qel::ObjectZoneList::GetZoneName(0), nullptr);
    // No file system: an unknown or unreadable zone is not requested.
    EXPECT_FALSE(qel::ObjectZoneList::RequestZone(0, true, 3));
    EXPECT_FALSE(qel::ObjectZoneList::RequestZone(1, true, 3));
    EXPECT_FALSE(qel::ObjectZoneList::IsRequested(1));
    qel::ObjectZoneList::Reset();
}

} // namespace
