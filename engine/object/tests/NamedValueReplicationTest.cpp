// Replication of named values between a master and a peer over a loopback of one process: the rules that
// hold back small or frequent changes, the overwrite of a pending change, the wire forms of names, more
// operations than one transfer carries, and received lists that are damaged or hostile.
#include "engine/object/NamedValueComponent.h"

#include "engine/core/PlatformLog.h"
#include "engine/core/net/NetBitStream.h"
#include "engine/object/NamedValueCatalogue.h"
#include "engine/object/tests/NamedValueTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <vector>

namespace {

using qel::NamedValue;
using qel::NamedValueComponent;
using qel::NetBitStream;
using qel::Symbol;

std::vector<std::string>& NamedValueLogLines() {
    static std::vector<std::string> lines;
    return lines;
}

void NamedValueRecordLog(const char* tag, const char* text) {
    NamedValueLogLines().push_back(std::string(tag) + ": " + text);
}

class NamedValueReplicationTest : public namedvalue_test::NamedValueFixture {
protected:
    void SetUp() override {
        NamedValueFixture::SetUp();
        const char* startUp[] = {"s1", "s2", "s3"};
        qel::SymbolManager::Get().LoadStaticTable(startUp, 3);
        master = NamedValueComponent::CreateAndAttach(MakeInstance(1, Instance::IF_NET_LOCAL)->GetHandle());
        peer = NamedValueComponent::CreateAndAttach(MakeInstance(2, Instance::IF_NET_REMOTE)->GetHandle());
        ASSERT_NE(master, nullptr);
        ASSERT_NE(peer, nullptr);
        W().session = true;
        NamedValueLogLines().clear();
        m_savedSink = qel::SetPlatformLogSink(&NamedValueRecordLog);
    }
    void TearDown() override {
        qel::SetPlatformLogSink(m_savedSink);
        NamedValueFixture::TearDown();
    }

    // One transfer from the master to the peer; answers the number of bits sent.
    uint32_t Send() {
        NetBitStream stream;
        master->WriteDataSets(stream, false);
        EXPECT_TRUE(peer->ReadDataSets(stream, false));
        return stream.GetBitCount();
    }

    int32_t PeerInt(const char* name) const {
        const NamedValue* value = peer->FindValue(Symbol::FromName(name));
        return value != nullptr ? value->GetInt() : -1;
    }

