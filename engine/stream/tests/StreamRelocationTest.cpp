#include "engine/core/net/NetBitStream.h"
#include "engine/instance/GameNotifier.h"
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/WorldRelocationRecord.h"
#include "engine/object/ObjectZone.h"
#include "engine/stream/StreamRelocation.h"
#include "engine/stream/StreamUnitInternal.h"
#include "engine/stream/WorldOriginShift.h"
#include "engine/stream/tests/StreamSignalTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace qel {
namespace {

using streamtest::SignalAt;
using streamtest::SignalUnitWorld;

void ExpectAt(const Vector3& v, float x, float y, float z, const std::string& what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

std::string Text(const Vector3& v) {
    char text[96];
    snprintf(text, sizeof(text), "(%g %g %g)", double(v.x), double(v.y), double(v.z));
    return text;
}

// What the relocation tells the systems outside the stream library, recorded in order; the cell groups,
// level instances, base heights and the session are the test's to set.
struct RelocationFakes {
    std::vector<std::string> calls;
    std::map<uint32_t, Vector3> cameraSums;
    std::map<const StreamUnit*, UnitCellGroupInfo> cellGroups;
    bool session = false;
    bool host = false;
    uint64_t hostId = 0;
    std::vector<std::vector<uint8_t>> sent;
};
RelocationFakes* g_fakes = nullptr;

void Record(const std::string& call) {
    g_fakes->calls.push_back(call);
}

RelocationServices FakeServices() {
    RelocationServices s;
    s.addCameraUnitOffset = [](uint32_t unit, const Vector3& o) { g_fakes->cameraSums[unit] = g_fakes->cameraSums[unit] + o; };
    s.getUnitCellGroup = [](const StreamUnit* unit, UnitCellGroupInfo* out) {
        auto it = g_fakes->cellGroups.find(unit);
        if (it == g_fakes->cellGroups.end()) {
            return false;
        }
        *out = it->second;
        return true;
    };
    s.waitForScene = [] { Record("waitForScene"); };
    s.moveUnitCellGroup = [](StreamUnit* unit, const Vector3& o) {
        Record(std::string("moveCellGroup ") + unit->GetName() + " " + Text(o));
        g_fakes->cellGroups[unit].translation = g_fakes->cellGroups[unit].translation + o;
    };
    s.setCellGroupMovedFlag = [] { Record("cellGroupMoved"); };
    s.recreateUnitCellGroup = [](StreamUnit* unit) { Record(std::string("recreateCellGroup ") + unit->GetName()); };
    s.refreshUnitScene = [](StreamUnit* unit) { Record(std::string("refreshScene ") + unit->GetName()); };
    s.shiftOwnedPlacements = [](Instance*, const Vector3& o) { Record("placements " + Text(o)); };
    s.shiftUnitTimelines = [](uint32_t, const Vector3&) { Record("timelines"); };
    s.shiftUnitSoundEmitters = [](uint32_t, const Vector3&) { Record("soundEmitters"); };
    s.raiseUnitTransition = [](uint32_t unit, int32_t kind) {
        Record("transition " + std::to_string(unit) + " kind " + std::to_string(kind));
    };
    s.refreshAnimationWorld = [] { Record("animationWorld"); };
    s.isSessionRunning = [] { return g_fakes->session; };
    s.isSessionHost = [] { return g_fakes->host; };
    s.getSessionHostId = [] { return g_fakes->hostId; };
    s.sendRelocateWorld = [](const NetBitStream& p) { g_fakes->sent.push_back(p.GetData()); };
    return s;
}

struct RecordingNotifier : IGameNotifier {
    void OnUnitRelocated(uint32_t unitId, const Vector3& offset) override {
        Record("unitRelocated " + std::to_string(unitId) + " " + Text(offset));
    }
    void OnWorldAboutToRelocate(const Vector3& offset) override { Record("worldAboutToRelocate " + Text(offset)); }
};

// Alpha's signal 11 at (1000, 0, 0) joins beta's signal 21 at (0, -500, 0): beta placed against alpha sits
// at (1000, 500, 0). Beta's level follows the main unit.
void DescribePair(std::vector<ashdata::UnitZoneBuilder>& units) {
    const uint16_t alpha = SignalUnitWorld::Id(0), beta = SignalUnitWorld::Id(1);
    units.emplace_back(alpha, "unit_alpha");
    units.back().AddSignal(SignalAt(11, 1000, 0, 0, beta, "unit_beta", 21));
    units.emplace_back(beta, "unit_beta");
    units.back().Level().flags |= UnitLevelFlag_FollowsMainUnit;
    units.back().AddSignal(SignalAt(21, 0, -500, 0, alpha, "unit_alpha", 11));
    units.emplace_back(SignalUnitWorld::Id(2), "unit_gamma");
}

class StreamRelocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_fakes = &fakes;
        SetRelocationServices(FakeServices());
        SetGameNotifier(&notifier);
        ResetWorldRelocation();
        WorldRelocationRecord::Reset();
        alpha = world.Load("unit_alpha");
        beta = world.Load("unit_beta");
        gamma = world.Load("unit_gamma");
        ASSERT_NE(alpha, nullptr);
        ASSERT_NE(beta, nullptr);
        ASSERT_NE(gamma, nullptr);
        SetMainUnit(int32_t(alpha->GetUnitID()), alpha->GetName());
        for (StreamUnit* unit : {alpha, beta, gamma}) {
            savedLevelInstances.push_back(StreamUnitAccess::LevelInstance(unit));
        }
    }
    // Makes the instance the unit's level instance for the test (the unit's own is put back at the end).
    static void SetLevelInstance(StreamUnit* unit, const Instance* instance) {
        StreamUnitAccess::LevelInstance(unit) = instance != nullptr ? instance->GetHandle() : 0;
    }
    void TearDown() override {
        for (size_t i = 0; i < savedLevelInstances.size(); ++i) {
            if (StreamUnit* unit = StreamUnit::FindByID(SignalUnitWorld::Id(uint32_t(i)), false)) {
                StreamUnitAccess::LevelInstance(unit) = savedLevelInstances[i];
            }
        }
        SetStreamFocusCount(0);
        SetStreamRelocationPending(false);
        for (Instance* instance : made) {
            instance->SetObjectZone(nullptr);
            table.Free(instance);
        }
        SetRelocationServices({});
        SetGameNotifier(nullptr);
        ResetWorldRelocation();
        Instance::SetMoveHooks({});
        PumpStreaming();
        g_fakes = nullptr;
    }
    Instance* MakeInstance(const StreamUnit* unit, const Vector3& position) {
        Instance* instance = table.Alloc();
        made.push_back(instance);
        instance->SetLifecycleState(Instance::LIFECYCLE_LIVE);
        instance->SetObjectZone(&zone);
        instance->m_streamUnitId = uint16_t(unit->GetUnitID());
        instance->m_position = position;
        instance->m_prevPosition = position;
        return instance;
    }

