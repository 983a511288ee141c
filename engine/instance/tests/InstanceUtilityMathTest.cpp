// The numeric helpers of the instance utilities: the eased transition, the height smoother, the look
// rotation and the limited turn, against hand-computed values.
#include "engine/instance/Instance.h"
#include "engine/instance/InstanceArray.h"
#include "engine/instance/InstanceServices.h"
#include "engine/instance/InstanceUtility.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr float Degree = Pi / 180.0f;

qel::Vector3 Dir(float headingDegrees) {
    return qel::Vector3{std::sin(headingDegrees * Degree), -std::cos(headingDegrees * Degree), 0.0f, 0.0f};
}

void ExpectNear(const qel::Vector3& actual, const qel::Vector3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST(SmoothTransitionTest, EasesInThenOutAndEndsAtTheTarget) {
    SmoothTransition record;
    EXPECT_EQ(SmoothTransition::Evaluate(record, 7.0f, 0.0f), 7.0f) << "a new record runs no transition";
    SmoothTransition::Start(record, 10.0f, 2.0f, 2.0f, 1.0f);
    struct Case {
        float now;
        float expected;
    };
    // t = (now - 1) / 2; 2t² below the middle, 1 - 2(1 - t)² from it; value = 2 + 8 e.
    const Case cases[] = {{1.0f, 2.0f}, {1.5f, 3.0f}, {2.0f, 6.0f}, {2.5f, 9.0f}, {2.9f, 9.96f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(SmoothTransition::Evaluate(record, -1.0f, c.now), c.expected, 1e-5f) << "now " << c.now;
    }
    EXPECT_EQ(SmoothTransition::Evaluate(record, -1.0f, 3.0f), 10.0f);
    EXPECT_EQ(record.duration, -1.0f) << "reaching the end ends the transition";
    EXPECT_EQ(SmoothTransition::Evaluate(record, -1.0f, 2.0f), -1.0f) << "after the end: the fallback";

    SmoothTransition::Start(record, 4.0f, 0.0f, 1.0f, 5.0f);
    EXPECT_EQ(SmoothTransition::Evaluate(record, -1.0f, 5.0f), 4.0f) << "a duration of 0 jumps to the target";
    EXPECT_EQ(record.duration, -1.0f);

    SmoothTransition::Start(record, 4.0f, 3.0f, 1.0f, 5.0f);
    SmoothTransition::Reset(record);
    EXPECT_EQ(record.target, 0.0f);
    EXPECT_EQ(record.duration, -1.0f);
    EXPECT_EQ(record.startValue, 0.0f);
    EXPECT_EQ(record.startTime, 0.0f);
}

class HeightSmootherTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstanceArray::Get().Setup("InstanceArray");
        s_queries.clear();
        s_groundSpeed = 0.0f;
        InstanceServiceHooks hooks;
        hooks.rigidBodyVelocityAtPoint = [](const Instance* ground, const qel::Vector3& point,
                                            qel::Vector3* out) {
            s_queries.push_back(Query{ground, point});
            *out = qel::Vector3{5.0f, 6.0f, s_groundSpeed, 0.0f};
            return true;
        };
        SetInstanceServiceHooks(hooks);
        owner.m_position = qel::Vector3{1.0f, 2.0f, 3.0f, 0.0f};
        smoother.owner = &owner;
        smoother.settings = &settings;
        smoother.active = true;
    }
    void TearDown() override {
        SetInstanceServiceHooks({});
        InstanceArray::Get().Clear();
    }
    float Step(float dt, float sampleZ, float h, int32_t index = 0, bool suspended = false,
               uint64_t ground = 0) {
        HeightSmoother::Sample sample;
        sample.point = qel::Vector3{0.0f, 0.0f, sampleZ, 0.0f};
        HeightSmoother::SampleInfo info;
        info.index = index;
        return HeightSmoother::Update(smoother, dt, sample, info, suspended, ground, h);
    }

    struct Query {
        const Instance* ground;
        qel::Vector3 point;
    };
    static inline std::vector<Query> s_queries;
    static inline float s_groundSpeed = 0.0f;
    Instance owner;
    HeightSmoother::Settings settings{0.5f, 0.25f, 0.3f, -0.3f};
    HeightSmoother smoother;
};

