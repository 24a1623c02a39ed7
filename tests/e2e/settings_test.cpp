// The settings window against tesselora.exe on the virtual display: opened by WM_USER+3, every
// control pressed with real clicks and keys, and its effects read from config.json,
// profiles.json and the registry.
#include <gtest/gtest.h>

#include <shlobj.h>
#include <knownfolders.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/module_path.h"
#include "app/scoped_handles.h"
#include "app/system_integration.h"
#include "e2e/driver.h"
#include "test_support/image_support.h"
#include "e2e/own_windows.h"
#include "i18n/i18n.h"
#include "test_support/registry_value.h"
#include "test_support/test_files.h"
#include "ui/settings_dialog.h"

namespace tesselora::e2e {
namespace {

using core::SystemIntegration;
using testing_support::ScopedRegistryValue;

HWND SettingsWindow() {
    return FindWindowW(kSettingsClass, nullptr);
}
HWND RenameEdit(HWND settings) {
    return FindWindowExW(settings, nullptr, L"Edit", nullptr);
}

// The screen's colour at a DIP of the settings window, as 0xRRGGBB.
uint32_t ColorAt(HWND settings, float x, float y) {
    const POINT p = SettingsPoint(settings, x, y);
    return testing_support::ScreenPixel(p.x, p.y);
}

constexpr uint32_t kSwitchOn = 0x2563EB;   // the accent, also of a selected button
constexpr uint32_t kSwitchOff = 0x6B7280;  // grey
// A point of a switch's track outside both knob positions.
constexpr float kTrackX = 580.0f - 43.0f;

// A path as a JSON string's content.
std::string JsonEscapedPath(const std::wstring& path) {
    std::string text;
    for (char c : i18n::WstringToUtf8(path)) {
        text += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    return text;
}

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    while (!text.empty() && text.back() == L'\\') text.pop_back();
    return text;
}

class SettingsTest : public FreshStartTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FreshStartTest::SetUp());
        MoveMouseTo(POINT{1800, 1000});
    }

    // Starts the program in the tray and opens its settings window; the window, or null.
    HWND StartAndOpenSettings() {
        m_app = std::make_unique<AppProcess>(L"--silent");
        if (!m_app->Started() || !(m_hidden = WaitForStartup())) return nullptr;
        return OpenSettings();
    }

    HWND OpenSettings() const {
        PostMessageW(m_hidden, App::kShowSettingsMsg, 0, 0);
        HWND settings = nullptr;
        WaitUntilPumping([&] { return (settings = SettingsWindow()) != nullptr && IsWindowVisible(settings); }, 10s);
        // Until its first frame is presented the window shows black (later under load).
        if (settings) {
            WaitUntilPumping([&] { return ColorAt(settings, 20.0f, 20.0f) != 0; }, 5s);
        }
        PumpMessagesFor(400ms);
        return settings;
    }

    static nlohmann::json Profiles() { return ReadAppDataJson(L"profiles.json"); }

    // Every profile's `key` equals `value`.
    static bool AllProfilesHave(const char* key, const nlohmann::json& value) {
        const nlohmann::json profiles = Profiles();
        if (!profiles.is_array() || profiles.empty()) return false;
        for (const auto& p : profiles) {
            if (!p.contains(key) || p[key] != value) return false;
        }
        return true;
    }

    static std::string ProfileField(size_t index, const char* key) {
        const nlohmann::json profiles = Profiles();
        return profiles.is_array() && index < profiles.size() ? profiles[index].value(key, std::string()) : "";
    }

    std::unique_ptr<AppProcess> m_app;
    HWND m_hidden = nullptr;
};

TEST_F(SettingsTest, ShowMessageOpensOneWindowAndClosingItLeavesTheProgramRunning) {
    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr) << "WM_USER+3 opened no settings window";
    wchar_t title[64] = {};
    GetWindowTextW(settings, title, 64);
    EXPECT_STREQ(title, L"Settings");
    EXPECT_TRUE(GetWindowLongPtrW(settings, GWL_STYLE) & WS_CLIPCHILDREN);

    // Asked again while open: the same window comes forward.
    EXPECT_EQ(OpenSettings(), settings);
    EXPECT_TRUE(WaitForLogLine("SettingsDialog already exists, restored and foregrounded", 5s));

    // The page's Close button.
    ClickAndSettle(SettingsPoint(settings, 580.0f - 89.0f, 741.0f));
    ASSERT_TRUE(WaitUntilPumping([&] { return !IsWindow(settings); }, 5s));
    EXPECT_FALSE(m_app->HasExited());

    // The window's own close, as its title-bar button sends it.
    settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    PostMessageW(settings, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntilPumping([&] { return !IsWindow(settings); }, 5s));
    PumpMessagesFor(300ms);
    EXPECT_FALSE(m_app->HasExited());

    ASSERT_TRUE(m_app->RequestClose());
    DWORD exitCode = 1;
    ASSERT_TRUE(m_app->WaitForExit(10s, &exitCode));
    EXPECT_EQ(exitCode, 0u);
}

