// The damage component's values for physics contacts, and the check of its design data.
#include "engine/object/DamageComponent.h"
#include "engine/object/ObjectZoneManager.h"
#include "engine/object/tests/HealthTestSupport.h"
#include "testing/FatalErrorRecorder.h"
#include "tools/ashdata/DamageDataWriter.h"
#include "tools/ashdata/ZoneSectionBuilder.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

using ashdata::DamageDataWriter;
using ashdata::DamageRowEntrySpec;
using ashdata::DamageRowSpec;
using ashdata::DamageValueSpecData;
using qel::DamageComponent;
using qel::DamageContact;

uint64_t g_shooter = 0;

class DamageComponentTest : public health_test::HealthFixture {
protected:
    void SetUp() override {
        HealthFixture::SetUp();
        g_shooter = 0;
        qel::DamageComponentServices services;
        services.projectileShooter = [](const Instance*, uint64_t* shooter) {
            *shooter = g_shooter;
            return g_shooter != 0;
        };
        qel::SetDamageComponentServices(services);
    }
    void TearDown() override {
        for (uint64_t handle : m_owners) {
            DamageComponent::Remove(uint32_t(handle));
        }
        qel::SetDamageComponentServices({});
        m_data.clear();
        HealthFixture::TearDown();
    }

    DamageComponent* MakeDamage(const DamageDataWriter& writer) {
        const DamageDataWriter::Built built = writer.Build();
        m_data.emplace_back(new uint64_t[built.bytes.size() / 8 + 1]);
        uint8_t* storage = reinterpret_cast<uint8_t*>(m_data.back().get());
        DamageDataWriter::Relocate(built, storage);
        m_owner = MakeInstance(++m_nextID);
        m_owners.push_back(m_owner->GetHandle());
        return static_cast<DamageComponent*>(DamageComponent::CreateFromTypeData(m_owner, storage));
    }

    // A curve evaluation from low to high over inputs 0 to 10 along the line (0, 0)-(1, 1).
    static DamageValueSpecData Curve(int32_t low, int32_t high) {
        DamageValueSpecData value;
        value.spec.low = low;
        value.spec.high = high;
        value.spec.inputStart = 0.0f;
        value.spec.inputEnd = 10.0f;
        value.curve = {0.0f, 0.0f, 1.0f, 1.0f};
        return value;
    }
    static DamageRowEntrySpec Entry(int32_t victimClass, int32_t damageType, int32_t low, int16_t trait = -1) {
        DamageRowEntrySpec entry;
        entry.entry.victimClass = victimClass;
        entry.entry.ownValues = 1;
        entry.entry.flag = uint8_t(victimClass + 1);
        entry.entry.trait = trait;
        entry.entry.damageType = damageType;
        entry.entry.evaluationType = DamageComponent::Eval_Constant;
        entry.value.spec.low = low;
        return entry;
    }
    static DamageRowSpec Row(std::vector<DamageRowEntrySpec> entries) {
        DamageRowSpec row;
        row.entries = std::move(entries);
        return row;
    }
    static DamageContact Body() {
        DamageContact contact;
        contact.hasBody = true;
        return contact;
    }

    Instance* m_owner = nullptr;

private:
    uint64_t m_nextID = 0xD000;
    std::vector<uint64_t> m_owners;
    std::vector<std::unique_ptr<uint64_t[]>> m_data;
};

TEST_F(DamageComponentTest, EntriesAreChosenByVictimClassThenTheLastDefaultAndOnlyWithTheShootersTraits) {
    DamageDataWriter writer;
    writer.rows = {Row({Entry(0, 1, 10), Entry(3, 1, 30), Entry(0, 1, 20), Entry(5, 1, 50, 9)})};
    DamageComponent* damage = MakeDamage(writer);
    Instance* player = MakeInstance(0xE001, Instance::IF_PLAYER);
    struct Case {
        int32_t victimClass;
        bool shooterWithTrait;
        float expected;
        int32_t flag;
    };
    const Case cases[] = {
        {3, false, 30.0f, 4}, {7, false, 20.0f, 1}, {0, false, 10.0f, 1},
        {5, false, 20.0f, 1}, // the class-5 entry needs trait 9 of the shooter
        {5, true, 50.0f, 6},
    };
    const DamageContact body = Body();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.victimClass << " trait " << c.shooterWithTrait);
        H().traits.clear();
        g_shooter = c.shooterWithTrait ? player->GetHandle() : 0;
        if (c.shooterWithTrait) {
            H().traits.insert({player, int16_t(9)});
        }
        int32_t type = -2;
        int32_t flag = -2;
        EXPECT_FLOAT_EQ(damage->EvaluateHit(c.victimClass, &body, 0.0f, &type, &flag, false), c.expected);
        EXPECT_EQ(type, 1);
        EXPECT_EQ(flag, c.flag);
    }
    // Without a counting entry of the class or a default, nothing.
    DamageDataWriter only;
    only.rows = {Row({Entry(3, 1, 30)})};
    DamageComponent* strict = MakeDamage(only);
    int32_t type = -2;
    int32_t flag = -2;
    EXPECT_FLOAT_EQ(strict->EvaluateHit(7, &body, 0.0f, &type, &flag, false), 0.0f);
    EXPECT_EQ(DamageComponent::FindEntry(*strict->GetData()->rows, 7, nullptr), -1);
    EXPECT_EQ(DamageComponent::FindEntry(*strict->GetData()->rows, 0, nullptr), 0);
}

