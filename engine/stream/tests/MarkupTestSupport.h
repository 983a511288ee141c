// Test support of the markup tests: a markup manager with the game's type-flag table and adjustable detection
// extents, polyline data that owns its point block, and a clock the tests advance.
#pragma once

#include "engine/instance/InstanceArray.h"
#include "engine/instance/TransformComponent.h"
#include "engine/stream/MarkupManager.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

namespace markuptest {

inline uint32_t g_clockMs = 1000;
inline uint32_t ClockMs() {
    return g_clockMs;
}

inline uint32_t TypeFlag(uint8_t type) {
    static constexpr uint32_t flags[28] = {
        0,          0x40000000, 0x20000000, 0x10000000, 0x08000000, 0x04000000, 0x02000000,
        0x01000000, 0x00800000, 0x00400000, 0x00100000, 0x00080000, 0x00040000, 0x00002000,
        0x00000020, 0x00020000, 0x00010000, 0x00000010, 0,          0x00008000, 0x00004000,
        0x00000400, 0x00001000, 0x00000800, 0x00000200, 0x00000100, 0x00000080, 0x00000040,
    };
    return type < 28 ? flags[type] : 0;
}

class TestMarkupManager : public MarkupManager {
public:
    bool IsTypeGroupA(const Markup*) const override { return false; }
    bool IsTypeGroupB(const Markup*) const override { return false; }
    qel::Vector3 GetSegmentNormal(const Markup* markup, int32_t segment) const override {
        return markup->GetSegmentNormal(segment);
    }
    int32_t GetNewSegmentCount(Markup* markup) override { return markup->m_data->GetPointCount() - 1; }
    void GetDataBox(MarkupBox& out, const MarkupData* data) const override {
        out = MarkupBox{data->centre + data->minOffset, data->centre + data->maxOffset};
    }
    uint32_t GetTypeFlag(uint8_t type) const override { return TypeFlag(type); }
    uint32_t GetTypeExtraFlags(uint8_t type) const override {
        return type == 0 || type > 27 ? 0x80000000u : 1;
    }
    qel::Vector3 GetDetectionExtents(const Markup*) const override { return extents; }
    bool AcceptsSegment(const Markup* markup, int32_t) const override { return markup->IsEnabled(); }
    void OnMarkupMoved(Markup*) override { ++movedCount; }

    qel::Vector3 extents{0.0f, 0.0f, 0.0f, 0.0f}; // below, above, sideways
    int32_t movedCount = 0;
};

// Polyline data with its own point block.
struct Polyline {
    explicit Polyline(std::initializer_list<qel::Vector3> points, uint8_t type = MarkupType_LedgeGrab) {
        block.resize(points.size() + 1);
        MarkupData::SetPointCount(block.data(), int32_t(points.size()));
        size_t i = 1;
        for (const qel::Vector3& p : points) {
            block[i++] = p;
        }
        data.type = type;
        data.pointBlock = block.data();
    }
    Polyline(const Polyline&) = delete;
    Polyline& operator=(const Polyline&) = delete;

    // A live markup of the manager with this data, its segment count and its type's flag, entered into the
    // index unless told otherwise.
    Markup* Make(MarkupManager& manager, bool dynamic = false, bool registerIt = true) {
        Markup* markup = manager.AllocMarkup(dynamic);
        if (markup == nullptr) {
            return nullptr;
        }
        markup->m_data = &data;
        markup->m_segmentCount = data.GetPointCount() - 1;
        markup->m_flags = TypeFlag(data.type);
        markup->m_changeTime = g_clockMs;
        if (registerIt) {
            manager.RegisterMarkup(markup);
        }
        return markup;
    }

    MarkupData data;
    std::vector<qel::Vector3> block;
};

inline qel::Vector3 V(float x, float y, float z) {
    return qel::Vector3{x, y, z, 0.0f};
}

// Installs the test clock (and whatever else the test sets) as the markup game hooks; restores them after.
struct ScopedMarkupHooks {
    explicit ScopedMarkupHooks(MarkupGameHooks hooks = MarkupGameHooks{}) : previous(GetMarkupGameHooks()) {
        hooks.getGameClockMs = &ClockMs;
        SetMarkupGameHooks(hooks);
    }
    ~ScopedMarkupHooks() { SetMarkupGameHooks(previous); }
    MarkupGameHooks previous;
};

// The fixture of the markup tests: the instance table set up, the markup messages recorded in `messages`, the
// test hooks installed and one manager. Owners are instances with a transform of the given bone count; the
// instance table is emptied again after each test.
class MarkupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        messages.clear();
        previousSink = SetMarkupMessageSink(&RecordMessage);
        InstanceArray::Get().Setup("InstanceArray");
    }
    void TearDown() override {
        SetMarkupMessageSink(previousSink);
        InstanceArray& table = InstanceArray::Get();
        for (Instance* it = table.First(); it != nullptr; it = table.Next(it)) {
            qel::TransformComponent::Remove(uint32_t(it->GetHandle()));
        }
        table.Clear();
    }

    // An instance with a transform of `bones` bones, its arrays made.
    static std::pair<Instance*, qel::TransformComponent*> AllocOwner(uint32_t bones) {
        Instance* instance = InstanceArray::Get().Alloc();
        qel::TransformComponent* transform = qel::TransformComponent::Create(instance->GetHandle());
        transform->SetLayout(bones, false);
        EXPECT_TRUE(transform->EnsureArrays());
        return {instance, transform};
    }

    static void RecordMessage(const char* text) { messages.emplace_back(text); }
    static inline std::vector<std::string> messages;

    ScopedMarkupHooks hooks;
    MarkupMessageSink previousSink = nullptr;
    TestMarkupManager manager;
};

} // namespace markuptest