    NamedValueComponent* master = nullptr;
    NamedValueComponent* peer = nullptr;

private:
    qel::PlatformLogSink m_savedSink = nullptr;
};

TEST_F(NamedValueReplicationTest, MasterChangesOverwriteThePeersCopy) {
    peer->GetValues().FindOrAdd(Symbol::FromName("npc_alert_level"))->SetInt(9);
    master->SetInt(Symbol::FromName("npc_alert_level"), 2);
    master->SetVector4(Symbol::FromName("target_blend_pos"), 1, 2, 3, 4);
    master->GetValues().FindOrAdd(Symbol::FromName("computed"))->BindInt([](void*) { return 5; }, nullptr);
    master->ReplicateChange(Symbol::FromName("computed"), *master->FindValue(Symbol::FromName("computed")));
    EXPECT_EQ(master->GetOperations().GetPendingCount(), 2u); // computed values are never queued
    EXPECT_TRUE(qel::NetObject::IsChanged(master));

    Send();
    EXPECT_EQ(PeerInt("npc_alert_level"), 2);
    const qel::Vector3 blend = peer->FindValue(Symbol::FromName("target_blend_pos"))->GetVector4();
    EXPECT_EQ(blend.w, 4.0f);
    EXPECT_EQ(peer->FindValue(Symbol::FromName("computed")), nullptr);
    EXPECT_EQ(master->GetOperations().GetPendingCount(), 0u);
    EXPECT_FALSE(qel::NetObject::IsChanged(master));
    // The peer queues nothing and is never marked.
    peer->ReplicateChange(Symbol::FromName("npc_alert_level"), *peer->FindValue(Symbol::FromName("npc_alert_level")));
    EXPECT_EQ(peer->GetOperations().GetPendingCount(), 0u);
    EXPECT_FALSE(qel::NetObject::IsChanged(peer));
    // A transfer with nothing pending is the count alone.
    EXPECT_EQ(Send(), 8u);
}

TEST_F(NamedValueReplicationTest, RulesHoldBackSmallAndFrequentChanges) {
    struct Step {
        uint32_t clockMs;
        NamedValue value;
        bool passes;
    };
    auto intValue = [](int32_t v) { NamedValue n; n.SetInt(v); return n; };
    auto floatValue = [](float v) { NamedValue n; n.SetFloat(v); return n; };
    auto vectorValue = [](float x) { NamedValue n; n.SetVector3(x, 0, 0); return n; };
    auto boolValue = [](bool b) { NamedValue n; n.SetBool(b); return n; };
    const struct {
        const char* what;
        bool hasRule;
        int32_t kind;
        float threshold;
        std::vector<Step> steps;
    } rows[] = {
        {"interval 0.5 s", true, 0, 0.5f,
         {{0, intValue(1), true}, {300, intValue(2), false}, {600, intValue(3), true}, {1100, intValue(4), true}}},
        {"absolute 1 on ints", true, 2, 1.0f, {{0, intValue(10), true}, {0, intValue(10), false}, {0, intValue(11), true}}},
        {"relative 10 on floats", true, 1, 10.0f,
         {{0, floatValue(50), true}, {0, floatValue(54), false}, {0, floatValue(56), true}}},
        {"relative 10 from almost 0", true, 1, 10.0f,
         {{0, floatValue(0.000001f), true}, {0, floatValue(0.0000011f), true}}},
        {"relative 10 on negative ints", true, 1, 10.0f,
         {{0, intValue(-200), true}, {0, intValue(-181), false}, {0, intValue(-180), true}}},
        {"relative on an int last sent as 0", true, 1, 50.0f, {{0, intValue(0), true}, {0, intValue(1), true}}},
        {"rule of kind 7", true, 7, 100.0f, {{0, intValue(1), true}, {0, intValue(1), true}}},
        {"no rule", false, 0, 0.0f, {{0, intValue(1), true}, {0, intValue(1), true}}},
        {"vectors under a change rule", true, 2, 100.0f, {{0, vectorValue(1), true}, {0, vectorValue(1), true}}},
        {"bools under a change rule", true, 2, 100.0f, {{0, boolValue(true), true}, {0, boolValue(true), true}}},
    };
    uint32_t nameCounter = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Symbol name = Symbol::FromName(("ruled" + std::to_string(++nameCounter)).c_str());
        if (row.hasRule) {
            W().rules[name.index] = {row.kind, row.threshold};
        }
        for (size_t i = 0; i < row.steps.size(); ++i) {
            W().clockMs = row.steps[i].clockMs;
            EXPECT_EQ(master->GetOperations().ShouldSend(name, row.steps[i].value), row.steps[i].passes) << i;
        }
    }
}

TEST_F(NamedValueReplicationTest, AnIntervalRuleDropsChangesUntilTheIntervalHasPassed) {
    const Symbol hint = Symbol::FromName("hint_prompt_active");
    W().rules[hint.index] = {NamedValueComponent::Rule_Interval, 0.5f};
    for (const auto& [clock, value, seen] :
         std::vector<std::tuple<uint32_t, int32_t, int32_t>>{{0, 1, 1}, {300, 2, 1}, {600, 3, 3}}) {
        W().clockMs = clock;
        master->SetInt(hint, value);
        Send();
        EXPECT_EQ(PeerInt("hint_prompt_active"), seen) << clock;
    }
}

TEST_F(NamedValueReplicationTest, APendingChangeIsOverwrittenWithoutCheckingItsRuleAgain) {
    const Symbol ammo = Symbol::FromName("low_ammo");
    W().rules[ammo.index] = {NamedValueComponent::Rule_Absolute, 5.0f};
    master->SetInt(ammo, 10);
    master->SetInt(ammo, 11); // below the rule's threshold, but the first change is still pending
    EXPECT_EQ(master->GetOperations().GetPendingCount(), 1u);
    EXPECT_EQ(master->GetOperations().FindPending(ammo)->GetInt(), 11);
    Send();
    EXPECT_EQ(PeerInt("low_ammo"), 11);
    master->SetInt(ammo, 12); // the rule now measures from 10
    EXPECT_EQ(master->GetOperations().GetPendingCount(), 0u);
}