TEST_F(SettingsTest, SwitchesChangeConfigTheHookAndTheRunValue) {
    ScopedRegistryValue run(SystemIntegration::kRunKey, SystemIntegration::kRunValue);
    run.Delete();
    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);

    // Print Screen interception, pressed in the card's margin: off, and Print Screen is the
    // system's again.
    EXPECT_EQ(ColorAt(settings, kTrackX, 107.0f), kSwitchOn);
    ClickAndSettle(SettingsPoint(settings, 10.0f, 100.0f));
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("interceptPrintScreen") == false; }, 5s)) << ReadConfigText();
    EXPECT_TRUE(WaitUntilPumping([&] { return ColorAt(settings, kTrackX, 107.0f) == kSwitchOff; }, 3s));
    SendKeyPress(VK_SNAPSHOT);
    EXPECT_FALSE(WaitUntil([] { return FindShownOverlay() != nullptr; }, 2s));
    ClickAndSettle(SettingsPoint(settings, 300.0f, 100.0f));
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("interceptPrintScreen") == true; }, 5s));

    // The editor switch.
    ClickAndSettle(SettingsPoint(settings, 300.0f, 180.0f));
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("showEditorAfterCapture") == false; }, 5s));
    EXPECT_TRUE(WaitUntilPumping([&] { return ColorAt(settings, kTrackX, 183.0f) == kSwitchOff; }, 3s));

    // Start with Windows: the Run value with the quoted path and --silent, then gone again.
    EXPECT_EQ(ColorAt(settings, kTrackX, 259.0f), kSwitchOff);
    ClickAndSettle(SettingsPoint(settings, 300.0f, 260.0f));
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("autoStart") == true; }, 5s));
    const auto value = run.GetString();
    ASSERT_TRUE(value.has_value()) << "no Run value";
    EXPECT_EQ(Lower(*value), Lower(L"\"" + AppDirectory() + TESSELORA_EXE_NAME + L"\" --silent"));
    EXPECT_TRUE(WaitUntilPumping([&] { return ColorAt(settings, kTrackX, 259.0f) == kSwitchOn; }, 3s));
    ClickAndSettle(SettingsPoint(settings, 300.0f, 260.0f));
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("autoStart") == false; }, 5s));
    EXPECT_FALSE(run.GetString().has_value());
}

// Whether Print Screen without modifiers is free for a hotkey (no program holds it as one).
bool PrintScreenHotkeyIsFree() {
    constexpr int kProbeId = 0x7A11;
    if (!RegisterHotKey(nullptr, kProbeId, 0, VK_SNAPSHOT)) return false;
    UnregisterHotKey(nullptr, kProbeId);
    return true;
}

// Switching interception off gives Windows its Print Screen key back; switching it on takes the
// key again: the system's snipping off, the hook and the Print Screen hotkey both back.
TEST_F(SettingsTest, TheInterceptionSwitchGivesThePrintScreenKeyBackAndTakesItAgain) {
    ScopedRegistryValue snipping(SystemIntegration::kKeyboardKey, SystemIntegration::kPrintScreenValue);
    ASSERT_TRUE(snipping.SetDword(1));
    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(snipping.GetDword(), 0u);
    EXPECT_EQ(ConfigValue("printScreenSnippingTurnedOff"), true);
    EXPECT_FALSE(PrintScreenHotkeyIsFree());

    ClickAndSettle(SettingsPoint(settings, 10.0f, 100.0f));
    EXPECT_TRUE(WaitUntilPumping([&] { return snipping.GetDword() == 1u; }, 5s)) << "the key was not given back";
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("printScreenSnippingTurnedOff") == false; }, 5s));
    EXPECT_TRUE(PrintScreenHotkeyIsFree());

    ClickAndSettle(SettingsPoint(settings, 300.0f, 100.0f));
    EXPECT_TRUE(WaitUntilPumping([&] { return snipping.GetDword() == 0u; }, 5s)) << "the key was not taken again";
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("printScreenSnippingTurnedOff") == true; }, 5s));
    EXPECT_FALSE(PrintScreenHotkeyIsFree()) << "the Print Screen hotkey was not registered again";
    SendKeyPress(VK_SNAPSHOT);
    EXPECT_NE(WaitForShownOverlay(10s), nullptr);
    EXPECT_TRUE(CloseShownOverlay(10s));

    ASSERT_TRUE(m_app->RequestClose());
    ASSERT_TRUE(m_app->WaitForExit(20s));
    EXPECT_EQ(snipping.GetDword(), 1u);
}

TEST_F(SettingsTest, AFailedStartupWriteLeavesTheSwitchAsItWas) {
    ScopedRegistryValue run(SystemIntegration::kRunKey, SystemIntegration::kRunValue);
    // Without its key the value cannot be written.
    ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, SystemIntegration::kRunKey), ERROR_SUCCESS);
    struct KeyBack {
        ~KeyBack() {
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_CURRENT_USER, SystemIntegration::kRunKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                nullptr) == ERROR_SUCCESS) {
                RegCloseKey(key);
            }
        }
    } keyBack;

    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);
    ClickAndSettle(SettingsPoint(settings, 300.0f, 260.0f));
    PumpMessagesFor(500ms);
    EXPECT_FALSE(run.GetString().has_value());
    EXPECT_EQ(ColorAt(settings, kTrackX, 259.0f), kSwitchOff) << "the switch claims a start the system refused";
    EXPECT_NE(ConfigValue("autoStart"), true);
}

