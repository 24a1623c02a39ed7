#include <gtest/gtest.h>

#include "app/system_integration.h"
#include "e2e/driver.h"
#include "test_support/registry_value.h"
#include "test_support/test_files.h"

namespace tesselora::e2e {
namespace {

using core::SystemIntegration;
using testing_support::ScopedRegistryValue;

class PrintScreenTakeoverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(FindHiddenWindow(), nullptr) << "another Tesselora instance is running";
        ResetAppState();
        ASSERT_TRUE(m_setting.SetDword(1));
    }

    // Starts the program, lets it finish its start-up and ends it.
    void StartAndClose() {
        AppProcess app(L"--silent");
        ASSERT_TRUE(app.Started());
        ASSERT_TRUE(WaitForLogLine("App initialized successfully, entering message loop...", 20s));
        ASSERT_TRUE(app.RequestClose());
        ASSERT_TRUE(app.WaitForExit(10s));
    }

    ScopedRegistryValue m_setting{SystemIntegration::kKeyboardKey, SystemIntegration::kPrintScreenValue};
};

TEST_F(PrintScreenTakeoverTest, InterceptionSwitchesTheSystemsKeyOffAtStart) {
    StartAndClose();
    EXPECT_EQ(m_setting.GetDword(), 0u);
    // It stays off after the program ends: the setting is never given back.
}

TEST_F(PrintScreenTakeoverTest, WithoutInterceptionTheSystemsKeyIsLeftAlone) {
    std::filesystem::create_directories(AppDataFolder());
    testing_support::WriteBytes(AppDataFolder() / L"config.json", R"({"interceptPrintScreen": false})");
    StartAndClose();
    EXPECT_EQ(m_setting.GetDword(), 1u);
}

}  // namespace
}  // namespace tesselora::e2e