TEST_F(NamedValueReplicationTest, LocalOnlyNamesAndMissingTablesDecideWhatIsQueued) {
    const Symbol breath = Symbol::FromName("player_breath");
    W().localOnly.insert(breath.index);
    W().rules[Symbol::FromName("rare").index] = {NamedValueComponent::Rule_Absolute, 100.0f};
    master->SetInt(breath, 1);
    EXPECT_EQ(master->GetOperations().GetPendingCount(), 0u);
    // Without the networking information every name is replicated with no rule.
    NamedValueComponent::SetReplicationTables({});
    master->SetInt(breath, 2);
    master->SetInt(Symbol::FromName("rare"), 1);
    master->SetInt(Symbol::FromName("rare"), 2);
    Send();
    EXPECT_EQ(PeerInt("player_breath"), 2);
    master->SetInt(Symbol::FromName("rare"), 3);
    Send();
    EXPECT_EQ(PeerInt("rare"), 3);
    // Without a session nothing is queued.
    W().session = false;
    master->SetInt(Symbol::FromName("rare"), 4);
    EXPECT_EQ(master->GetOperations().GetPendingCount(), 0u);
}

TEST_F(NamedValueReplicationTest, NamesTravelAsStartUpSymbolsCatalogueIndexesOrText) {
    // Names made at run time: one listed in the catalogue, one not (12 characters).
    const Symbol team = Symbol::FromName("team");
    const Symbol custom = Symbol::FromName("twelve_chars");
    ASSERT_GT(team.index, qel::SymbolManager::Get().GetStaticCount());
    master->SetInt(Symbol::FromIndex(2), 5);
    EXPECT_EQ(Send(), 8u + 1 + 16 + 192);
    master->SetInt(team, 6);
    EXPECT_EQ(Send(), 8u + 2 + 16 + 192);
    master->SetInt(custom, 7);
    NetBitStream stream;
    master->WriteDataSets(stream, false);
    EXPECT_EQ(stream.GetBitCount(), 8u + 2 + 8 + 96 + 192);

    // The receiver numbers its run-time names differently: it reads the name, not the sender's number.
    qel::SymbolManager* sender = qel::SymbolManager::Exchange(new qel::SymbolManager);
    const char* startUp[] = {"s1", "s2", "s3"};
    qel::SymbolManager::Get().LoadStaticTable(startUp, 3);
    Symbol::FromName("only_on_the_receiver");
    Symbol::FromName("another_receiver_name");
    EXPECT_NE(Symbol::FromName("twelve_chars").index, custom.index);
    EXPECT_TRUE(peer->ReadDataSets(stream, false));
    const NamedValue* received = peer->FindValue(Symbol::FromName("twelve_chars"));
    EXPECT_TRUE(received != nullptr && received->GetInt() == 7);
    qel::SymbolManager::Exchange(sender)->Release();
    sender->Release();
    EXPECT_EQ(PeerInt("team"), 6);
    EXPECT_EQ(peer->FindValue(Symbol::FromIndex(2))->GetInt(), 5);
}

TEST_F(NamedValueReplicationTest, ThreeHundredChangesArriveOverTwoTransfers) {
    for (int i = 0; i < 300; ++i) {
        master->SetInt(Symbol::FromName(("bulk" + std::to_string(i)).c_str()), i + 1);
    }
    EXPECT_EQ(master->GetOperations().GetPendingCount(), 300u);
    Send();
    EXPECT_EQ(master->GetOperations().GetPendingCount(), 45u);
    EXPECT_TRUE(qel::NetObject::IsChanged(master)); // the rest waits for the next send
    EXPECT_EQ(peer->GetValues().GetCount(), 255u);
    Send();
    EXPECT_EQ(master->GetOperations().GetPendingCount(), 0u);
    EXPECT_FALSE(qel::NetObject::IsChanged(master));
    ASSERT_EQ(peer->GetValues().GetCount(), 300u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(PeerInt(("bulk" + std::to_string(i)).c_str()), i + 1);
    }
}