TEST_F(SettingsTest, JpegThenEightyFivePercentAppliesToEveryProfile) {
    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(ProfileField(0, "format"), "png");  // the first profile's format is the shown one

    // PNG shows the lossless badge: a press where 85 % would be does nothing.
    ClickAndSettle(SettingsPoint(settings, 206.0f, 395.0f));
    EXPECT_TRUE(AllProfilesHave("quality", 92));

    ClickAndSettle(SettingsPoint(settings, 150.0f, 363.0f));  // JPEG
    EXPECT_TRUE(WaitUntilPumping([] { return AllProfilesHave("format", "jpeg"); }, 5s));
    EXPECT_EQ(ConfigValue("imageFormat"), "jpeg");
    EXPECT_TRUE(WaitUntilPumping([&] { return ColorAt(settings, 120.0f, 363.0f) == kSwitchOn; }, 3s))
        << "the JPEG button is not shown selected in the accent colour";

    ClickAndSettle(SettingsPoint(settings, 206.0f, 395.0f));  // 85 %
    EXPECT_TRUE(WaitUntilPumping([] { return AllProfilesHave("quality", 85); }, 5s));
    EXPECT_EQ(ConfigValue("imageQuality"), 85);

    // A press between the buttons stays in the card and changes nothing.
    ClickAndSettle(SettingsPoint(settings, 112.0f, 363.0f));
    EXPECT_TRUE(AllProfilesHave("format", "jpeg"));
    EXPECT_TRUE(IsWindow(settings));
}

// The keyboard alone: Tab walks from the language to the switches (Space flips the editor's),
// enters the formats at the chosen one, the arrows move along the row and Space chooses JPEG; Tab
// then enters the qualities that JPEG shows, Right and Enter choose 85 %; Tab and Enter rename the
// first profile. Each change is saved at once, and Escape closes the window.
TEST_F(SettingsTest, TheKeyboardAloneChangesAndSavesSettingsAndEscapeCloses) {
    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);
    // A screen reader in another process finds the controls in the order Tab takes them.
    const std::vector<std::wstring> names = AccessibleNames(settings);
    ASSERT_GE(names.size(), 9u);
    EXPECT_EQ(names.front(), L"Language: English");
    EXPECT_EQ(std::vector<std::wstring>(names.begin() + 4, names.begin() + 8),
              (std::vector<std::wstring>{L"PNG", L"JPEG", L"WebP", L"BMP"}));
    EXPECT_EQ(names.back(), L"Close");
    ASSERT_TRUE(WaitUntilPumping([&] { return GetForegroundWindow() == settings; }, 5s));
    // The pointer rests on the page's header and presses nothing: with no window manager (the
    // tests' X server) keys reach only the window under the pointer.
    MoveMouseTo(SettingsPoint(settings, 250.0f, 30.0f));

    for (int i = 0; i < 3; ++i) SendKeyPress(VK_TAB);  // the language, the first switch, the editor's
    SendKeyPress(VK_SPACE);
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("showEditorAfterCapture") == false; }, 5s))
        << ReadConfigText();

    for (int i = 0; i < 2; ++i) SendKeyPress(VK_TAB);  // the last switch, then PNG, the chosen format
    SendKeyPress(VK_RIGHT);
    SendKeyPress(VK_SPACE);
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("imageFormat") == "jpeg"; }, 5s)) << ReadConfigText();
    EXPECT_TRUE(WaitUntilPumping([] { return AllProfilesHave("format", "jpeg"); }, 5s));

    SendKeyPress(VK_TAB);    // the qualities, at 75 %: none of them is the profiles' 92 %
    SendKeyPress(VK_RIGHT);  // 85 %
    SendKeyPress(VK_RETURN);
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("imageQuality") == 85; }, 5s)) << ReadConfigText();
    EXPECT_TRUE(AllProfilesHave("quality", 85));

    // The first profile's name: Enter opens its edit, typing replaces the selected name, and
    // Enter keeps it and gives the keys back to the page.
    SendKeyPress(VK_TAB);
    SendKeyPress(VK_RETURN);
    ASSERT_TRUE(WaitUntilPumping([&] { return RenameEdit(settings) != nullptr; }, 5s)) << "Enter opened no rename";
    TypeText(L"Keys");
    SendKeyPress(VK_RETURN);
    EXPECT_TRUE(WaitUntilPumping([] { return ProfileField(0, "name") == "Keys"; }, 5s));

    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(settings); }, 10s)) << "Escape left the window open";
    EXPECT_FALSE(m_app->HasExited());
}

