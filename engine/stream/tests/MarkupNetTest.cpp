// The markup manager's replication between a host's and a client's manager in one process: requests go to
// the host through the RPC table and the lists come back through the data sets (host writes, client reads).
#include "engine/core/net/NetBitStream.h"
#include "engine/core/net/NetRPCTable.h"
#include "engine/instance/InstanceArray.h"
#include "engine/stream/MarkupManager.h"
#include "engine/stream/StreamUnitInternal.h"
#include "engine/stream/tests/MarkupTestSupport.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

using markuptest::Polyline;
using markuptest::ScopedMarkupHooks;
using markuptest::TestMarkupManager;
using markuptest::V;
using qel::NetBitStream;
using qel::Vector3;

constexpr uint64_t HostPlayer = 1;
constexpr uint64_t ClientPlayer = 2;

bool g_netTestSession = true;
bool g_netTestAsClient = false;
int32_t g_netTestZipLimit = 8;
std::vector<uint64_t> g_netTestRidden;
int g_netTestOwnedReports = 0;

struct SentCall {
    uint32_t number;
    NetBitStream parameters;
};
std::vector<SentCall> g_netTestSent;
std::vector<std::string> g_netTestMessages;

void RecordNetTestMessage(const char* text) {
    g_netTestMessages.emplace_back(text);
}

class MarkupNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_netTestSession = true;
        g_netTestAsClient = false;
        g_netTestZipLimit = 8;
        g_netTestRidden.clear();
        g_netTestSent.clear();
        g_netTestMessages.clear();
        qel::NetSessionQueries queries;
        queries.hasSession = [] { return g_netTestSession; };
        queries.isSessionClient = [] { return g_netTestAsClient; };
        queries.getHostId = [] { return HostPlayer; };
        qel::SetNetSessionQueries(queries);
        qel::SetNetRPCHostSender([](uint32_t number, const NetBitStream& parameters) {
            g_netTestSent.push_back(SentCall{number, parameters});
        });
        previousMarkupSink = SetMarkupMessageSink(&RecordNetTestMessage);
        previousNetSink = qel::SetNetMessageSink(&RecordNetTestMessage);
        host.BecomeMaster();
        client.BecomeDuplicate();
    }
    void TearDown() override {
        qel::SetNetSessionQueries({});
        qel::SetNetRPCHostSender(nullptr);
        SetMarkupMessageSink(previousMarkupSink);
        qel::SetNetMessageSink(previousNetSink);
        qel::NetObject::ClearChanged();
    }

    static MarkupGameHooks Hooks() {
        MarkupGameHooks hooks;
        hooks.getZipLineSettings = [](const qel::StreamUnit*, int32_t& limit, const void*& cable) {
            limit = g_netTestZipLimit;
            cable = nullptr;
            return true;
        };
        hooks.isAttachedByPlayer = [](uint64_t id) {
            for (uint64_t ridden : g_netTestRidden) {
                if (ridden == id) {
                    return true;
                }
            }
            return false;
        };
        return hooks;
    }

    // The host's pump runs every call the client sent.
    void DeliverCalls() {
        g_netTestAsClient = false;
        std::vector<SentCall> calls;
        calls.swap(g_netTestSent);
        for (SentCall& call : calls) {
            call.parameters.ResetRead();
            EXPECT_TRUE(qel::DispatchNetRPC(call.number, ClientPlayer, call.parameters));
        }
    }

    // The host's data sets as the client receives them; then the client's network update.
    bool SendToClient(bool fullState = false) {
        g_netTestAsClient = false;
        NetBitStream stream;
        host.WriteDataSets(stream, fullState);
        g_netTestAsClient = true;
        const bool read = client.ReceiveDataSets(stream, HostPlayer, fullState);
        client.UpdateNet();
        g_netTestAsClient = false;
        return read;
    }

    std::vector<uint64_t> ZipIds(const MarkupManager& manager) {
        std::vector<uint64_t> ids;
        for (uint32_t n = 0; n < manager.GetZipLineCount(); ++n) {
            ids.push_back(manager.GetZipLine(n)->m_uniqueID);
        }
        return ids;
    }

    // A level markup present on both peers under the same unique ID.
    std::pair<Markup*, Markup*> SharedMarkup(uint64_t uniqueID) {
        Markup* onHost = host.CreateBoxMarkup(V(float(uniqueID % 100), 0, 0), V(1, 1, 1), false);
        Markup* onClient = client.CreateBoxMarkup(V(float(uniqueID % 100), 0, 0), V(1, 1, 1), false);
        onHost->m_uniqueID = uniqueID;
        onClient->m_uniqueID = uniqueID;
        return {onHost, onClient};
    }

    ScopedMarkupHooks hooks{Hooks()};
    MarkupMessageSink previousMarkupSink = nullptr;
    qel::NetMessageSink previousNetSink = nullptr;
    TestMarkupManager host; // made first: the global manager, which the RPC handlers reach
    TestMarkupManager client;
};

