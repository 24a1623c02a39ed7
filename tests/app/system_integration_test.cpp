/*
 * Checks the auto-start switch, the command it writes, the executable path, the Print Screen
 * setting and the acrylic call against the registry values and windows they act on. Each test
 * reads or writes the same registry value the code under test uses, through a ScopedRegistryValue,
 * so the test can set up a state directly and then compare it with what SystemIntegration reports.
 */
#include <gtest/gtest.h>

#include "app/module_path.h"
#include "app/system_integration.h"
#include "test_support/registry_value.h"

namespace tesselora::core {
namespace {

using testing_support::ScopedRegistryValue;

class AutoStartTest : public ::testing::Test {
protected:
    // Built from the same key and value name SystemIntegration uses, so reads through m_run see
    // exactly what SetAutoStartEnabled writes.
    ScopedRegistryValue m_run{SystemIntegration::kRunKey, SystemIntegration::kRunValue};
};

TEST_F(AutoStartTest, SwitchingOnWritesTheQuotedPathWithSilentAndOffRemovesIt) {
    // Starting with no value at all makes the first assertion show that a missing value means off.
    m_run.Delete();
    ASSERT_FALSE(SystemIntegration::IsAutoStartEnabled());

    ASSERT_TRUE(SystemIntegration::SetAutoStartEnabled(true));
    EXPECT_TRUE(SystemIntegration::IsAutoStartEnabled());
    const std::wstring path = GetExecutableFilePath();
    ASSERT_FALSE(path.empty());
    // The path is quoted and then followed by the --silent flag, the same form AutoStartCommand
    // builds.
    EXPECT_EQ(m_run.GetString(), L"\"" + path + L"\" --silent");

    ASSERT_TRUE(SystemIntegration::SetAutoStartEnabled(false));
    EXPECT_FALSE(SystemIntegration::IsAutoStartEnabled());
    // Switching off removes the value entirely instead of emptying it, so the read gives nullopt
    // rather than an empty string.
    EXPECT_EQ(m_run.GetString(), std::nullopt);
    // Already off is still a success.
    EXPECT_TRUE(SystemIntegration::SetAutoStartEnabled(false));
}

TEST_F(AutoStartTest, AnyValueUnderTheNameCountsAsOn) {
    const std::wstring longPath = L"\"C:\\" + std::wstring(300, L'x') + L"\\tesselora.exe\" --silent";
    // Only the value's presence is tested: another program's path, an empty string and a path
    // longer than 300 characters all count as on.
    for (const std::wstring& data : {std::wstring(L"\"D:\\Elsewhere\\other.exe\""), std::wstring(), longPath}) {
        ASSERT_TRUE(m_run.SetString(data));
        EXPECT_TRUE(SystemIntegration::IsAutoStartEnabled()) << data.size() << " characters";
    }
}

TEST(AutoStartCommandTest, QuotesThePathSoBlanksSurvive) {
    // The quotes keep the blank in "Program Files" from splitting the command line into two
    // arguments.
    EXPECT_EQ(SystemIntegration::AutoStartCommand(L"C:\\Program Files\\Tesselora\\tesselora.exe"),
              L"\"C:\\Program Files\\Tesselora\\tesselora.exe\" --silent");
}

TEST(ExecutablePathTest, IsTheRunningProgram) {
    const std::wstring path = SystemIntegration::GetExecutablePath();
    EXPECT_EQ(path, GetExecutableFilePath());
    ASSERT_GT(path.size(), 4u);
    EXPECT_EQ(path.substr(path.size() - 4), L".exe");
}

TEST(PrintScreenSettingTest, OnlyANumberOneMeansTheSystemTakesTheKey) {
    ScopedRegistryValue setting(SystemIntegration::kKeyboardKey, SystemIntegration::kPrintScreenValue);
    setting.Delete();
    EXPECT_FALSE(SystemIntegration::IsWindowsSnippingToolHooked());
    // Only DWORD 1 counts as hooked; 0 and 2 are both read as not hooked.
    for (const auto& [value, hooked] : {std::pair<DWORD, bool>{0, false}, {1, true}, {2, false}}) {
        ASSERT_TRUE(setting.SetDword(value));
        EXPECT_EQ(SystemIntegration::IsWindowsSnippingToolHooked(), hooked) << value;
    }
    // A string "1" has the wrong registry type, so it is not taken as hooked.
    ASSERT_TRUE(setting.SetString(L"1"));
    EXPECT_FALSE(SystemIntegration::IsWindowsSnippingToolHooked());
}

TEST(PrintScreenSettingTest, SwitchingOffWritesZero) {
    ScopedRegistryValue setting(SystemIntegration::kKeyboardKey, SystemIntegration::kPrintScreenValue);
    ASSERT_TRUE(setting.SetDword(1));
    ASSERT_TRUE(SystemIntegration::IsWindowsSnippingToolHooked());
    EXPECT_TRUE(SystemIntegration::DisableWindowsSnippingToolHook());
    // Disabling writes DWORD 0 rather than deleting the value.
    EXPECT_EQ(setting.GetDword(), 0u);
    EXPECT_FALSE(SystemIntegration::IsWindowsSnippingToolHooked());
}

TEST(AcrylicTest, LeavesTheWindowUsableWhetherOrNotTheSystemBlurs) {
    HWND window = CreateWindowExW(0, L"STATIC", L"acrylic", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    // The test does not check whether blur was applied, only that afterwards the window still
    // exists and can be destroyed.
    SystemIntegration::EnableAcrylic(window);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(DestroyWindow(window));
}

}  // namespace
}  // namespace tesselora::core
