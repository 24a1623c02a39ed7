#include <gtest/gtest.h>

#include "app/system_integration.h"
#include "e2e/driver.h"
#include "test_support/registry_value.h"

namespace tesselora::e2e {
namespace {

using core::SystemIntegration;
using testing_support::ScopedRegistryValue;

class PrintScreenTakeoverTest : public FreshStartTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FreshStartTest::SetUp());
        ASSERT_TRUE(m_setting.SetDword(1));
    }

    ScopedRegistryValue m_setting{SystemIntegration::kKeyboardKey, SystemIntegration::kPrintScreenValue};
};

TEST_F(PrintScreenTakeoverTest, InterceptionSwitchesTheSystemsKeyOffAtStart) {
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent"));
    EXPECT_EQ(m_setting.GetDword(), 0u);
    // It stays off after the program ends: the setting is never given back.
}

TEST_F(PrintScreenTakeoverTest, WithoutInterceptionTheSystemsKeyIsLeftAlone) {
    WriteConfig(R"({"interceptPrintScreen": false})");
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent"));
    EXPECT_EQ(m_setting.GetDword(), 1u);
}

}  // namespace
}  // namespace tesselora::e2e