TEST_F(MarkupNetTest, ClientZipLineGoesToTheHostAndComesBackThroughTheList) {
    ASSERT_EQ(GetMarkupManager(), &host);
    g_netTestAsClient = true;
    client.AddZipLine(V(0, 0, 10), V(20, 0, 0), 0);
    EXPECT_EQ(client.GetZipLineCount(), 0u) << "a client's request is never applied locally";
    ASSERT_EQ(g_netTestSent.size(), 1u);
    EXPECT_EQ(g_netTestSent[0].number, 47u);
    EXPECT_STREQ(qel::GetNetRPCName(47), "MarkupManager::RPC_AddZipLine");
    EXPECT_EQ(g_netTestSent[0].parameters.GetBitCount(), 128u + 128u + 64u);

    DeliverCalls();
    ASSERT_EQ(host.GetZipLineCount(), 1u);
    const Markup* made = host.GetZipLine(0);
    EXPECT_EQ(made->m_flags, MarkupManager::ZipLineFlags);
    EXPECT_EQ(made->m_data->type, MarkupType_Zipline);
    EXPECT_EQ(made->GetSegmentPos(1).x, 20.0f);
    EXPECT_EQ(made->m_data->centre.z, 5.0f);
    EXPECT_TRUE(qel::NetObject::IsChanged(&host));
    ASSERT_EQ(host.GetZipLineListDataSet().GetEntries().size(), 1u);

    ASSERT_TRUE(SendToClient());
    ASSERT_EQ(ZipIds(client), ZipIds(host));
    const Markup* mirrored = client.GetZipLine(0);
    EXPECT_EQ(mirrored->GetSegmentPos(0).z, 10.0f);
    EXPECT_EQ(mirrored->GetSegmentPos(1).x, 20.0f);

    // The same list again changes nothing.
    ASSERT_TRUE(SendToClient(true));
    EXPECT_EQ(client.GetZipLine(0), mirrored);
    EXPECT_EQ(client.GetZipLineCount(), 1u);

    // Without a session the manager acts locally and sends nothing.
    g_netTestSession = false;
    TestMarkupManager alone;
    alone.AddZipLine(V(0, 0, 0), V(1, 0, 0), 0);
    EXPECT_EQ(alone.GetZipLineCount(), 1u);
    EXPECT_TRUE(g_netTestSent.empty());
}

TEST_F(MarkupNetTest, EvictionSkipsZipLinesInUse) {
    g_netTestZipLimit = 3;
    for (int i = 0; i < 3; ++i) {
        host.AddZipLine(V(0, float(i), 0), V(5, float(i), 0), 0);
    }
    const std::vector<uint64_t> first = ZipIds(host);
    g_netTestRidden = {first[0]};
    host.AddZipLine(V(0, 9, 0), V(5, 9, 0), 0);
    const std::vector<uint64_t> after = ZipIds(host);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], first[0]) << "the ridden zip line stays";
    EXPECT_EQ(after[1], first[2]) << "the oldest free one (the second) goes";
    std::vector<uint64_t> listed;
    for (const ZipLineEntry& entry : host.GetZipLineListDataSet().GetEntries()) {
        listed.push_back(entry.uniqueID);
    }
    EXPECT_EQ(listed, after) << "the list follows the nodes";
    EXPECT_EQ(host.FindMarkup(first[1]), nullptr);

    // Every zip line ridden: nothing is made.
    g_netTestRidden = after;
    host.AddZipLine(V(0, 20, 0), V(5, 20, 0), 0);
    EXPECT_EQ(ZipIds(host), after);

    // No level record: limit 0, no zip lines.
    g_netTestZipLimit = 0;
    host.ClearZipLines();
    host.AddZipLine(V(0, 0, 0), V(5, 0, 0), 0);
    EXPECT_EQ(host.GetZipLineCount(), 0u);
    EXPECT_TRUE(host.GetZipLineListDataSet().GetEntries().empty());
}