// The rest of the window's keys: Up and Down move along the format row as Left and Right do,
// Enter chooses there, and Shift+Tab from the first control wraps to Close, which Space presses.
TEST_F(SettingsTest, UpDownInARowAndShiftTabToCloseWorkWithTheKeyboardAlone) {
    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(WaitUntilPumping([&] { return GetForegroundWindow() == settings; }, 5s));
    MoveMouseTo(SettingsPoint(settings, 250.0f, 30.0f));  // keys reach the window under the pointer

    for (int i = 0; i < 5; ++i) SendKeyPress(VK_TAB);  // the language, the three switches, then PNG
    SendKeyPress(VK_DOWN);                              // JPEG
    SendKeyPress(VK_DOWN);                              // WebP
    SendKeyPress(VK_UP);                                // JPEG
    SendKeyPress(VK_DOWN);                              // WebP
    SendKeyPress(VK_RETURN);
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("imageFormat") == "webp"; }, 5s)) << ReadConfigText();
    SendKeyPress(VK_ESCAPE);
    ASSERT_TRUE(WaitUntilPumping([&] { return !IsWindow(settings); }, 10s)) << "Escape left the window open";

    settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(WaitUntilPumping([&] { return GetForegroundWindow() == settings; }, 5s));
    MoveMouseTo(SettingsPoint(settings, 250.0f, 30.0f));
    SendKeyPress(VK_TAB, {VK_SHIFT});
    SendKeyPress(VK_SPACE);
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(settings); }, 10s)) << "Shift+Tab and Space did not close";
    EXPECT_EQ(ConfigValue("imageFormat"), "webp");
    EXPECT_FALSE(m_app->HasExited());
}

// A profiles file that parses but is not a list (here the user's five profiles wrapped in an
// object) loads no profiles; the first change made in the window keeps it, byte for byte, before
// the list is written over it.
TEST_F(SettingsTest, AProfilesFileThatIsNotAListIsKeptBeforeTheFirstChange) {
    std::string wrapped = "{\"profiles\": [";
    for (int i = 1; i <= 5; ++i) {
        wrapped += std::string(i > 1 ? "," : "") + "{\"id\":\"mine_" + std::to_string(i) + "\",\"name\":\"Mine " +
                   std::to_string(i) + "\",\"target_folder\":\"D:\\\\Shots\\\\" + std::to_string(i) + "\",\"shortcut\":\"" +
                   std::to_string(i) + "\"}";
    }
    wrapped += "]}";
    std::filesystem::create_directories(AppDataFolder());
    testing_support::WriteBytes(AppDataFolder() / L"profiles.json", wrapped);

    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(testing_support::ReadBytes(AppDataFolder() / L"profiles.json"), wrapped) << "replaced at start";
    EXPECT_EQ(LogLinesContaining("is JSON but not a list of profiles; no profiles loaded"), 1u);

    ClickAndSettle(SettingsPoint(settings, 150.0f, 363.0f));  // JPEG: saved even with no profiles
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("imageFormat") == "jpeg"; }, 5s));
    EXPECT_TRUE(WaitUntilPumping(
        [] { return testing_support::ReadBytes(AppDataFolder() / L"profiles.json") == "[]"; }, 5s));
    EXPECT_EQ(testing_support::ReadBytes(AppDataFolder() / L"profiles.json.bak"), wrapped)
        << "the user's file was written over without a copy";
}

TEST_F(SettingsTest, RenameWithEnterEscapeEmptyAndTooLong) {
    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);
    const std::string third = ProfileField(2, "name");
    ASSERT_FALSE(third.empty());

    auto openEdit = [&](int row) {
        ClickAndSettle(SettingsPoint(settings, 97.0f, 508.0f + 44.0f * static_cast<float>(row)));
        HWND edit = nullptr;
        WaitUntilPumping([&] { return (edit = RenameEdit(settings)) != nullptr; }, 5s);
        return edit;
    };

    // Enter, then a click elsewhere: one rename, and the second loss of focus finds no edit.
    HWND edit = openEdit(0);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(GetDlgCtrlID(edit), 2001);
    TypeText(L"Invoices");
    SendKeyPress(VK_RETURN);
    EXPECT_TRUE(WaitUntilPumping([] { return ProfileField(0, "name") == "Invoices"; }, 5s)) << ProfileField(0, "name");
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(edit); }, 3s));
    // Both commits would store the same name: the file is marked behind the program's back, so
    // a second commit shows by writing the list over the mark.
    nlohmann::json marked = Profiles();
    ASSERT_TRUE(marked.is_array() && !marked.empty());
    marked[0]["name"] = "Marker";
    testing_support::WriteBytes(AppDataFolder() / L"profiles.json", marked.dump(2));
    ClickAndSettle(SettingsPoint(settings, 300.0f, 30.0f));
    PumpMessagesFor(500ms);
    EXPECT_EQ(ProfileField(0, "name"), "Marker") << "the rename was committed a second time";

    // Escape keeps what was typed, as Enter does.
    edit = openEdit(1);
    ASSERT_NE(edit, nullptr);
    TypeText(L"Manuals");
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntilPumping([] { return ProfileField(1, "name") == "Manuals"; }, 5s));
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(edit); }, 3s));

    // An empty name keeps the old one.
    edit = openEdit(2);
    ASSERT_NE(edit, nullptr);
    SendKeyPress(VK_DELETE);  // the whole name is selected
    PumpMessagesFor(100ms);
    SendKeyPress(VK_RETURN);
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(edit); }, 3s));
    PumpMessagesFor(300ms);
    EXPECT_EQ(ProfileField(2, "name"), third);

    // 300 characters are cut to 255. (The edit's own limit stops typing at 255; text put in
    // another way is cut when read.)
    edit = openEdit(3);
    ASSERT_NE(edit, nullptr);
    const std::wstring longName(300, L'x');
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(longName.c_str()));
    SendKeyPress(VK_RETURN);
    EXPECT_TRUE(WaitUntilPumping([] { return ProfileField(3, "name") == std::string(255, 'x'); }, 5s))
        << ProfileField(3, "name").size();

    // A click on another chip while an edit is open commits it and opens the next.
    edit = openEdit(4);
    ASSERT_NE(edit, nullptr);
    TypeText(L"Scratch");
    HWND next = openEdit(0);
    EXPECT_TRUE(WaitUntilPumping([] { return ProfileField(4, "name") == "Scratch"; }, 5s));
    EXPECT_NE(next, nullptr);
    EXPECT_FALSE(IsWindow(edit));
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(next); }, 3s));
    EXPECT_EQ(ProfileField(0, "name"), "Invoices");
    EXPECT_FALSE(m_app->HasExited());
}

