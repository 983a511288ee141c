#include "engine/files/lang/IDMap.h"

#include "engine/files/lang/tests/LangTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

namespace qel {
namespace {

struct IDMapFixture : langtest::LangFixture {
    void Serve(const std::vector<langtest::LangFile>& files) {
        langtest::BuildLangSet(dir / "bigfile.000", files);
        SetUpFileSystems(dir.Path().c_str());
        EXPECT_TRUE(MountMainArchives());
    }
};

std::string IDMapName(const IDMap& map, int32_t id, bool strip = false) {
    return map.GetName(id, strip).CStr();
}

bool IDMapHasPair(const IDMap& map, char first, char second) {
    for (int32_t k = 0; k < IDMap::DictionaryPairs; ++k) {
        if (map.GetDictionary()[2 * k] == first && map.GetDictionary()[2 * k + 1] == second) {
            return true;
        }
    }
    return false;
}

TEST(IDMapTest, NamesPackWithTheMostFrequentPairs) {
    IDMapFixture f;
    f.Serve({{"data\\symbol.ids", "0,3\r\n1,ab\r\n2,abab\r\n3,ba\r\n"}});
    IDMap map("data\\symbol.ids");
    EXPECT_EQ(map.GetHighestId(), 3);
    EXPECT_EQ(map.GetEntryCount(), 3);
    EXPECT_EQ(map.GetLoadedEntries(), 3);
    ASSERT_NE(map.GetDictionary(), nullptr);
    EXPECT_EQ(std::string(map.GetDictionary(), 4), "abba") << "a-b (3 times), then b-a (twice)";
    const uint8_t* packed = map.GetPackedName(2);
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(strlen(reinterpret_cast<const char*>(packed)), 2u) << "abab is two codes";
    EXPECT_EQ(packed[0], 96);
    struct Case {
        int32_t id;
        const char* name;
    };
    for (const Case& c : {Case{1, "ab"}, Case{2, "abab"}, Case{3, "ba"}, Case{4, "UNKNOWN:id=4"}, Case{0, ""},
                          Case{-1, ""}}) {
        EXPECT_EQ(IDMapName(map, c.id), c.name) << c.id;
    }
}

TEST(IDMapTest, StripExclusionsAndLinesThatBreakTheRules) {
    IDMapFixture f;
    f.Serve({{"data\\names.ids", "0,7\r\n"
                                 "1,weapon|7\r\n"
                                 "2,res://a|b\r\n"
                                 "3,zplacement_zp_zp\r\n"
                                 "9,beyond the last id\r\n"
                                 "-4,negative\r\n"
                                 "5,with,comma\r\n"
                                 "6,x\r\n"}});
    IDMap map("data\\names.ids");
    EXPECT_EQ(map.GetHighestId(), 6);
    EXPECT_EQ(map.GetLoadedEntries(), 5) << "ids 9 and -4 are skipped";
    struct Case {
        int32_t id;
        bool strip;
        const char* name;
    };
    const Case cases[] = {
        {1, true, "weapon"}, {1, false, "weapon|7"},   {2, true, "res://a|b"}, {3, false, "zplacement_zp_zp"},
        {4, false, ""},      {5, false, "with,comma"}, {6, false, "x"},        {9, false, "UNKNOWN:id=9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IDMapName(map, c.id, c.strip), c.name) << c.id;
    }
    EXPECT_FALSE(IDMapHasPair(map, 'z', 'p')) << "zplacement names count no pairs";
    EXPECT_TRUE(IDMapHasPair(map, 'w', 'e'));
}

TEST(IDMapTest, FilesThatEndEarlyLoadWhatTheyHold) {
    IDMapFixture f;
    f.Serve({{"data\\short.ids", "0,5\r\n1,abc\r\n2,de"}, {"data\\noheader.ids", "garbage"}});
    IDMap shortMap("data\\short.ids");
    EXPECT_EQ(shortMap.GetEntryCount(), 5);
    EXPECT_EQ(shortMap.GetLoadedEntries(), 2);
    EXPECT_EQ(shortMap.GetHighestId(), 2);
    EXPECT_EQ(IDMapName(shortMap, 1), "abc");
    EXPECT_EQ(IDMapName(shortMap, 2), "de");
    IDMap noHeader("data\\noheader.ids");
    EXPECT_EQ(noHeader.GetLoadedEntries(), 0);
    EXPECT_EQ(IDMapName(noHeader, 1), "UNKNOWN:id=1");
}

TEST(IDMapTest, UnreadableFileGivesAnEmptyMapAndMapsAreListed) {
    IDMapFixture f;
    f.Serve({{"data\\one.ids", "0,1\r\n1,only\r\n"}});
    IDMap first("data\\one.ids");
    {
        IDMap missing("data\\missing.ids");
        EXPECT_EQ(missing.GetHighestId(), 0);
        EXPECT_EQ(missing.GetDictionary(), nullptr);
        EXPECT_EQ(IDMapName(missing, 1), "UNKNOWN:id=1");
        EXPECT_EQ(IDMapName(missing, 0), "");
        EXPECT_EQ(IDMap::GetFirst(), &missing);
        EXPECT_EQ(missing.GetNext(), &first);
    }
    EXPECT_EQ(IDMap::GetFirst(), &first);
    EXPECT_EQ(first.GetNext(), nullptr);
    EXPECT_EQ(IDMapName(first, 1), "only");
}

} // namespace
} // namespace qel
