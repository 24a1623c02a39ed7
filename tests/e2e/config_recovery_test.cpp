// A damaged config.json costs only what is damaged: the other settings take effect (checked with
// real key presses), and the file is kept as a backup before a save replaces it.
#include <gtest/gtest.h>

#include "app/app.h"
#include "e2e/driver.h"
#include "overlay/overlay_window.h"
#include "test_support/test_files.h"

namespace tesselora::e2e {
namespace {

bool CloseOverlay() { return CloseShownOverlay(10s); }

using ConfigRecoveryTest = FreshStartTest;

TEST_F(ConfigRecoveryTest, AWrongKeyTakesItsDefaultTheOthersWorkAndTheFileIsBackedUpBeforeASave) {
    // Print Screen off and the hotkey on Control+Shift+K; the quality is text, which it must not be.
    const std::string original =
        R"({"interceptPrintScreen": false, "customHotkeyVk": 75, "imageQuality": "high", "language": "de-DE"})";
    WriteConfig(original);
    {
        AppProcess app(L"--silent");
        ASSERT_TRUE(app.Started());
        ASSERT_NE(WaitForStartup(20s), nullptr);
        EXPECT_TRUE(LogContains("1. Initializing I18n with saved language: de-DE"));

        SendKeyPress(VK_SNAPSHOT);
        EXPECT_FALSE(WaitUntil([] { return FindShownOverlay() != nullptr; }, 2s)) << "Print Screen was switched off";
        ASSERT_TRUE(CloseOverlay());
        SendKeyPress('K', {VK_CONTROL, VK_SHIFT});
        EXPECT_NE(WaitForShownOverlay(10s), nullptr) << "the configured hotkey";
        ASSERT_TRUE(CloseOverlay());
    }
    // Nothing changed, so nothing was saved: the user's file is still there as they wrote it.
    EXPECT_EQ(ReadConfigText(), original);
    EXPECT_FALSE(std::filesystem::exists(AppDataFolder() / L"config.json.bak"));

    // A language switch is a change: the file is saved, and the damaged one kept first.
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent --lang=fr-FR"));
    EXPECT_EQ(testing_support::ReadBytes(AppDataFolder() / L"config.json.bak"), original);
    const std::string saved = ReadConfigText();
    EXPECT_NE(saved.find("    \"customHotkeyVk\": 75,\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("    \"interceptPrintScreen\": false,\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("    \"imageQuality\": 92,\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("    \"language\": \"fr-FR\",\r\n"), std::string::npos) << saved;

    // The saved file is read as it stands: a later save keeps no further backup.
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent --lang=it-IT"));
    EXPECT_FALSE(std::filesystem::exists(AppDataFolder() / L"config.json.bak1"));
}

TEST_F(ConfigRecoveryTest, ALanguageSwitchStoresOnlyAnOfferedLanguage) {
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent --language=de-DE"));
    EXPECT_FALSE(std::filesystem::exists(AppDataFolder() / L"config.json")) << "nothing to store";
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent --lang=xx-XX"));
    EXPECT_FALSE(std::filesystem::exists(AppDataFolder() / L"config.json"));
    ASSERT_NO_FATAL_FAILURE(StartAndClose(L"--silent --lang=pl-PL"));
    EXPECT_NE(ReadConfigText().find("    \"language\": \"pl-PL\",\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tesselora::e2e