TEST_F(MarkupNetTest, ResyncKeepsTheCommonPrefixAndRecreatesTheRest) {
    for (int i = 0; i < 3; ++i) {
        host.AddZipLine(V(0, float(i), 0), V(5, float(i), 0), 0);
    }
    const std::vector<uint64_t> abc = ZipIds(host);
    ASSERT_TRUE(SendToClient());
    ASSERT_EQ(ZipIds(client), abc);
    Markup* a = client.GetZipLine(0);
    Markup* c = client.GetZipLine(2);

    host.RemoveZipLine(abc[1]);
    host.AddZipLine(V(0, 7, 0), V(5, 7, 0), 0);
    const std::vector<uint64_t> acd = ZipIds(host);
    ASSERT_EQ(acd.size(), 3u);
    ASSERT_TRUE(SendToClient());
    EXPECT_EQ(ZipIds(client), acd);
    EXPECT_EQ(client.GetZipLine(0), a);
    EXPECT_EQ(client.GetZipLine(1), c);
    EXPECT_EQ(client.FindMarkup(abc[1]), nullptr);
    EXPECT_EQ(client.GetZipLine(2)->GetSegmentPos(0).y, 7.0f);

    // An owned zip line waits on the client until its owner (with its component) exists there.
    InstanceArray::Get().Setup("InstanceArray");
    MarkupGameHooks owned = Hooks();
    owned.hasDynamicMarkupComponent = [](const Instance*) { return true; };
    owned.onOwnedZipLineCreated = [](Instance*, Markup*, const Vector3&, const Vector3&) { ++g_netTestOwnedReports; };
    ScopedMarkupHooks ownedHooks(owned);
    host.AddZipLine(V(0, 8, 0), V(5, 8, 0), 0x77);
    ASSERT_TRUE(SendToClient());
    EXPECT_EQ(ZipIds(client), acd);
    Instance* owner = InstanceArray::Get().Alloc();
    owner->SetUniqueID(0x77);
    g_netTestAsClient = true;
    client.UpdateNet();
    EXPECT_EQ(ZipIds(client), ZipIds(host));
    EXPECT_EQ(g_netTestOwnedReports, 1);
    InstanceArray::Get().Clear();
}

TEST_F(MarkupNetTest, EnabledStatesTravelFromTheHost) {
    auto [hostMarkup, clientMarkup] = SharedMarkup(0x5001);

    // A client's change goes to the host (RPC 48) and not into its own list.
    g_netTestAsClient = true;
    clientMarkup->Disable();
    EXPECT_EQ(client.GetMarkupListDataSet().GetList().GetCount(), 0u);
    ASSERT_EQ(g_netTestSent.size(), 1u);
    EXPECT_EQ(g_netTestSent[0].number, 48u);
    EXPECT_STREQ(qel::GetNetRPCName(48), "MarkupManager::RPC_SetMarkupBoxEnabled");
    DeliverCalls();
    EXPECT_FALSE(hostMarkup->IsEnabled());
    ASSERT_EQ(host.GetMarkupListDataSet().GetList().GetCount(), 1u);
    EXPECT_NE(hostMarkup->m_state & Markup::State_HasNetEntry, 0);

    // The host's re-enable arrives: one entry with enabled 1.
    clientMarkup->m_flags |= Markup::Flag_Disabled;
    hostMarkup->Enable();
    ASSERT_TRUE(SendToClient());
    EXPECT_TRUE(clientMarkup->IsEnabled());
    ASSERT_EQ(client.GetMarkupListDataSet().GetList().GetCount(), 1u);
    EXPECT_EQ(client.GetMarkupListDataSet().GetList()[0].enabled, 1);

    // An RPC 48 for an ID no live markup carries is ignored.
    NetBitStream unknown;
    unknown.WriteBits(0x9999, 64);
    unknown.WriteBit(false);
    EXPECT_TRUE(qel::DispatchNetRPC(48, ClientPlayer, unknown));
    EXPECT_EQ(host.GetMarkupListDataSet().GetList().GetCount(), 1u);
    EXPECT_TRUE(hostMarkup->IsEnabled());

    // Freeing the markup erases its entry on both sides.
    host.FreeMarkup(hostMarkup);
    EXPECT_EQ(host.GetMarkupListDataSet().GetList().GetCount(), 0u);
    ASSERT_TRUE(SendToClient());
    EXPECT_EQ(client.GetMarkupListDataSet().GetList().GetCount(), 0u);

    // Without a session nothing is recorded.
    g_netTestSession = false;
    auto [loneHost, loneClient] = SharedMarkup(0x5002);
    (void)loneClient;
    loneHost->Disable();
    EXPECT_EQ(host.GetMarkupListDataSet().GetList().GetCount(), 0u);
}