TEST_F(SettingsTest, FolderPickerSetsTheFolderAndClearRemovesIt) {
    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);
    std::wstring folder = AppDirectory();  // exists: the picker refuses folders that do not
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();

    // The picker is driven as a user would: a click on the row's folder, then keys into the
    // dialog once it has the foreground (its folder edit has the focus).
    auto openPicker = [&](int row) -> HWND {
        ClickAt(SettingsPoint(settings, 300.0f, 508.0f + 44.0f * static_cast<float>(row)), 150ms);
        HWND dialog = nullptr;
        if (!WaitUntilPumping([&] { return (dialog = FindWindowW(L"#32770", nullptr)) != nullptr; }, 10s) ||
            !WaitUntilPumping([&] { return GetForegroundWindow() == dialog; }, 5s)) {
            return nullptr;
        }
        PumpMessagesFor(500ms);
        return dialog;
    };

    HWND dialog = openPicker(1);
    ASSERT_NE(dialog, nullptr) << "the folder picker did not open";
    SendKeyPress(VK_ESCAPE);
    ASSERT_TRUE(WaitUntilPumping([&] { return !IsWindow(dialog); }, 10s)) << "Escape did not close the picker";
    PumpMessagesFor(300ms);
    EXPECT_EQ(ProfileField(1, "target_folder"), "");

    dialog = openPicker(1);
    ASSERT_NE(dialog, nullptr);
    TypeText(folder);
    SendKeyPress(VK_RETURN);
    ASSERT_TRUE(WaitUntilPumping([&] { return !IsWindow(dialog); }, 10s)) << "Enter did not close the picker";
    EXPECT_TRUE(WaitUntilPumping([&] { return !ProfileField(1, "target_folder").empty(); }, 5s));
    std::wstring chosen = Lower(i18n::Utf8ToWstring(ProfileField(1, "target_folder")));
    while (chosen.size() > 3 && chosen.back() == L'\\') chosen.pop_back();
    EXPECT_EQ(chosen, Lower(folder));
    EXPECT_EQ(ProfileField(0, "target_folder"), "");

    // The clear button (anywhere from W - 72 to W - 40 in the row).
    ClickAndSettle(SettingsPoint(settings, 580.0f - 70.0f, 508.0f + 44.0f + 15.0f));
    EXPECT_TRUE(WaitUntilPumping([&] { return ProfileField(1, "target_folder").empty(); }, 5s));
    EXPECT_TRUE(IsWindow(settings));
}

// The user's Pictures folder as the shell names it; empty (with a failure) when it is a link to the
// machine's home, as in a prefix that scripts/test.sh did not prepare: nothing may be saved there.
std::filesystem::path PicturesOfThePrefix() {
    PWSTR text = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &text))) {
        ADD_FAILURE() << "the shell does not know the Pictures folder";
        return {};
    }
    const std::filesystem::path pictures(text);
    CoTaskMemFree(text);
    // Wine hands the Unix environment on: a file made in Pictures that shows in the home folder
    // means Pictures is the home folder.
    wchar_t home[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"HOME", home, MAX_PATH) > 0 && home[0] == L'/') {
        const std::wstring probeName = L"tesselora-probe-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
        std::filesystem::create_directories(pictures);
        testing_support::WriteBytes(pictures / probeName, "probe");
        std::wstring unixHome = std::wstring(L"Z:") + home;
        std::replace(unixHome.begin(), unixHome.end(), L'/', L'\\');
        const bool linked = std::filesystem::exists(std::filesystem::path(unixHome) / probeName);
        std::filesystem::remove(pictures / probeName);
        if (linked) {
            ADD_FAILURE() << "Pictures is the machine's home folder; run the tests through scripts/test.sh";
            return {};
        }
    }
    return pictures;
}