    RelocationFakes fakes;
    RecordingNotifier notifier;
    SignalUnitWorld world{&DescribePair};
    InstanceArray& table = InstanceArray::Get();
    ObjectZone zone{nullptr};
    StreamUnit* alpha = nullptr;
    StreamUnit* beta = nullptr;
    StreamUnit* gamma = nullptr;
    std::vector<uint64_t> savedLevelInstances;
    std::vector<Instance*> made;
};

TEST_F(StreamRelocationTest, ARelocatedUnitMovesItsCellGroupAndInstancesAndATinyOffsetOnlyTheCameraSum) {
    fakes.cellGroups[alpha] = UnitCellGroupInfo{};
    Instance* inside = MakeInstance(alpha, {1, 2, 3, 0});
    Instance* outside = MakeInstance(beta, {1, 2, 3, 0});

    StreamUnit::Relocate(alpha, {100, -50, 0, 0});
    ExpectAt(StreamUnit::GetOffset(alpha), 100, -50, 0, "unit offset");
    ExpectAt(fakes.cellGroups[alpha].translation, 100, -50, 0, "cell group");
    ExpectAt(inside->m_position, 101, -48, 3, "instance of the unit");
    ExpectAt(outside->m_position, 1, 2, 3, "instance of another unit");
    ExpectAt(fakes.cameraSums[alpha->GetUnitID()], 100, -50, 0, "camera sum");
    const std::string id = std::to_string(alpha->GetUnitID());
    EXPECT_EQ(fakes.calls, (std::vector<std::string>{"waitForScene", "moveCellGroup unit_alpha (100 -50 0)",
                                                     "unitRelocated " + id + " (100 -50 0)", "timelines",
                                                     "soundEmitters"}));

    fakes.calls.clear();
    StreamUnit::Relocate(alpha, {0.00001f, 0, -0.00001f, 0});
    EXPECT_TRUE(fakes.calls.empty());
    ExpectAt(StreamUnit::GetOffset(alpha), 100, -50, 0, "unit offset unchanged");
    ExpectAt(inside->m_position, 101, -48, 3, "instance unchanged");
    EXPECT_FLOAT_EQ(fakes.cameraSums[alpha->GetUnitID()].x, 100.00001f);
    EXPECT_FLOAT_EQ(fakes.cameraSums[alpha->GetUnitID()].z, -0.00001f);
}