TEST_F(HeightSmootherTest, PredictsFromSpeedAndErrorAndBoundsTheChange) {
    struct Case {
        float sampleZ;
        float h;
        float change; // expected answer
        float speed;  // expected vertical speed afterwards
        float target; // expected target height afterwards
    };
    // dt 0.5. First call: heights start at the sample (1.0), speed 0.
    //   v' = (0 - 0) 0.5 + 0 + (1.2 - 1.0) / 0.5 * 0.25 = 0.1; p = 0.05 + 1.0; change = 1.05 - 1.2.
    //   v' = 0.1 * 0.5 + 0 = 0.05; p = 0.025 + 1.05 = 1.075; change = 0.025.
    //   v' = 0.025 + (3.05 - 1.075) / 0.5 * 0.25 = 1.0125; p = 1.58125; change -1.46875, bounded to -0.3.
    //   v' = 0.50625 + (0 - 2.75) / 0.5 * 0.25 = -0.86875; p = 2.315625; change 2.315625, bounded to 0.3.
    const Case cases[] = {
        {1.0f, 1.2f, -0.15f, 0.1f, 1.05f},
        {9.0f, 1.05f, 0.025f, 0.05f, 1.075f},
        {9.0f, 3.05f, -0.3f, 1.0125f, 2.75f},
        {9.0f, 0.0f, 0.3f, -0.86875f, 0.3f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Step(0.5f, c.sampleZ, c.h), c.change, 1e-5f) << "h " << c.h;
        EXPECT_NEAR(smoother.verticalSpeed, c.speed, 1e-5f) << "h " << c.h;
        EXPECT_NEAR(smoother.targetHeight, c.target, 1e-5f) << "h " << c.h;
        EXPECT_EQ(smoother.lastHeight, c.h);
        EXPECT_NEAR(smoother.lastChange, c.change, 1e-5f);
    }
    EXPECT_TRUE(smoother.running);
    EXPECT_TRUE(s_queries.empty()) << "no ground instance, no body asked";

    HeightSmoother::Shift(smoother, qel::Vector3{4.0f, 4.0f, 2.0f, 0.0f});
    EXPECT_NEAR(smoother.lastHeight, 2.0f, 1e-6f);
    EXPECT_NEAR(smoother.targetHeight, 2.3f, 1e-6f);
}

TEST_F(HeightSmootherTest, FollowsTheVerticalSpeedOfTheGroundBody) {
    Instance* ground = InstanceArray::Get().Alloc();
    s_groundSpeed = 2.0f;
    settings.maxChange = 1.0f;
    // Heights start at 0: v' = (0 - 2) 0.5 + 2 + 0 = 1; p = 0.5; change 0.5.
    EXPECT_NEAR(Step(0.5f, 0.0f, 0.0f, 0, false, ground->GetHandle()), 0.5f, 1e-6f);
    EXPECT_NEAR(smoother.verticalSpeed, 1.0f, 1e-6f);
    ASSERT_EQ(s_queries.size(), 1u);
    EXPECT_EQ(s_queries[0].ground, ground);
    EXPECT_EQ(s_queries[0].point, owner.m_position) << "the body's speed at the owner's position";
}

TEST_F(HeightSmootherTest, StoppingDecaysALargeChangeThenRestsAndBadStepsChangeNothing) {
    settings = HeightSmoother::Settings{0.0f, 0.0f, 10.0f, -10.0f};
    // Without gains the prediction is 0: the change is -h.
    EXPECT_NEAR(Step(0.5f, 4.0f, 4.0f), -4.0f, 1e-6f);
    // Not following (suspended, or a sample index past 20): a change above 1 in size decays by 0.75.
    EXPECT_NEAR(Step(0.5f, 0.0f, 0.0f, 0, true), -3.0f, 1e-6f);
    EXPECT_NEAR(Step(0.5f, 0.0f, 0.0f, 21), -2.25f, 1e-6f);
    smoother.active = false;
    EXPECT_NEAR(Step(0.5f, 0.0f, 0.0f), -1.6875f, 1e-6f);
    EXPECT_NEAR(Step(0.5f, 0.0f, 0.0f), -1.265625f, 1e-6f);
    EXPECT_NEAR(Step(0.5f, 0.0f, 0.0f), -0.94921875f, 1e-6f);
    EXPECT_EQ(Step(0.5f, 0.0f, 0.0f), 0.0f) << "at most 1 in size: rest";
    EXPECT_FALSE(smoother.running);
    EXPECT_EQ(smoother.lastChange, 0.0f);

    // Index 20 is still followed; a restart takes the sample's height again.
    smoother.active = true;
    EXPECT_NEAR(Step(0.5f, 2.0f, 2.0f, 20), -2.0f, 1e-6f);
    EXPECT_EQ(smoother.targetHeight, 0.0f);

    const HeightSmoother before = smoother;
    for (const float dt : {0.0f, -0.5f, std::nanf("")}) {
        EXPECT_EQ(Step(dt, 1.0f, 1.0f), 0.0f) << dt;
        EXPECT_EQ(smoother.targetHeight, before.targetHeight) << dt;
        EXPECT_EQ(smoother.verticalSpeed, before.verticalSpeed) << dt;
        EXPECT_EQ(smoother.lastChange, before.lastChange) << dt;
    }
    smoother.owner = nullptr;
    EXPECT_EQ(Step(0.5f, 1.0f, 9.0f), 0.0f) << "disabled";
    EXPECT_EQ(smoother.lastChange, before.lastChange);
}