// A new user's first capture, with nothing set up: the digit key of the first profile saves it into
// Pictures\Tesselora, which the save makes, and the settings page shows that folder on every
// profile's row as the default, with no button to clear it.
TEST_F(SettingsTest, OutOfTheBoxADigitSavesIntoPicturesAndTheSettingsShowTheDefault) {
    const std::filesystem::path pictures = PicturesOfThePrefix();
    ASSERT_FALSE(pictures.empty());
    const std::filesystem::path folder = pictures / L"Tesselora";
    std::filesystem::remove_all(folder);

    m_app = std::make_unique<AppProcess>(L"--silent");
    ASSERT_TRUE(m_app->Started());
    ASSERT_NE(m_hidden = WaitForStartup(), nullptr);
    EXPECT_TRUE(AllProfilesHave("target_folder", "")) << "the defaults keep an empty folder in the file";
    PostMessageW(m_hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::FullScreen), 0);
    HWND editor = WaitForVisibleWindowOfClass(L"TesseloraEditorWindow", 20s);
    ASSERT_NE(editor, nullptr);
    // The save bar stands at the foot of the screen with the first default profile's dot (the
    // screen behind the editor has none of that blue).
    const RECT foot{0, GetSystemMetrics(SM_CYSCREEN) - 120, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const auto firstProfileDots = [&] {
        const std::vector<uint32_t> pixels = testing_support::ScreenPixels(foot);
        return std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0x2563EB; });
    };
    EXPECT_TRUE(WaitUntilPumping([&] { return firstProfileDots() > 20; }, 5s)) << "no save bar";

    SetForegroundWindow(editor);
    PumpMessagesFor(200ms);
    SendKeyPress('1');
    std::filesystem::path saved;
    ASSERT_TRUE(WaitUntilPumping(
        [&] {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
                if (entry.path().extension() == L".png") {
                    saved = entry.path();
                    return true;
                }
            }
            return false;
        },
        15s))
        << "the digit saved nothing into " << folder.string();
    const core::ScopedComInit com;
    testing_support::DecodedImage image;
    ASSERT_TRUE(WaitUntilPumping(
        [&] {
            image = testing_support::DecodeImageFile(saved);
            return image.ok;
        },
        5s));
    EXPECT_EQ(image.width, static_cast<UINT>(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_TRUE(WaitUntilPumping(
        [&] { return testing_support::ReadBytes(AppDataFolder() / L"history.json").find(saved.filename().string()) != std::string::npos; },
        5s));
    EXPECT_TRUE(AllProfilesHave("target_folder", "")) << "the default is not written into the file";

    // The first row: the folder's path (far longer than the prompt to choose one) and no clear
    // button, whose frame would darken its place.
    HWND settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    const uint32_t background = ColorAt(settings, 580.0f - 42.0f, 490.0f);
    const auto textReachesBeyond = [&](float x) {
        for (float dipX = x; dipX < 580.0f - 40.0f; dipX += 1.0f) {
            for (float dipY = 498.0f; dipY < 520.0f; dipY += 1.0f) {
                if (ColorAt(settings, dipX, dipY) != background) {
                    return true;
                }
            }
        }
        return false;
    };
    const float promptEnd = 164.0f + 200.0f;  // "Click to choose a folder" ends well before this
    EXPECT_TRUE(textReachesBeyond(promptEnd)) << "the row does not show the default folder's path";
    EXPECT_EQ(ColorAt(settings, 580.0f - 55.0f, 508.0f - 11.0f), background) << "a clear button on the default";
    EXPECT_FALSE(m_app->HasExited());
}

// The clear button on a folder the user set before: profiles.json forgets it and the profile saves
// into the default folder again; its button stays on the open editor's save bar.
TEST_F(SettingsTest, ClearingAFolderUpdatesTheFileAndTheEditorsSaveBar) {
    WriteConfig(R"({"showEditorAfterCapture": true})");  // makes the folder too
    const std::string folder = JsonEscapedPath(AppDirectory());
    // Magenta and cyan dots: no other pixel of the editor has either colour.
    testing_support::WriteBytes(
        AppDataFolder() / L"profiles.json",
        R"([{"id":"a","name":"Cleared","shortcut":"1","color":[1.0,0.0,1.0,1.0],"target_folder":")" + folder +
            R"("},{"id":"b","name":"Kept","shortcut":"2","color":[0.0,1.0,1.0,1.0],"target_folder":")" + folder +
            R"("}])");
    m_app = std::make_unique<AppProcess>(L"--silent");
    ASSERT_TRUE(m_app->Started());
    ASSERT_NE(m_hidden = WaitForStartup(), nullptr);
    PostMessageW(m_hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::FullScreen), 0);
    ASSERT_NE(WaitForVisibleWindowOfClass(L"TesseloraEditorWindow", 20s), nullptr);

    // The save bar stands centred at the foot of the screen.
    const RECT foot{0, GetSystemMetrics(SM_CYSCREEN) - 120, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    auto dots = [&](uint32_t rgb) {
        const std::vector<uint32_t> pixels = testing_support::ScreenPixels(foot);
        return std::count_if(pixels.begin(), pixels.end(), [rgb](uint32_t p) { return (p & 0xFFFFFF) == rgb; });
    };
    ASSERT_TRUE(WaitUntilPumping([&] { return dots(0xFF00FF) > 20 && dots(0x00FFFF) > 20; }, 5s))
        << "both profiles have a button";

    HWND settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    ClickAndSettle(SettingsPoint(settings, 580.0f - 70.0f, 508.0f + 15.0f));  // row 0's clear button
    EXPECT_TRUE(WaitUntilPumping([&] { return ProfileField(0, "target_folder").empty(); }, 5s));
    EXPECT_EQ(ProfileField(1, "target_folder"), i18n::WstringToUtf8(AppDirectory()));
    PostMessageW(settings, WM_CLOSE, 0, 0);
    ASSERT_TRUE(WaitUntilPumping([&] { return !IsWindow(settings); }, 5s));
    PumpMessagesFor(500ms);
    EXPECT_TRUE(WaitUntilPumping([&] { return dots(0xFF00FF) > 20 && dots(0x00FFFF) > 20; }, 5s))
        << "the cleared profile saves into the default folder: its button stays";

    // The open editor took the change: the cleared profile's digit saves into the default folder.
    const std::filesystem::path pictures = PicturesOfThePrefix();
    ASSERT_FALSE(pictures.empty());
    std::filesystem::remove_all(pictures / L"Tesselora");
    SetForegroundWindow(FindVisibleWindowOfClass(L"TesseloraEditorWindow"));
    PumpMessagesFor(200ms);
    SendKeyPress('1');
    EXPECT_TRUE(WaitUntilPumping(
        [&] {
            std::error_code error;
            return std::filesystem::directory_iterator(pictures / L"Tesselora", error) !=
                   std::filesystem::directory_iterator();
        },
        15s))
        << "nothing saved into the default folder";
    EXPECT_FALSE(m_app->HasExited());
}

