// The environment of every test of the game shell: the game reads its data from the working folder, so
// the tests run in a folder that holds the sample data set, with a runtime folder of their own for the
// single-instance lock (runs of other builds must not meet it). Files the tests leave for inspection still
// go to test-output/ in the folder the binary was started in.
#include "testing/TempDir.h"
#include "tools/ashdata/SampleDataSet.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

class GameShellTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        char folder[4096];
        ASSERT_NE(getcwd(folder, sizeof(folder)), nullptr);
        m_startFolder = folder;
        if (std::getenv("ASH_TEST_OUTPUT") == nullptr) {
            setenv("ASH_TEST_OUTPUT", (m_startFolder + "/test-output").c_str(), 1);
        }
        m_runtime = std::make_unique<ash::testing::TempDir>();
        setenv("XDG_RUNTIME_DIR", m_runtime->Path().c_str(), 1);
        m_data = std::make_unique<ash::testing::TempDir>();
        std::string error;
        ASSERT_TRUE(ashdata::SampleDataSet::Write(m_data->Path(), &error)) << error;
        ASSERT_EQ(chdir(m_data->Path().c_str()), 0);
    }
    void TearDown() override {
        if (!m_startFolder.empty()) {
            EXPECT_EQ(chdir(m_startFolder.c_str()), 0);
        }
        m_data.reset();
        m_runtime.reset();
    }

private:
    std::string m_startFolder;
    std::unique_ptr<ash::testing::TempDir> m_runtime;
    std::unique_ptr<ash::testing::TempDir> m_data;
};

::testing::Environment* const s_gameShellTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new GameShellTestEnvironment);

} // namespace