TEST(LimitTurnTest, TurnsTheShorterWayWithinTheLimits) {
    struct Case {
        const char* name;
        qel::Vector3 target;
        qel::Vector3 current;
        float minTurn;
        float maxTurn;
        qel::Vector3 expected;
    };
    const Case cases[] = {
        {"across the wrap-around, clockwise", Dir(10.0f), Dir(350.0f), 0.0f, 5.0f * Degree, Dir(355.0f)},
        {"across the wrap-around, anticlockwise", Dir(350.0f), Dir(10.0f), 0.0f, 5.0f * Degree, Dir(5.0f)},
        {"within the limit", Dir(30.0f), Dir(0.0f), 0.0f, 45.0f * Degree, Dir(30.0f)},
        {"at least the minimum", Dir(1.0f), Dir(0.0f), 3.0f * Degree, Pi, Dir(3.0f)},
        {"a negative limit counts by its size", Dir(200.0f), Dir(180.0f), 0.0f, -10.0f * Degree, Dir(190.0f)},
        {"the current direction is made flat and unit", Dir(90.0f), qel::Vector3{0.0f, -2.0f, 5.0f, 0.0f},
         0.0f, 10.0f * Degree, Dir(10.0f)},
        {"no limit: the target as it is", qel::Vector3{0.0f, 5.0f, 7.0f, 0.0f}, Dir(0.0f), 0.0f, Pi,
         qel::Vector3{0.0f, 5.0f, 7.0f, 0.0f}},
        {"a vertical current direction: the target", Dir(90.0f), qel::Vector3{0.0f, 0.0f, 1.0f, 0.0f}, 0.0f,
         5.0f * Degree, Dir(90.0f)},
        {"a vertical target: the target", qel::Vector3{0.0f, 0.0f, -3.0f, 0.0f}, Dir(0.0f), 0.0f,
         5.0f * Degree, qel::Vector3{0.0f, 0.0f, -3.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        qel::Vector3 out;
        LimitTurn(out, c.target, c.current, c.minTurn, c.maxTurn);
        ExpectNear(out, c.expected, c.name);
    }
}

TEST(LookRotationTest, LooksAlongTheDirectionOrTurnsAboutUpWhenVertical) {
    const LookRotation record{0.3f};
    const qel::Vector3 x{1.0f, 0.0f, 0.0f, 0.0f};
    const qel::Vector3 y{0.0f, 1.0f, 0.0f, 0.0f};
    const qel::Vector3 z{0.0f, 0.0f, 1.0f, 0.0f};
    // Along a level direction d the y axis turns to -d, the x axis to up × (-d), z to (up × (-d)) × (-d).
    qel::Quat q;
    LookRotation::FromDirection(q, record, qel::Vector3{0.0f, 3.0f, 0.0f, 0.0f});
    qel::Vector3 turned;
    qel::QuatRotateVector(turned, q, y);
    ExpectNear(turned, qel::Vector3{0.0f, -1.0f, 0.0f, 0.0f}, "y along d = +y");
    qel::QuatRotateVector(turned, q, x);
    ExpectNear(turned, x, "x along d = +y");
    qel::QuatRotateVector(turned, q, z);
    ExpectNear(turned, qel::Vector3{0.0f, 0.0f, -1.0f, 0.0f}, "z along d = +y");

    LookRotation::FromDirection(q, record, qel::Vector3{1.0f, 0.0f, 0.0f, 0.0f});
    qel::QuatRotateVector(turned, q, y);
    ExpectNear(turned, qel::Vector3{-1.0f, 0.0f, 0.0f, 0.0f}, "y along d = +x");
    qel::QuatRotateVector(turned, q, x);
    ExpectNear(turned, qel::Vector3{0.0f, -1.0f, 0.0f, 0.0f}, "x along d = +x");

    // Straight down, and straight up too (which would have no side axis at all): about up by 0.3.
    for (const qel::Vector3& vertical :
         {qel::Vector3{0.0f, 0.0f, -2.0f, 0.0f}, qel::Vector3{0.01f, 0.0f, 1.0f, 0.0f}, qel::Vector3{}}) {
        LookRotation::FromDirection(q, record, vertical);
        qel::QuatRotateVector(turned, q, x);
        ExpectNear(turned, qel::Vector3{std::cos(0.3f), std::sin(0.3f), 0.0f, 0.0f}, "vertical");
    }
}

} // namespace