TEST_F(StreamRelocationTest, APlacedCellGroupMovesOnlyByWhatItLacksOfTheOffset) {
    Instance* level = MakeInstance(alpha, {10, 0, 0, 0});
    struct Case {
        const char* name;
        bool withLevelInstance;
        Vector3 translation; // of the placed cell group
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"no level instance", false, {0, 0, 0, 0}, {"waitForScene"}},
        {"already there", true, {110, 0, 0, 0}, {"waitForScene"}},
        {"partly there", true, {40, 0, 0, 0}, {"waitForScene", "cellGroupMoved", "moveCellGroup unit_alpha (70 0 0)"}},
    };
    for (const Case& c : cases) {
        fakes.cellGroups[alpha] = UnitCellGroupInfo{true, c.translation};
        SetLevelInstance(alpha, c.withLevelInstance ? level : nullptr);
        level->m_position = {10, 0, 0, 0};
        fakes.calls.clear();
        StreamUnit::Relocate(alpha, {100, 0, 0, 0});
        std::vector<std::string> cellGroupCalls; // the calls before the unit is reported relocated
        for (const std::string& call : fakes.calls) {
            if (call.rfind("unitRelocated", 0) == 0) {
                break;
            }
            cellGroupCalls.push_back(call);
        }
        EXPECT_EQ(cellGroupCalls, c.calls) << c.name;
    }
}

TEST_F(StreamRelocationTest, OnlyARealBaseHeightFollowsTheOffset) {
    const float cases[][2] = {{100.0f, 125.0f}, {16384000.0f, 16384000.0f}, {-16384000.0f, -16384000.0f},
                              {-16383999.0f, -16383974.0f}};
    StreamLevelRecord* record = alpha->GetLevelRecord();
    ASSERT_NE(record, nullptr);
    for (const auto& c : cases) {
        record->baseHeight = c[0];
        StreamUnit::Relocate(alpha, {0, 0, 25, 0});
        EXPECT_FLOAT_EQ(record->baseHeight, c[1]) << c[0];
    }
}

TEST_F(StreamRelocationTest, AUnitFollowingTheMainUnitIsReplacedAndItsLevelInstanceLightsMove) {
    static std::vector<std::string>* s_lights = nullptr;
    std::vector<std::string> lights;
    s_lights = &lights;
    Instance::MoveHooks hooks;
    hooks.shiftLights = [](Instance* instance, const Vector3& o) {
        s_lights->push_back(std::to_string(instance->GetUniqueID()) + " " + Text(o));
    };
    Instance::SetMoveHooks(hooks);
    Instance* betaLevel = MakeInstance(beta, {0, 0, 0, 0});
    betaLevel->m_uniqueID = 77;
    Instance* lamp = MakeInstance(beta, {0, 0, 0, 0});
    lamp->m_uniqueID = 78;
    betaLevel->m_spawned.PushBack(lamp->GetHandle());
    SetLevelInstance(beta, betaLevel);

    StreamReplaceAgainstMain();
    ExpectAt(StreamUnit::GetOffset(beta), 1000, 500, 0, "beta placed against alpha");
    ExpectAt(StreamUnit::GetOffset(alpha), 0, 0, 0, "the main unit stays");
    EXPECT_EQ(lights, (std::vector<std::string>{"77 (1000 500 0)", "78 (1000 500 0)"}));
    EXPECT_EQ(fakes.calls.front(), "recreateCellGroup unit_beta");
    EXPECT_EQ(fakes.calls.back(), "placements (1000 500 0)");

    // Once placed, a second pass finds nothing to do.
    lights.clear();
    fakes.calls.clear();
    StreamReplaceAgainstMain();
    EXPECT_TRUE(lights.empty());
    EXPECT_TRUE(fakes.calls.empty());
}

std::vector<std::string> QueueText() {
    std::vector<std::string> text;
    for (uint32_t i = 0; i < GetStreamRequestCount(); ++i) {
        const StreamRequest* r = GetStreamRequest(i);
        text.push_back((r->kind == StreamRequest::Kind_Load ? "load " : "dump ") + std::to_string(r->unitId) +
                       (r->kind == StreamRequest::Kind_Load
                            ? " from " + std::to_string(r->sourceUnitId) + " signal " + std::to_string(r->signalIndex)
                            : ""));
    }
    return text;
}