TEST_F(SettingsTest, LanguagePopupSwitchesTheLanguageAndRetitlesTheWindow) {
    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);
    ClickAt(SettingsPoint(settings, 580.0f - 90.0f, 29.0f), 150ms);
    ASSERT_TRUE(WaitUntilPumping(MenuIsOpen, 5s)) << "the language popup did not open";
    ChooseMenuEntry(1);  // the second language: Czech
    EXPECT_TRUE(WaitUntilPumping([] { return ConfigValue("language") == "cs-CZ"; }, 5s)) << ReadConfigText();

    const i18n::StringTable czech = i18n::LoadLocaleTable(i18n::FindLocaleFolder(AppDirectory()), L"cs-CZ");
    const auto expected = czech.find("settings.title");
    ASSERT_NE(expected, czech.end());
    wchar_t title[128] = {};
    EXPECT_TRUE(WaitUntilPumping(
        [&] {
            GetWindowTextW(settings, title, 128);
            return expected->second == title;
        },
        5s))
        << "the title did not follow the language";
}

TEST_F(SettingsTest, CtrlShiftNClosesTheWindowAndCapturesAfterThreeSeconds) {
    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);
    ClickAndSettle(SettingsPoint(settings, 300.0f, 30.0f));  // the header: focus, nothing else
    const auto pressed = std::chrono::steady_clock::now();
    SendKeyPress('N', {VK_CONTROL, VK_SHIFT});
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(settings); }, 3s));
    HWND overlay = nullptr;
    ASSERT_TRUE(
        WaitUntilPumping([&] { return (overlay = FindShownOverlay()) != nullptr; }, 10s));
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed).count(),
              3000);
    PostMessageW(overlay, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntilPumping([&] { return !testing_support::ShowsOnScreen(overlay); }, 5s));
}

TEST_F(SettingsTest, WheelThumbDragAndTrackJumpMoveThePage) {
    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);
    // Nothing scrolls at full height: a press on the page's background drags the window.
    RECT before{};
    GetWindowRect(settings, &before);
    const POINT grip = SettingsPoint(settings, 300.0f, 30.0f);
    DragMouse(grip, POINT{grip.x + 60, grip.y + 40});
    PumpMessagesFor(300ms);
    RECT moved{};
    GetWindowRect(settings, &moved);
    EXPECT_EQ(moved.left - before.left, 60);
    EXPECT_EQ(moved.top - before.top, 40);

    // 500 DIPs of a 794-DIP page: 294 to scroll.
    RECT client{};
    GetClientRect(settings, &client);
    const float scale = static_cast<float>(client.right) / ui::kSettingsDefaultWidth;
    RECT frame{};
    GetWindowRect(settings, &frame);
    const int extra = (frame.bottom - frame.top) - client.bottom;
    SetWindowPos(settings, nullptr, 0, 0, frame.right - frame.left, static_cast<int>(500 * scale) + extra,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessagesFor(500ms);

    // One notch down moves the page 44 DIPs: the first chip's edit opens 44 DIPs higher.
    MoveMouseTo(SettingsPoint(settings, 300.0f, 250.0f));
    PumpMessagesFor(200ms);
    SendWheel(-WHEEL_DELTA);
    PumpMessagesFor(300ms);
    ClickAndSettle(SettingsPoint(settings, 97.0f, 508.0f - 44.0f));
    HWND edit = nullptr;
    ASSERT_TRUE(WaitUntilPumping([&] { return (edit = RenameEdit(settings)) != nullptr; }, 5s));
    RECT editRect{};
    GetWindowRect(edit, &editRect);
    POINT editTop{editRect.left, editRect.top};
    ScreenToClient(settings, &editTop);
    EXPECT_NEAR(editTop.y, (498.0f - 44.0f) * scale, 1.5f);
    // The wheel closes the edit, keeping what it holds.
    SendWheel(WHEEL_DELTA);
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(edit); }, 3s));

    // A press low on the track jumps to the end; the page's Close button is then 294 DIPs up.
    ClickAndSettle(SettingsPoint(settings, 580.0f - 7.0f, 495.0f));
    ClickAndSettle(SettingsPoint(settings, 580.0f - 89.0f, 741.0f - 294.0f));
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(settings); }, 5s)) << "the page did not reach its end";
    EXPECT_FALSE(m_app->HasExited());

    // Dragging the thumb: from the top to the bottom of the track is the whole range.
    settings = OpenSettings();
    ASSERT_NE(settings, nullptr);
    GetWindowRect(settings, &frame);
    SetWindowPos(settings, nullptr, 0, 0, frame.right - frame.left, static_cast<int>(500 * scale) + extra,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessagesFor(500ms);
    DragMouse(SettingsPoint(settings, 580.0f - 7.0f, 20.0f), SettingsPoint(settings, 580.0f - 7.0f, 480.0f));
    PumpMessagesFor(300ms);
    // After the release, moving the pointer over the strip scrolls nothing.
    MoveMouseTo(SettingsPoint(settings, 580.0f - 7.0f, 100.0f));
    PumpMessagesFor(300ms);
    ClickAndSettle(SettingsPoint(settings, 580.0f - 89.0f, 741.0f - 294.0f));
    EXPECT_TRUE(WaitUntilPumping([&] { return !IsWindow(settings); }, 5s)) << "the drag did not reach the end";
}