// Writes operations by hand, as a damaged or hostile sender would.
struct NamedOperationWriter {
    NetBitStream stream;
    void Count(uint32_t n) { stream.WriteBits(n, 8); }
    void Static(uint32_t index) {
        stream.WriteBit(true);
        stream.WriteBits(index, 16);
    }
    void Catalogue(uint32_t index) {
        stream.WriteBit(false);
        stream.WriteBit(true);
        stream.WriteBits(index, 16);
    }
    void Text(const std::string& name) {
        stream.WriteBit(false);
        stream.WriteBit(false);
        stream.WriteBits(name.size(), 8);
        for (char c : name) {
            stream.WriteBits(uint8_t(c), 8);
        }
    }
    void Record(int32_t tag, int32_t value) {
        uint8_t record[24] = {};
        std::memcpy(record, &value, 4);
        std::memcpy(record + 16, &tag, 4);
        for (uint8_t byte : record) {
            stream.WriteBits(byte, 8);
        }
    }
};

TEST_F(NamedValueReplicationTest, BadOperationsAreSkippedAndTheRestApplied) {
    NamedOperationWriter w;
    w.Count(6);
    w.Catalogue(634); // past the catalogue
    w.Record(NamedValue::Tag_Int, 1);
    w.Static(60000); // beyond the start-up table
    w.Record(NamedValue::Tag_Int, 2);
    w.Text("computed");
    w.Record(NamedValue::Tag_ComputedInt, 3); // would make the receiver call an address from the network
    w.Text(std::string("nul\0name", 8));
    w.Record(NamedValue::Tag_Int, 4);
    w.Catalogue(531);
    w.Record(NamedValue::Tag_Int, 5);
    w.Text("arrived");
    w.Record(NamedValue::Tag_Float, 0);
    EXPECT_TRUE(peer->ReadDataSets(w.stream, false));
    EXPECT_EQ(PeerInt("team"), 5);
    EXPECT_NE(peer->FindValue(Symbol::FromName("arrived")), nullptr);
    EXPECT_EQ(peer->FindValue(Symbol::FromName("computed")), nullptr);
    EXPECT_EQ(peer->GetValues().GetCount(), 2u);
    ASSERT_EQ(NamedValueLogLines().size(), 4u);
    EXPECT_NE(NamedValueLogLines()[0].find("catalogue index 634"), std::string::npos) << NamedValueLogLines()[0];
    EXPECT_NE(NamedValueLogLines()[1].find("symbol 60000"), std::string::npos) << NamedValueLogLines()[1];
    EXPECT_NE(NamedValueLogLines()[2].find("value kind 7"), std::string::npos) << NamedValueLogLines()[2];
    EXPECT_NE(NamedValueLogLines()[3].find("null character"), std::string::npos) << NamedValueLogLines()[3];
}

TEST_F(NamedValueReplicationTest, AListThatEndsEarlyAppliesNothingPastTheBreak) {
    NamedOperationWriter whole;
    whole.Count(3);
    whole.Text("first");
    whole.Record(NamedValue::Tag_Int, 1);
    whole.Text("second");
    whole.Record(NamedValue::Tag_Int, 2);
    whole.Text("third");
    whole.Record(NamedValue::Tag_Int, 3);
    // The count takes 8 bits, "first" 242 (2 + 8 + 40 + 192), then "second" starts: its name ends at bit
    // 308 and its record at 500. Cut inside the second record, inside the second name, inside the count.
    constexpr uint32_t firstEnds = 8 + 2 + 8 + 40 + 192;
    ASSERT_EQ(whole.stream.GetBitCount(), firstEnds + 2 + 8 + 48 + 192 + 2 + 8 + 40 + 192);
    for (const uint32_t cut : {400u, 280u, 4u}) {
        SCOPED_TRACE(cut);
        for (const char* name : {"first", "second", "third"}) {
            peer->GetValues().Erase(Symbol::FromName(name));
        }
        NetBitStream cutStream(whole.stream.GetData().data(), cut);
        EXPECT_FALSE(peer->ReadDataSets(cutStream, false));
        EXPECT_EQ(PeerInt("second"), -1);
        EXPECT_EQ(PeerInt("third"), -1);
        EXPECT_EQ(PeerInt("first"), cut >= firstEnds ? 1 : -1);
    }
}

} // namespace