TEST_F(MarkupNetTest, DisableThenEnableLogsOrResendsByTheThirdRule) {
    struct Case {
        int others;
        bool fullResend;
    };
    for (const Case& c : {Case{5, false}, Case{4, true}}) {
        SCOPED_TRACE(c.others);
        TestMarkupManager manager;
        manager.BecomeMaster();
        for (int i = 0; i < c.others; ++i) {
            Markup* other = manager.CreateBoxMarkup(V(0, 0, 0), V(1, 1, 1), false);
            other->m_uniqueID = 0x100 + uint64_t(i);
            other->Disable();
        }
        NetBitStream flush;
        manager.GetMarkupListDataSet().Transfer(flush, qel::NetDataSet::Direction_Write, false);
        Markup* markup = manager.CreateBoxMarkup(V(0, 0, 0), V(1, 1, 1), false);
        markup->m_uniqueID = 0x42;
        markup->Disable();
        markup->Enable();
        const auto& list = manager.GetMarkupListDataSet().GetList();
        ASSERT_EQ(list.GetCount(), uint32_t(c.others + 1));
        EXPECT_EQ(list[uint32_t(c.others)].enabled, 1);
        EXPECT_EQ(list.IsFullResend(), c.fullResend);
        if (!c.fullResend) {
            ASSERT_EQ(list.GetLog().size(), 2u);
            EXPECT_EQ(list.GetLog()[0].op, 3);
            EXPECT_EQ(list.GetLog()[1].op, 2);
            EXPECT_EQ(list.GetLog()[1].index, c.others);
        }
    }
}

TEST_F(MarkupNetTest, FullTransferKeepsEveryEntryPastTheSevenBitCount) {
    for (const uint32_t count : {126u, 127u, 130u, 300u}) {
        SCOPED_TRACE(count);
        TestMarkupManager sender;
        TestMarkupManager receiver;
        sender.BecomeMaster();
        receiver.BecomeDuplicate();
        std::vector<Markup*> received;
        for (uint32_t i = 0; i < count; ++i) {
            Markup* s = sender.CreateBoxMarkup(V(0, 0, 0), V(1, 1, 1), false);
            Markup* r = receiver.CreateBoxMarkup(V(0, 0, 0), V(1, 1, 1), false);
            s->m_uniqueID = r->m_uniqueID = 0x7000 + i;
            s->Disable();
            received.push_back(r);
        }
        NetBitStream stream;
        sender.WriteConstruction(stream);
        uint64_t classId = 0;
        ASSERT_TRUE(stream.ReadBits(classId, 8));
        EXPECT_EQ(classId, 6u);
        ASSERT_TRUE(receiver.ReadDataSets(stream, true));
        ASSERT_EQ(receiver.GetMarkupListDataSet().GetList().GetCount(), count);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(receiver.GetMarkupListDataSet().GetList()[i].uniqueID, 0x7000 + i);
            EXPECT_FALSE(received[i]->IsEnabled()) << i;
        }
        EXPECT_TRUE(sender.GetMarkupListDataSet().GetList().IsFullResend())
            << "the regular peers get the whole list next";
    }
}

// A change log written by hand: has-changes, not full, has-log, the count, then {op, index, element}.
NetBitStream ChangeLog(std::initializer_list<std::pair<uint32_t, uint32_t>> operations, uint32_t count,
                       uint64_t uniqueID) {
    NetBitStream stream;
    stream.WriteBit(true);
    stream.WriteBit(false);
    stream.WriteBit(true);
    stream.WriteBits(count, 32);
    for (const auto& [op, index] : operations) {
        stream.WriteBits(op, 3);
        stream.WriteBit(index < 256);
        stream.WriteBits(index, index < 256 ? 8 : 32);
        MarkupEnableEntry entry;
        entry.uniqueID = uniqueID;
        uint8_t bytes[16];
        std::memcpy(bytes, &entry, 16);
        for (uint8_t byte : bytes) {
            stream.WriteBits(byte, 8);
        }
    }
    return stream;
}

