#include "game/ui/NuiServices.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

bool s_nuiTestSession = false;

void NuiTestRecord(const UiEvent& event, void* context) {
    static_cast<std::vector<int32_t>*>(context)->push_back(event.value);
}

// One event per pump, oldest first, to the listeners of its kind only; in a session only kind -1 events
// are handed on, the others are taken and dropped.
TEST(NuiServicesTest, PumpHandsOneEventToItsKindAndOnlyKindMinusOneInASession) {
    NuiServices& services = NuiServices::Get();
    services.Reset();
    std::vector<int32_t> kind5;
    std::vector<int32_t> global;
    services.AddListener(5, &NuiTestRecord, &kind5);
    services.AddListener(5, &NuiTestRecord, &kind5); // once only
    services.AddListener(-1, &NuiTestRecord, &global);
    services.PostEvent({5, 1});
    services.PostEvent({-1, 2});
    services.PostEvent({7, 3});
    PumpUiEvents();
    EXPECT_EQ(kind5, std::vector<int32_t>{1});
    EXPECT_TRUE(global.empty());
    EXPECT_EQ(services.GetQueuedCount(), 2u);
    PumpUiEvents();
    PumpUiEvents();
    PumpUiEvents(); // nothing queued
    EXPECT_EQ(kind5, std::vector<int32_t>{1});
    EXPECT_EQ(global, std::vector<int32_t>{2});

    NuiServices::SetSessionQuery([] { return s_nuiTestSession; });
    s_nuiTestSession = true;
    services.PostEvent({5, 4});
    services.PostEvent({-1, 5});
    PumpUiEvents();
    PumpUiEvents();
    EXPECT_EQ(kind5, std::vector<int32_t>{1});
    EXPECT_EQ(global, (std::vector<int32_t>{2, 5}));
    EXPECT_EQ(services.GetQueuedCount(), 0u);

    services.RemoveListener(-1, &NuiTestRecord, &global);
    services.PostEvent({-1, 6});
    PumpUiEvents();
    EXPECT_EQ(global, (std::vector<int32_t>{2, 5}));
    NuiServices::SetSessionQuery(nullptr);
    services.Reset();
}

} // namespace