TEST_F(DamageComponentTest, CurveValuesFollowTheDifficultyOffsetsAndTheInputWindow) {
    struct Case {
        int32_t difficulty;
        uint8_t option;
        float x;
        float expected;
    };
    const Case cases[] = {
        {2, 0, 5.0f, 20.0f},  // low 15, high 25 at level 2: halfway
        {1, 0, 5.0f, 15.0f},  // level 1 has no offset
        {0, 0, 2.5f, 10.5f},  // level 0: low 8, high 18, a quarter of the way
        {3, 0, 20.0f, 30.0f}, // past the end: the last point; level 3: +10
        {1, 0, -4.0f, 10.0f}, // before the start: the first point
        {1, 1, -4.0f, 0.0f},  // the option refuses inputs before the start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.difficulty << " x " << c.x);
        H().difficulty = c.difficulty;
        DamageDataWriter writer;
        DamageRowEntrySpec entry = Entry(0, 2, 0);
        entry.entry.evaluationType = DamageComponent::Eval_Curve;
        entry.value = Curve(10, 20);
        entry.value.spec.difficultyOffset[0] = -2.0f;
        entry.value.spec.difficultyOffset[1] = 5.0f;
        entry.value.spec.difficultyOffset[2] = 10.0f;
        entry.value.spec.option = c.option;
        writer.rows = {Row({entry})};
        DamageComponent* damage = MakeDamage(writer);
        const DamageContact body = Body();
        int32_t type = 0;
        int32_t flag = 0;
        EXPECT_FLOAT_EQ(damage->EvaluateHit(4, &body, c.x, &type, &flag, false), c.expected);
        EXPECT_EQ(type, 2);
    }
}