TEST_F(MarkupNetTest, BadChangeLogsAndSendersChangeNothing) {
    auto [hostMarkup, clientMarkup] = SharedMarkup(0x6001);
    hostMarkup->Disable();
    ASSERT_TRUE(SendToClient());
    ASSERT_EQ(client.GetMarkupListDataSet().GetList().GetCount(), 1u);
    ASSERT_FALSE(clientMarkup->IsEnabled());

    struct Case {
        const char* name;
        NetBitStream stream;
        const char* reason;
    };
    Case cases[] = {
        {"operation 5", ChangeLog({{3, 0}, {5, 0}}, 2, 0x6002), "not 2, 3 or 4"},
        {"overwrite past the list", ChangeLog({{2, 1}}, 1, 0x6001), "names index 1 of a list of 1"},
        {"erase far past the list", ChangeLog({{4, 300}}, 1, 0x6001), "names index 300"},
        {"ends early", ChangeLog({{2, 0}}, 2, 0x6001), "more than its data holds"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_netTestMessages.clear();
        EXPECT_FALSE(client.GetMarkupListDataSet().Transfer(c.stream, 0, false));
        ASSERT_EQ(g_netTestMessages.size(), 1u);
        EXPECT_NE(g_netTestMessages[0].find(c.reason), std::string::npos) << g_netTestMessages[0];
        ASSERT_EQ(client.GetMarkupListDataSet().GetList().GetCount(), 1u);
        EXPECT_EQ(client.GetMarkupListDataSet().GetList()[0].enabled, 0);
        EXPECT_FALSE(clientMarkup->IsEnabled());
    }

    // A truncated zip-line list and one from a peer that is not the host change nothing.
    host.AddZipLine(V(0, 0, 0), V(5, 0, 0), 0);
    NetBitStream fromHost;
    host.GetZipLineListDataSet().Transfer(fromHost, qel::NetDataSet::Direction_Write, false);
    NetBitStream cut(fromHost.GetData().data(), fromHost.GetBitCount() - 8);
    g_netTestMessages.clear();
    EXPECT_FALSE(client.GetZipLineListDataSet().Transfer(cut, 0, false));
    EXPECT_EQ(g_netTestMessages.size(), 1u);
    EXPECT_TRUE(client.GetZipLineListDataSet().GetEntries().empty());

    hostMarkup->Enable();
    NetBitStream stream;
    host.WriteDataSets(stream, false);
    g_netTestMessages.clear();
    EXPECT_FALSE(client.ReceiveDataSets(stream, ClientPlayer + 1, false));
    ASSERT_EQ(g_netTestMessages.size(), 1u);
    EXPECT_NE(g_netTestMessages[0].find("not the session host"), std::string::npos);
    EXPECT_FALSE(clientMarkup->IsEnabled());
    EXPECT_TRUE(client.GetZipLineListDataSet().GetEntries().empty());

    // Short RPC parameters are ignored with a message.
    NetBitStream shortCall;
    shortCall.WriteBits(1, 40);
    g_netTestMessages.clear();
    qel::DispatchNetRPC(47, ClientPlayer, shortCall);
    EXPECT_EQ(host.GetZipLineCount(), 1u);
    EXPECT_EQ(g_netTestMessages.size(), 1u);
}

} // namespace

namespace {

// Without a game hook, the zip-line limit and cable come from the main unit's level header, and a main
// unit without level data (or no main unit) allows none.
TEST(MarkupZipLineSettingsTest, ReadFromTheMainUnitsLevelHeader) {
    ScopedMarkupHooks hooks; // no zip-line settings hook
    qel::UnitLevelData level{};
    level.zipLineLimit = 2;
    level.zipLineCable[0] = 0x5A;
    qel::StreamUnit* unit = qel::StreamUnit::GetUnit(0);
    ASSERT_NE(unit, nullptr);
    qel::StreamUnitAccess::State(unit) = qel::StreamUnit::State_Loaded;
    qel::StreamUnitAccess::UnitId(unit) = 77;
    strcpy(qel::StreamUnitAccess::Name(unit), "zip_unit");
    qel::StreamUnitAccess::LevelData(unit) = &level;
    qel::SetMainUnit(77, "zip_unit");

    struct Case {
        const char* what;
        bool withLevel;
        uint32_t expected;
    };
    for (const Case& c : {Case{"limit from the header", true, 2u}, Case{"no level data: none", false, 0u}}) {
        qel::StreamUnitAccess::LevelData(unit) = c.withLevel ? &level : nullptr;
        TestMarkupManager manager;
        for (int i = 0; i < 3; ++i) {
            manager.AddZipLine(V(0, float(i), 0), V(5, float(i), 0), 0);
        }
        EXPECT_EQ(manager.GetZipLineCount(), c.expected) << c.what;
        if (c.expected > 0) {
            EXPECT_EQ(manager.GetZipLine(0)->m_data->cableDescription, static_cast<const void*>(level.zipLineCable))
                << "each zip line is given the header's cable description";
        }
    }
    qel::StreamUnitAccess::LevelData(unit) = nullptr;
    qel::StreamUnit::ResetAll();
}

} // namespace
