#include "engine/object/InstanceRef.h"

#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Placement reference data as design data lays it out.
struct RefData {
    uint8_t bytes[32] = {};
    uint64_t more[4] = {};

    RefData(int32_t marker, uint64_t first, uint64_t second, std::initializer_list<uint64_t> further = {}) {
        std::memcpy(bytes + qel::PlacementRef_Marker, &marker, 4);
        std::memcpy(bytes + qel::PlacementRef_FirstID, &first, 8);
        std::memcpy(bytes + qel::PlacementRef_SecondID, &second, 8);
        const uint64_t* list = nullptr;
        if (further.size() != 0) {
            size_t i = 0;
            for (uint64_t id : further) {
                more[i++] = id;
            }
            list = more;
        }
        std::memcpy(bytes + qel::PlacementRef_MoreIDs, &list, sizeof(list));
    }
    const uint8_t* Get() const { return bytes; }
};

// The seed root of seed 7 and the chain 0x11, 0x22, 0x33 below it, worked out by hand from the hashing step.
constexpr uint64_t Seed7Root = 0x385C533D3E2AD41Bull;
constexpr uint64_t After11 = 0x42106C1524A23C20ull;
constexpr uint64_t After22 = 0xD85C283F6CFB2816ull;
constexpr uint64_t After33 = 0xF6932B7FD518483Bull;

TEST(InstanceRefTest, SetUpsTakeOwnerOrSeedByMarker) {
    Instance owner;
    owner.m_handle = 0x0000000500000003ull;
    const RefData relative(0, 0x11, 0);
    const RefData relativeMinus(-1, 0x11, 0);
    const RefData seeded(7, 0x11, 0);
    const RefData none(qel::PlacementRef_NoTarget, 0x11, 0x22);

    struct Case {
        const char* name;
        const RefData* data;
        const Instance* owner;
        uint64_t ownerHandle;
        uint32_t seed;
    };
    // InitFromPlacement with default seed 9.
    const Case placement[] = {
        {"relative with owner", &relative, &owner, owner.m_handle, 0},
        {"-1 with owner", &relativeMinus, &owner, owner.m_handle, 0},
        {"relative without owner", &relative, nullptr, 0, 9},
        {"marker is the seed", &seeded, &owner, 0, 7},
        {"no target", &none, &owner, 0, 0},
        {"no target without owner", &none, nullptr, 0, 0},
    };
    for (const Case& c : placement) {
        SCOPED_TRACE(c.name);
        qel::InstanceRef ref;
        ref.InitFromPlacement(c.data->Get(), c.owner, 9);
        EXPECT_EQ(ref.GetOwnerHandle(), c.ownerHandle);
        EXPECT_EQ(ref.GetSeed(), c.seed);
        EXPECT_EQ(ref.GetData(), c.data->Get()); // kept in every case with data
    }

    qel::InstanceRef ref;
    ref.InitFromPlacement(nullptr, &owner, 9);
    EXPECT_EQ(ref.GetOwnerHandle(), 0u);
    EXPECT_EQ(ref.GetSeed(), 0u);
    EXPECT_EQ(ref.GetData(), nullptr);

    // The empty-data forms: marker -2 zeroes owner and seed and keeps the pointer.
    ref.InitWithValueOrEmpty(none.Get(), 5);
    EXPECT_EQ(ref.GetSeed(), 0u);
    EXPECT_EQ(ref.GetData(), none.Get());
    ref.InitWithValueOrEmpty(relative.Get(), 5);
    EXPECT_EQ(ref.GetSeed(), 5u);
    EXPECT_EQ(ref.GetOwnerHandle(), 0u);
    ref.InitWithOwnerOrEmpty(none.Get(), &owner);
    EXPECT_EQ(ref.GetOwnerHandle(), 0u);
    EXPECT_EQ(ref.GetSeed(), 0u);
    EXPECT_EQ(ref.GetData(), none.Get());
    ref.InitWithOwnerOrEmpty(seeded.Get(), &owner); // only -2 empties; the owner form ignores the seed
    EXPECT_EQ(ref.GetOwnerHandle(), owner.m_handle);
    EXPECT_EQ(ref.GetSeed(), 0u);
}