TEST_F(DamageComponentTest, RowsMatchTheContactsPrimitiveOrBodyAndDisabledRowsDealNothing) {
    DamageDataWriter writer;
    DamageRowSpec capsule = Row({Entry(0, 1, 5)});
    capsule.row.filtered = 1;
    capsule.row.primitiveType = 5;
    capsule.row.primitiveId = 2;
    DamageRowSpec body = Row({Entry(0, 1, 7)});
    body.row.filtered = 1;
    body.row.primitiveType = 1;
    body.row.primitiveId = -1;
    DamageRowSpec wrongType = Row({Entry(0, 1, 9)});
    wrongType.row.filtered = 1;
    wrongType.row.primitiveType = 7;
    wrongType.row.primitiveId = 3;
    DamageRowSpec any = Row({Entry(0, 1, 11)});
    writer.rows = {capsule, body, wrongType, any};
    DamageComponent* damage = MakeDamage(writer);
    struct Case {
        const char* what;
        DamageContact contact;
        int32_t row;
    };
    const Case cases[] = {
        {"capsule 2 (type byte with a high bit)", {true, 0x85, 2, true}, 0},
        {"capsule 3", {true, 5, 3, false}, 3},
        {"type 7 is never a row's type", {true, 7, 3, false}, 3},
        {"body only", {false, 0, -1, true}, 1},
        {"neither primitive nor body", {false, 0, -1, false}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(damage->FindRow(&c.contact), c.row);
    }
    EXPECT_EQ(damage->FindRow(nullptr), -1);
    const DamageContact contact{true, 5, 2, false};
    int32_t type = 0;
    int32_t flag = 0;
    EXPECT_FLOAT_EQ(damage->EvaluateHit(4, &contact, 0.0f, &type, &flag, false), 5.0f);
    damage->SetRowDisabled(0, true);
    EXPECT_FLOAT_EQ(damage->EvaluateHit(4, &contact, 0.0f, &type, &flag, false), 0.0f);
    damage->SetRowDisabled(0, false);
    EXPECT_FLOAT_EQ(damage->EvaluateHit(4, &contact, 0.0f, &type, &flag, false), 5.0f);
    damage->SetRowDisabled(9, true); // no such row
    EXPECT_FLOAT_EQ(damage->EvaluateRow(4, 9, 0.0f, &type, &flag, false), 0.0f);
    EXPECT_EQ(damage->GetEvaluationType(4, &contact), DamageComponent::Eval_Constant);
    EXPECT_EQ(damage->GetEvaluationType(4, nullptr), -1);
}

TEST_F(DamageComponentTest, DefaultValuesNoDamageTypesAndPercentScaling) {
    DamageDataWriter writer;
    writer.record.damageType = 8;
    writer.record.flag = 3;
    writer.record.evaluationType = DamageComponent::Eval_Constant;
    writer.value.spec.low = 40;
    writer.record.percentScaleOn = 1;
    writer.record.percentTrait = -1;
    writer.record.percentScale = 50.0f;
    writer.record.percentDamageType = 12;
    DamageRowEntrySpec shared = Entry(0, 1, 99);
    shared.entry.ownValues = 0;
    DamageRowEntrySpec none = Entry(6, -1, 99);
    writer.rows = {Row({shared, none})};
    DamageComponent* damage = MakeDamage(writer);
    const DamageContact body = Body();
    int32_t type = 0;
    int32_t flag = 0;
    // An entry without own values takes the data's type, flag and value.
    EXPECT_FLOAT_EQ(damage->EvaluateHit(4, &body, 0.0f, &type, &flag, false), 40.0f);
    EXPECT_EQ(type, 8);
    EXPECT_EQ(flag, 3);
    // No damage type: no damage, and the type is reported.
    EXPECT_FLOAT_EQ(damage->EvaluateHit(6, &body, 0.0f, &type, &flag, false), 0.0f);
    EXPECT_EQ(type, -1);
    // Percent scaling without a shooter (trait -1) halves the value and reports its own type.
    EXPECT_FLOAT_EQ(damage->EvaluateHit(4, &body, 0.0f, &type, &flag, true), 20.0f);
    EXPECT_EQ(type, 12);
    // With a player shooter it needs the shooter's trait.
    Instance* player = MakeInstance(0xE002, Instance::IF_PLAYER);
    g_shooter = player->GetHandle();
    EXPECT_EQ(damage->GetShooter(), player);
    EXPECT_FALSE(damage->PercentScaleApplies());
    EXPECT_FLOAT_EQ(damage->EvaluateHit(4, &body, 0.0f, &type, &flag, true), 40.0f);
    EXPECT_EQ(type, 8);
    // A shooter that is no player counts as none.
    g_shooter = MakeInstance(0xE003)->GetHandle();
    EXPECT_EQ(damage->GetShooter(), nullptr);
    EXPECT_TRUE(damage->PercentScaleApplies());
}

TEST_F(DamageComponentTest, TheTimedValueRunsBetweenTheStartAndStopEventsWithItsAdditions) {
    H().clock = 1000;
    DamageDataWriter writer;
    writer.record.damageType = 3;
    writer.record.evaluationType = DamageComponent::Eval_Timed;
    writer.record.startEvent = EventSystem::GetEventId("trap_armed");
    writer.record.stopEvent = EventSystem::GetEventId("trap_disarmed");
    writer.value = Curve(0, 10); // 10 seconds from 0 to 10
    writer.value.spec.option = 1;   // starts active
    writer.value.additions = {{2.0f, 0xFFFF, {}, 0}, {100.0f, 4, {}, 0}, {1.0f, 4, {}, 1}};
    DamageRowEntrySpec shared = Entry(0, 1, 0);
    shared.entry.ownValues = 0;
    writer.rows = {Row({shared})};
    DamageComponent* damage = MakeDamage(writer);
    EXPECT_EQ(damage->GetActiveFrom(), 1000u);
    const DamageContact body = Body();
    int32_t type = 0;
    int32_t flag = 0;
    // 5 s in: low and high gain 2 (always) and 1 (no shooter with trait 4): 3 + (13 - 3) × 0.5.
    H().clock = 6000;
    EXPECT_FLOAT_EQ(damage->EvaluateHit(4, &body, 0.0f, &type, &flag, false), 8.0f);
    EXPECT_EQ(damage->GetEvaluationType(4, &body), DamageComponent::Eval_Timed);
    const EventId stop = EventSystem::GetEventId("trap_disarmed");
    EventSystem::Get()->SendEventNoPayload(&stop, m_owner, 0);
    H().clock = 9000;
    EXPECT_FLOAT_EQ(damage->EvaluateHit(4, &body, 0.0f, &type, &flag, false), 8.0f); // frozen at the stop
    const EventId start = EventSystem::GetEventId("trap_armed");
    EventSystem::Get()->SendEventNoPayload(&start, m_owner, 0);
    EXPECT_EQ(damage->GetActiveFrom(), 9000u);
    EXPECT_EQ(damage->GetActiveUntil(), 0u);
    EXPECT_FLOAT_EQ(damage->EvaluateValue(3, damage->GetData()->spec, 0.0f, 0, 11000), 5.0f);
}

TEST_F(DamageComponentTest, RowValuesFrameStepsAndDistanceTravelled) {
    DamageDataWriter writer;
    writer.rows = {Row({Entry(0, 1, 0)})};
    DamageComponent* damage = MakeDamage(writer);
    qel::DamageValueSpec spec{};
    EXPECT_FLOAT_EQ(damage->EvaluateValue(DamageComponent::Eval_RowValue, spec, 0.0f, 0, 0), 0.0f);
    damage->SetRowValue(0, 17);
    EXPECT_FLOAT_EQ(damage->EvaluateValue(DamageComponent::Eval_RowValue, spec, 0.0f, 0, 0), 17.0f);
    EXPECT_FLOAT_EQ(damage->EvaluateValue(DamageComponent::Eval_RowValue, spec, 0.0f, 1, 0), 0.0f);

    // The per-frame value reads the low value as a float's bits.
    qel::HealthServices services = qel::GetHealthServices();
    services.frameStepSeconds = [](bool player) { return player ? 0.5f : 0.25f; };
    qel::SetHealthServices(services);
    const float perSecond = 12.0f;
    std::memcpy(&spec.low, &perSecond, sizeof(perSecond));
    EXPECT_FLOAT_EQ(damage->EvaluateValue(DamageComponent::Eval_PerFrame, spec, 0.0f, 0, 0), 3.0f);
    EXPECT_FLOAT_EQ(damage->EvaluateValue(9, spec, 0.0f, 0, 0), 0.0f);

    // Distance from where the component started, through the curve.
    DamageValueSpecData curve = Curve(0, 100);
    qel::DamageValueCurve points{2, {}, curve.curve.data()};
    qel::DamageValueSpec travelled = curve.spec;
    travelled.curve = &points;
    EXPECT_FLOAT_EQ(damage->EvaluateValue(DamageComponent::Eval_Distance, travelled, 0.0f, 0, 0), 0.0f);
    m_owner->m_position = qel::Vector3{3.0f, 4.0f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(damage->EvaluateValue(DamageComponent::Eval_Distance, travelled, 0.0f, 0, 0), 50.0f);
}

TEST_F(DamageComponentTest, TheArmourModeMayNeedTheShootersTrait) {
    DamageDataWriter writer;
    writer.record.armorMode = 2;
    DamageComponent* plain = MakeDamage(writer);
    EXPECT_EQ(plain->GetArmorMode(), 2);
    writer.record.armorModeNeedsTrait = 1;
    writer.record.armorModeTrait = 6;
    DamageComponent* gated = MakeDamage(writer);
    EXPECT_EQ(gated->GetArmorMode(), 0);
    Instance* player = MakeInstance(0xE004, Instance::IF_PLAYER);
    g_shooter = player->GetHandle();
    H().traits.insert({player, int16_t(6)});
    EXPECT_EQ(gated->GetArmorMode(), 2);
}

// Damage data with a row, an entry with curve and additions, and a default curve.
DamageDataWriter FullDamage() {
    DamageDataWriter writer;
    writer.value.curve = {0.0f, 0.0f, 1.0f, 1.0f};
    writer.value.additions.resize(2);
    DamageRowEntrySpec entry;
    entry.value.curve = {0.0f, 1.0f, 1.0f, 0.0f};
    entry.value.additions.resize(1);
    DamageRowSpec row;
    row.entries = {entry, entry};
    writer.rows = {row, DamageRowSpec()};
    return writer;
}

TEST(DamageComponentDataTest, CountsAndPointersRunningPastTheSectionAreRefusedWithAMessage) {
    using qel::DamageComponentData;
    struct Damage {
        const char* what;
        const char* message;
        std::function<void(DamageComponentData*, const uint8_t* base)> apply;
    };
    const Damage cases[] = {
        {"row count", "row count", [](DamageComponentData* d, const uint8_t*) { d->rowCount = 1000; }},
        {"entry count", "entry count",
         [](DamageComponentData* d, const uint8_t*) { const_cast<qel::DamageRow*>(d->rows)->entryCount = 90; }},
        {"default curve points", "point count",
         [](DamageComponentData* d, const uint8_t*) {
             const_cast<qel::DamageValueCurve*>(d->spec.curve)->pointCount = 1u << 30;
         }},
        {"entry additions", "addition count",
         [](DamageComponentData* d, const uint8_t*) {
             const_cast<qel::DamageRowEntry*>(d->rows->entries)[1].spec.additionCount = 5000;
         }},
        {"curve before the section", "value curve",
         [](DamageComponentData* d, const uint8_t* base) {
             d->spec.curve = reinterpret_cast<const qel::DamageValueCurve*>(base - 64);
         }},
        {"misaligned rows", "row count",
         [](DamageComponentData* d, const uint8_t*) {
             d->rows = reinterpret_cast<const qel::DamageRow*>(reinterpret_cast<const uint8_t*>(d->rows) + 4);
         }},
    };
    for (const Damage& damage : cases) {
        SCOPED_TRACE(damage.what);
        const DamageDataWriter::Built built = FullDamage().Build();
        std::unique_ptr<uint64_t[]> storage(new uint64_t[built.bytes.size() / 8 + 1]());
        uint8_t* base = reinterpret_cast<uint8_t*>(storage.get());
        DamageDataWriter::Relocate(built, base);
        std::string error;
        ASSERT_TRUE(qel::CheckDamageComponentData(base, base, built.bytes.size(), &error)) << error;
        damage.apply(reinterpret_cast<DamageComponentData*>(base), base);
        EXPECT_FALSE(qel::CheckDamageComponentData(base, base, built.bytes.size(), &error));
        EXPECT_NE(error.find(damage.message), std::string::npos) << error;
    }
    uint64_t shortRecord[8] = {};
    std::string error;
    EXPECT_FALSE(qel::CheckDamageComponentData(reinterpret_cast<uint8_t*>(shortRecord),
                                               reinterpret_cast<uint8_t*>(shortRecord), sizeof(shortRecord), &error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
}

TEST(DamageComponentDataTest, AZoneWhoseDamageDataAreDamagedIsRefusedWithAMessageAndNoZone) {
    qel::ObjectZoneManager::Reset();
    ash::testing::FatalErrorRecorder recorder;
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "sound");
        ashdata::ZoneSectionBuilder builder(22, "object");
        DamageDataWriter writer = FullDamage();
        writer.AddTo(builder);
        builder.Build();
        const uint32_t size = builder.BuiltSize();
        std::unique_ptr<uint64_t[]> storage(new uint64_t[size / 8 + 1]());
        uint8_t* base = reinterpret_cast<uint8_t*>(storage.get());
        builder.RelocateInto(base);
        const uint8_t* record = nullptr;
        memcpy(&record, base, sizeof(record));
        if (damaged) {
            // The type data entry's data pointer: find the damage record through the zone record's table.
            const uint8_t* typeData = nullptr;
            memcpy(&typeData, record + qel::ZoneRecord_TypeData, sizeof(typeData));
            uint8_t* data = nullptr;
            memcpy(&data, typeData + 8, sizeof(data));
            reinterpret_cast<qel::DamageComponentData*>(data)->rowCount = 40000;
        }
        EXPECT_EQ(qel::ObjectZoneManager::Get()->OnZoneDataLoaded(record, base, size), !damaged);
        EXPECT_EQ(qel::ObjectZoneManager::Get()->FindZone(22) != nullptr, !damaged);
        ASSERT_EQ(recorder.Dialogs().size(), damaged ? 1u : 0u);
        if (damaged) {
            EXPECT_NE(recorder.Dialogs()[0].message.find("\"damage\" type data are damaged"), std::string::npos)
                << recorder.Dialogs()[0].message;
        }
        qel::ObjectZoneManager::Reset();
    }
}

} // namespace
