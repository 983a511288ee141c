#include "engine/stream/StreamLayerManager.h"

#include <gtest/gtest.h>
#include <vector>

namespace qel {
namespace {

TEST(StreamLayerManagerTest, TheManagerHasNoPendingWorkAndShowsItsWaitWidgetOnce) {
    static std::vector<bool> widget;
    widget.clear();
    StreamLayerManager::SetWaitWidgetHook([](bool shown) { widget.push_back(shown); });
    StreamLayerManager* layers = CreateStreamLayerManager();
    ASSERT_EQ(layers, GetStreamLayerManager());
    EXPECT_FALSE(layers->PumpPending(30000, true, nullptr, true, false));
    EXPECT_FALSE(layers->IsBusy());
    layers->ShowWaitWidget();
    layers->ShowWaitWidget();
    EXPECT_TRUE(layers->IsWaitWidgetShown());
    layers->Reset();
    EXPECT_FALSE(layers->IsWaitWidgetShown());
    EXPECT_EQ(widget, (std::vector<bool>{true, false}));
    StreamLayerManager::SetWaitWidgetHook(nullptr);
}

} // namespace
} // namespace qel