TEST_F(StreamRelocationTest, TheFocusUpdateKeepsWhatTheFocusWantsAndReplacesUnitsAfterAMainUnitChange) {
    const uint32_t a = alpha->GetUnitID(), b = beta->GetUnitID(), g = gamma->GetUnitID();
    SetStreamFocusCount(1);
    StreamFocus* focus = GetStreamFocus(0);
    focus->unitId = a;
    focus->changed = 0;
    const uint32_t generation = GetStreamGeneration();
    StreamFocusUpdate();
    EXPECT_EQ(GetStreamGeneration(), generation) << "nothing without a changed focus";

    // The main unit changed: beta is re-placed against it; alpha and beta (behind alpha's signal) are kept,
    // gamma is dumped by the keep pass, and the queued load nobody wants is dropped.
    focus->changed = 1;
    SetStreamRelocationPending(true);
    StreamQueueLoad(4242, 0, 0);
    ASSERT_EQ(QueueText(), (std::vector<std::string>{"load 4242 from 0 signal 0"}));
    StreamFocusUpdate();
    EXPECT_FALSE(IsStreamRelocationPending());
    EXPECT_EQ(GetStreamGeneration(), generation + 1);
    EXPECT_EQ(alpha->GetGenerationStamp(), generation + 1);
    EXPECT_EQ(beta->GetGenerationStamp(), generation + 1);
    EXPECT_NE(gamma->GetGenerationStamp(), generation + 1);
    EXPECT_NE(alpha->GetUnitFlags() & StreamUnit::UnitFlag_Focus, 0);
    EXPECT_EQ(QueueText(), (std::vector<std::string>{"dump " + std::to_string(g)}));
    ExpectAt(StreamUnit::GetOffset(beta), 1000, 500, 0, "beta re-placed");
    EXPECT_EQ(fakes.calls.front(), "transition " + std::to_string(a) + " kind 3");
    EXPECT_EQ(fakes.calls[fakes.calls.size() - 2], "worldAboutToRelocate (0 0 0)");
    EXPECT_EQ(fakes.calls.back(), "animationWorld");
    ASSERT_EQ(fakes.cameraSums.count(a), 1u);
    ExpectAt(fakes.cameraSums[a], 0, 0, 0, "a zero offset recorded for the main unit");
    EXPECT_TRUE(WorldRelocationRecord::Exists());

    // Beta gone: alpha's signal loads its target with its holder, so the load is queued after the pass.
    StreamDumpAllExcept(a, false);
    StreamFreeDumpedUnits();
    StreamCompactQueue();
    ASSERT_EQ(StreamUnit::FindByID(b, false), nullptr);
    fakes.calls.clear();
    SetMainUnit(int32_t(a), alpha->GetName());
    SetStreamFocusCount(1);
    focus->unitId = a;
    focus->changed = 1;
    StreamFocusUpdate();
    EXPECT_TRUE(fakes.calls.empty()) << "no re-placing without the relocation flag";
    EXPECT_EQ(QueueText(), (std::vector<std::string>{"load " + std::to_string(b) + " from " + std::to_string(a) +
                                                     " signal 0"}));
}

Vector3 SentOffset(const std::vector<uint8_t>& bytes) {
    NetBitStream stream(bytes.data(), uint32_t(bytes.size() * 8));
    Vector3 offset;
    EXPECT_TRUE(ReadRelocateWorld(stream, &offset));
    return offset;
}