TEST(InstanceRefTest, ChainHashesBelowTheRootAndTheContainerIsOneStepShort) {
    struct Case {
        const char* name;
        RefData data;
        uint64_t container;
        uint64_t target;
    };
    const Case cases[] = {
        {"no chain", RefData(7, 0, 0), Seed7Root, Seed7Root},
        {"first ID only", RefData(7, 0x11, 0), Seed7Root, After11},
        {"two IDs", RefData(7, 0x11, 0x22), After11, After22},
        {"three IDs", RefData(7, 0x11, 0x22, {0x33}), After22, After33},
        {"no target", RefData(qel::PlacementRef_NoTarget, 0x11, 0x22, {0x33}), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qel::InstanceRef ref;
        ref.InitFromPlacement(c.data.Get(), nullptr, 0);
        const uint64_t root = ref.GetSeedRoot();
        ref.ResolveFromRoot(root);
        EXPECT_EQ(ref.GetResolvedContainerUniqueID(), c.container);
        EXPECT_EQ(ref.GetResolvedUniqueID(), c.target);
    }
    qel::InstanceRef unrooted;
    unrooted.InitWithValue(RefData(0, 0x11, 0).Get(), 0);
    EXPECT_EQ(unrooted.GetSeedRoot(), 0u); // seed 0 without owner cannot be resolved
    EXPECT_EQ(qel::HashUniqueIDSeed(7), Seed7Root);
    EXPECT_EQ(qel::HashUniqueID32(7, 0xFFFFFFFF), Seed7Root);
    EXPECT_EQ(qel::CombineUniqueID64(Seed7Root, 0x11), After11);
}

// A reference set up again forgets what it had resolved and cached, whichever set-up runs.
TEST(InstanceRefTest, ASecondSetUpNeverAnswersTheOldTarget) {
    Instance owner;
    owner.m_handle = 0x0000000200000001ull;
    const RefData first(7, 0x11, 0x22);
    const RefData none(qel::PlacementRef_NoTarget, 0x11, 0x22);
    using SetUp = void (*)(qel::InstanceRef&, const uint8_t*, const Instance*);
    const SetUp setUps[] = {
        [](qel::InstanceRef& r, const uint8_t* d, const Instance*) { r.InitWithValueOrEmpty(d, 7); },
        [](qel::InstanceRef& r, const uint8_t* d, const Instance* o) { r.InitWithOwnerOrEmpty(d, o); },
        [](qel::InstanceRef& r, const uint8_t* d, const Instance* o) { r.InitFromPlacement(d, o, 7); },
        [](qel::InstanceRef& r, const uint8_t* d, const Instance*) { r.InitWithValue(d, 7); },
        [](qel::InstanceRef& r, const uint8_t* d, const Instance* o) { r.InitWithOwner(d, o); },
        [](qel::InstanceRef& r, const uint8_t*, const Instance*) { r.Clear(); },
    };
    for (size_t i = 0; i < std::size(setUps); ++i) {
        SCOPED_TRACE(i);
        qel::InstanceRef ref;
        ref.InitFromPlacement(first.Get(), nullptr, 0);
        ref.ResolveFromRoot(ref.GetSeedRoot());
        ref.SetCachedHandles(0x0000000900000004ull, 0x0000000900000005ull);
        ASSERT_EQ(ref.GetResolvedUniqueID(), After22);

        setUps[i](ref, none.Get(), &owner);
        EXPECT_EQ(ref.GetResolvedUniqueID(), 0u);
        EXPECT_EQ(ref.GetResolvedContainerUniqueID(), 0u);
        EXPECT_EQ(ref.GetCachedHandle(), 0u);
        EXPECT_EQ(ref.GetCachedContainerHandle(), 0u);
    }
}

// References resolved against instances of the instance table.
class InstanceRefTableTest : public ::testing::Test {
protected:
    void SetUp() override { InstanceArray::Get().Setup("InstanceArray"); }
    void TearDown() override {
        Instance::SetStreamUnitReader(nullptr);
        InstanceArray::Get().Clear();
    }
    Instance* Born(uint64_t uniqueID) {
        Instance* instance = InstanceArray::Get().Alloc();
        instance->SetUniqueID(uniqueID);
        return instance;
    }
    InstanceArray& table = InstanceArray::Get();
};

TEST_F(InstanceRefTableTest, OwnerRootedReferenceFindsTargetAndContainerAndFollowsARebornTarget) {
    Instance* owner = Born(0x1234);
    const RefData data(0, 0x11, 0x22);
    const uint64_t containerID = Instance::Combine(0x1234, 0x11);
    const uint64_t targetID = Instance::Combine(containerID, 0x22);
    Instance* container = Born(containerID);
    Instance* target = Born(targetID);

    qel::InstanceRef ref;
    ref.InitWithOwner(data.Get(), owner);
    EXPECT_EQ(ref.GetInstance(), target);
    EXPECT_EQ(ref.GetCachedHandle(), target->GetHandle());
    EXPECT_EQ(ref.GetContainerInstance(), container);
    EXPECT_EQ(ref.GetCachedContainerHandle(), container->GetHandle());
    EXPECT_EQ(ref.GetHandle(), target->GetHandle());
    EXPECT_EQ(ref.GetUniqueID(), targetID);
    EXPECT_EQ(ref.GetContainerUniqueID(), containerID);

    // While the cached handle is live it is used as it is: no unique-ID look-up.
    target->ClearUniqueID();
    EXPECT_EQ(ref.GetInstance(), target);
    EXPECT_EQ(ref.GetHandle(), target->GetHandle());

    // The target dies and is born again under its unique ID (a new serial): the stale handle is dropped.
    const uint64_t staleHandle = target->GetHandle();
    table.Free(target);
    EXPECT_EQ(ref.GetHandle(), staleHandle); // no liveness test
    Instance* reborn = Born(targetID);
    ASSERT_NE(reborn->GetHandle(), staleHandle);
    EXPECT_EQ(ref.GetInstance(), reborn);
    EXPECT_EQ(ref.GetCachedHandle(), reborn->GetHandle());

    // A missing target answers null and caches nothing; once born it is found.
    table.Free(reborn);
    EXPECT_EQ(ref.GetInstance(), nullptr);
    EXPECT_EQ(ref.GetCachedHandle(), 0u);
    EXPECT_EQ(ref.GetHandle(), 0u);
    Instance* late = Born(targetID);
    EXPECT_EQ(ref.GetInstance(), late);

    // The owner's death later changes nothing: the reference is resolved once.
    table.Free(owner);
    EXPECT_EQ(ref.GetInstance(), late);
    EXPECT_EQ(ref.GetContainerInstance(), container);
}

TEST_F(InstanceRefTableTest, UnresolvableReferencesAnswerNothing) {
    const RefData data(0, 0x11, 0);
    Instance* owner = Born(0x1234);
    Instance* target = Born(Instance::Combine(0x1234, 0x11));
    Born(After11); // what the chain gives below seed 7

    qel::InstanceRef dead;
    dead.InitWithOwner(data.Get(), owner);
    table.Free(owner);
    EXPECT_EQ(dead.GetInstance(), nullptr);
    EXPECT_EQ(dead.GetUniqueID(), 0u);
    EXPECT_EQ(dead.GetResolvedContainerUniqueID(), 0u);
    EXPECT_EQ(dead.GetHandle(), 0u);

    qel::InstanceRef unseeded;
    unseeded.InitWithValue(data.Get(), 0);
    EXPECT_EQ(unseeded.GetInstance(), nullptr);
    EXPECT_EQ(unseeded.GetContainerInstance(), nullptr);
    EXPECT_EQ(unseeded.GetUniqueID(), 0u);

    // Marker -2 with a live owner and IDs present: empty.
    Instance* owner2 = Born(0x1234);
    qel::InstanceRef none;
    const RefData noTarget(qel::PlacementRef_NoTarget, 0x11, 0);
    none.InitWithOwner(noTarget.Get(), owner2);
    EXPECT_EQ(none.GetInstance(), nullptr);
    EXPECT_EQ(none.GetUniqueID(), 0u);

    // The same data below a live owner with the same unique ID finds the target.
    qel::InstanceRef live;
    live.InitWithOwner(data.Get(), owner2);
    EXPECT_EQ(live.GetInstance(), target);
    // And rooted at seed 7 it finds the instance with that chain's unique ID.
    qel::InstanceRef seeded;
    seeded.InitWithValue(data.Get(), 7);
    ASSERT_NE(seeded.GetInstance(), nullptr);
    EXPECT_EQ(seeded.GetInstance()->GetUniqueID(), After11);
}

TEST_F(InstanceRefTableTest, OwnerUnitIDComesFromTheStreamComponentTheInstanceOrTheSeed) {
    const RefData data(0, 0x11, 0);
    Instance* owner = Born(0x1234);
    owner->m_streamUnitId = 42;
    qel::InstanceRef ref;
    ref.InitWithOwner(data.Get(), owner);
    EXPECT_EQ(ref.GetOwnerUnitID(), 42u);

    // A stream component's unit ID wins over the instance's own.
    uint32_t streamUnit = 77;
    owner->SetComponent(reinterpret_cast<qel::StreamComponent*>(&streamUnit), 0);
    Instance::SetStreamUnitReader(
        [](const qel::StreamComponent* c) { return *reinterpret_cast<const uint32_t*>(c); });
    EXPECT_EQ(ref.GetOwnerUnitID(), 77u);
    owner->ClearComponentSlot(0);

    table.Free(owner);
    EXPECT_EQ(ref.GetOwnerUnitID(), 0u); // the seed of an owner-rooted reference
    qel::InstanceRef seeded;
    seeded.InitWithValue(data.Get(), 9);
    EXPECT_EQ(seeded.GetOwnerUnitID(), 9u);
}

} // namespace
