#include "engine/files/resolve/RavorSectionFSLayer.h"

#include "testing/FatalErrorRecorder.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

// A file system below the section layer that stays busy for a given number of questions.
class BusyForAWhile : public FileSystemLayer {
public:
    explicit BusyForAWhile(int busyAnswers) : FileSystemLayer(nullptr), m_busyAnswers(busyAnswers) {}
    int IsBusy() override { return m_busyAnswers-- > 0 ? 1 : 0; }
    int HasForegroundWork() override { return 0; }
    void Update() override { ++updates; }

    int updates = 0;

private:
    int m_busyAnswers;
};

TEST(RavorSectionFSLayerTest, WaitIdleUpdatesAndGivesTheGameShellATurnOnEveryPass) {
    ash::testing::FatalErrorRecorder shell; // installed as the game shell; counts the wait-loop turns
    BusyForAWhile below(3);
    RavorSectionFSLayer layer(&below);
    layer.WaitIdle();
    EXPECT_EQ(below.updates, 3);
    EXPECT_EQ(shell.PumpCount(), 3);
}

} // namespace
} // namespace qel