TEST_F(StreamRelocationTest, TheHostRelocatesAroundAUnitAndSendsTheOffsetToThePeers) {
    fakes.cellGroups[alpha] = UnitCellGroupInfo{};
    fakes.cellGroups[beta] = UnitCellGroupInfo{};
    StreamUnit::Relocate(beta, {1000, 500, 0, 0});
    struct Case {
        const char* name;
        bool session;
        uint32_t requested; // 0: the main unit
        Vector3 expected;   // the shift
        size_t sent;
    };
    const Case cases[] = {
        {"single player, main unit", false, 0, {0, 0, 0, 0}, 0},
        {"single player, around beta", false, 2, {-1000, -500, 0, 0}, 0},
        {"host, around beta", true, 2, {-1000, -500, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        fakes.session = c.session;
        fakes.host = c.session;
        fakes.sent.clear();
        const Vector3 before = StreamUnit::GetOffset(beta);
        StreamRequestWorldRelocation(c.requested == 2 ? beta->GetUnitID() : 0);
        EXPECT_TRUE(IsWorldRelocationPending()) << c.name;
        StreamUpdateWorldRelocation();
        EXPECT_FALSE(IsWorldRelocationPending()) << c.name;
        ExpectAt(StreamUnit::GetOffset(beta) - before, c.expected.x, c.expected.y, c.expected.z, c.name);
        ASSERT_EQ(fakes.sent.size(), c.sent) << c.name;
        if (c.sent != 0) {
            ExpectAt(SentOffset(fakes.sent[0]), c.expected.x, c.expected.y, c.expected.z, c.name);
        }
        // Put beta back for the next case.
        StreamUnit::Relocate(beta, before - StreamUnit::GetOffset(beta));
        StreamUnit::Relocate(alpha, -StreamUnit::GetOffset(alpha));
    }

    // A unit without cell group has no place yet: relocating around it shifts nothing.
    fakes.cellGroups.erase(beta);
    PumpStreaming();
    StreamRequestWorldRelocation(beta->GetUnitID());
    StreamUpdateWorldRelocation();
    EXPECT_FALSE(PumpStreaming());
    ExpectAt(StreamUnit::GetOffset(beta), 1000, 500, 0, "not moved");

    // A unit that is not loaded: nothing happens.
    PumpStreaming();
    StreamRequestWorldRelocation(4242);
    fakes.calls.clear();
    StreamUpdateWorldRelocation();
    EXPECT_TRUE(fakes.calls.empty());
    EXPECT_FALSE(IsWorldOriginShifted());
}

TEST_F(StreamRelocationTest, AClientRelocatesOnlyByWhatTheHostSends) {
    fakes.session = true;
    fakes.host = false;
    fakes.hostId = 501;
    StreamUnit::Relocate(beta, {1000, 500, 0, 0});

    // Its own requests are refused: a client never computes an offset from a unit.
    StreamRequestWorldRelocation(beta->GetUnitID());
    EXPECT_FALSE(IsWorldRelocationPending());

    NetBitStream good;
    WriteRelocateWorld(good, {-1000, -500, 0, 0});
    struct Case {
        const char* name;
        uint64_t sender;
        bool generatedLocally;
        bool taken;
    };
    const Case cases[] = {{"another peer", 502, false, false}, {"sent by itself", 501, true, false}, {"the host", 501, false, true}};
    for (const Case& c : cases) {
        NetBitStream copy = good;
        EXPECT_EQ(RPC_RelocateWorld(c.sender, copy, c.generatedLocally), c.taken) << c.name;
        EXPECT_EQ(IsWorldRelocationPending(), c.taken) << c.name;
    }
    StreamUpdateWorldRelocation();
    ExpectAt(StreamUnit::GetOffset(beta), 0, 0, 0, "moved by the host's offset");
    ExpectAt(StreamUnit::GetOffset(alpha), -1000, -500, 0, "every unit moved");
    EXPECT_TRUE(fakes.sent.empty()) << "a client sends nothing";
    EXPECT_TRUE(PumpStreaming());
}

TEST(StreamRelocationMessageTest, BrokenPayloadsAreRefusedWithoutTouchingTheRequest) {
    RelocationServices s;
    s.isSessionRunning = [] { return true; };
    s.getSessionHostId = [] { return uint64_t(9); };
    SetRelocationServices(s);
    ResetWorldRelocation();

    NetBitStream shortPayload;
    shortPayload.WriteBits(0x3F800000, 32);
    shortPayload.WriteBits(0x3F800000, 32);
    NetBitStream notFinite;
    WriteRelocateWorld(notFinite, {1, std::numeric_limits<float>::quiet_NaN(), 1, 0});
    NetBitStream infinite;
    WriteRelocateWorld(infinite, {std::numeric_limits<float>::infinity(), 0, 0, 0});
    for (NetBitStream* payload : {&shortPayload, &notFinite, &infinite}) {
        Vector3 out{7, 7, 7, 7};
        EXPECT_FALSE(ReadRelocateWorld(*payload, &out));
        ExpectAt(out, 7, 7, 7, "untouched");
        payload->ResetRead();
        EXPECT_FALSE(RPC_RelocateWorld(9, *payload, false));
        EXPECT_FALSE(IsWorldRelocationPending());
    }
    NetBitStream exact;
    WriteRelocateWorld(exact, {1.5f, -2.25f, 1e-7f, 0});
    Vector3 out;
    ASSERT_TRUE(ReadRelocateWorld(exact, &out));
    ExpectAt(out, 1.5f, -2.25f, 1e-7f, "bit-exact");
    SetRelocationServices({});
}

} // namespace
} // namespace qel