TEST_F(SettingsTest, ALostMouseCaptureEndsTheThumbDrag) {
    HWND settings = StartAndOpenSettings();
    ASSERT_NE(settings, nullptr);
    RECT client{};
    GetClientRect(settings, &client);
    const float scale = static_cast<float>(client.right) / ui::kSettingsDefaultWidth;
    RECT frame{};
    GetWindowRect(settings, &frame);
    SetWindowPos(settings, nullptr, 0, 0, frame.right - frame.left,
                 static_cast<int>(500 * scale) + (frame.bottom - frame.top) - client.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PumpMessagesFor(500ms);

    // The thumb dragged 100 DIPs down, then the capture goes elsewhere (as with Alt+Tab): the
    // rest of the movement must not scroll.
    const float x = 580.0f - 7.0f;
    MoveMouseTo(SettingsPoint(settings, x, 20.0f));
    PumpMessagesFor(100ms);
    SendLeftButton(true);
    PumpMessagesFor(100ms);
    for (float y = 40.0f; y <= 120.0f; y += 20.0f) {
        MoveMouseTo(SettingsPoint(settings, x, y));
        PumpMessagesFor(50ms);
    }
    PumpMessagesFor(200ms);
    PostMessageW(settings, WM_CAPTURECHANGED, 0, 0);
    PumpMessagesFor(200ms);
    for (float y = 160.0f; y <= 480.0f; y += 40.0f) {
        MoveMouseTo(SettingsPoint(settings, x, y));
        PumpMessagesFor(50ms);
    }
    SendLeftButton(false);
    PumpMessagesFor(300ms);

    // Where the page stands shows in the first chip's edit.
    const ui::ScrollbarGeometry bar = ui::ComputeScrollbar(580.0f, 500.0f, 0.0f, 294.0f);
    const float expected = ui::DragScroll(0.0f, 20.0f, 120.0f, 500.0f, 294.0f);
    ASSERT_LT(expected, 294.0f - 50.0f) << bar.travel;
    ClickAndSettle(SettingsPoint(settings, 97.0f, 508.0f - expected));
    HWND edit = nullptr;
    ASSERT_TRUE(WaitUntilPumping([&] { return (edit = RenameEdit(settings)) != nullptr; }, 5s))
        << "the page scrolled on after the capture was lost";
    // The edit opened on the first profile's chip, not on one further down the page.
    wchar_t name[64] = {};
    SendMessageW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(name));  // another process: ask the edit itself
    EXPECT_EQ(i18n::WstringToUtf8(name), ProfileField(0, "name"));
    RECT editRect{};
    GetWindowRect(edit, &editRect);
    POINT editTop{editRect.left, editRect.top};
    ScreenToClient(settings, &editTop);
    EXPECT_NEAR(editTop.y, (498.0f - expected) * scale, 3.0f);
}

using SettingsShutdownTest = FreshStartTest;

TEST_F(SettingsShutdownTest, ShutdownWithTheWindowOpenNeverReachesTheDeletedEditor) {
    // In this process: the settings window closes last, after the editor object is gone, and
    // its closing refreshes the editor only while there is one.
    App& app = App::GetInstance();
    ASSERT_TRUE(app.Initialize(GetModuleHandleW(nullptr), false));
    ASSERT_NE(app.GetSettingsDialog(), nullptr);
    ASSERT_TRUE(app.GetSettingsDialog()->Show(app.GetHwnd()));
    HWND settings = app.GetSettingsDialog()->GetHwnd();
    ASSERT_TRUE(IsWindow(settings));
    PumpMessagesFor(200ms);

    PostMessageW(app.GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(app.Run(), 0);
    app.Shutdown();
    EXPECT_FALSE(IsWindow(settings));
    EXPECT_EQ(app.GetEditor(), nullptr);
    EXPECT_EQ(app.GetSettingsDialog(), nullptr);
}

}  // namespace
}  // namespace tesselora::e2e
