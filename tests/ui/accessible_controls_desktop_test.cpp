// What a screen reader finds in the launcher and the settings window, asked as a screen reader
// asks (WM_GETOBJECT through oleacc): each drawn control by the text it shows in the language in
// use, where it is on the screen, its kind and state, and which one has the keyboard's focus.
#include <gtest/gtest.h>

#include <oleacc.h>
#include <wrl/client.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/system_libraries.h"
#include "i18n/i18n.h"
#include "profiles/profile_manager.h"
#include "profiles/save_folder.h"
#include "test_support/message_pump.h"
#include "ui/launcher_layout.h"
#include "ui/launcher_window.h"
#include "ui/settings_dialog.h"
#include "ui/window_support.h"

namespace tesselora::ui {
namespace {

using Microsoft::WRL::ComPtr;

ComPtr<IAccessible> ClientObject(HWND hwnd) {
    using FromWindow = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    const auto fromWindow = core::GetSystemFunction<FromWindow>(L"oleacc.dll", "AccessibleObjectFromWindow");
    ComPtr<IAccessible> client;
    if (fromWindow) {
        fromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                   reinterpret_cast<void**>(client.GetAddressOf()));
    }
    return client;
}

VARIANT Child(long id) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

std::vector<std::wstring> Names(IAccessible* client) {
    std::vector<std::wstring> names;
    long count = 0;
    if (!client || FAILED(client->get_accChildCount(&count))) return names;
    for (long i = 1; i <= count; ++i) {
        BSTR name = nullptr;
        names.push_back(SUCCEEDED(client->get_accName(Child(i), &name)) && name ? name : L"?");
        SysFreeString(name);
    }
    return names;
}

long Role(IAccessible* client, long id) {
    VARIANT role{};
    return SUCCEEDED(client->get_accRole(Child(id), &role)) && role.vt == VT_I4 ? role.lVal : -1;
}

long State(IAccessible* client, long id) {
    VARIANT state{};
    return SUCCEEDED(client->get_accState(Child(id), &state)) && state.vt == VT_I4 ? state.lVal : 0;
}

class AccessibleWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        i18n::I18n::Instance().Initialize(L"en-US");
    }
    void TearDown() override { i18n::I18n::Instance().Initialize(L"en-US"); }
};

TEST_F(AccessibleWindowsTest, TheLaunchersButtonsAreNamedInTheLanguageInUseWhereTheyAreWithTheFocus) {
    LauncherWindow launcher;
    ASSERT_TRUE(launcher.Show());
    HWND hwnd = launcher.GetHwnd();
    testing_support::PumpMessagesFor(std::chrono::milliseconds(200));
    ComPtr<IAccessible> client = ClientObject(hwnd);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(Names(client.Get()),
              (std::vector<std::wstring>{L"New", L"Capture mode", L"Delay", L"Scrolling", L"Settings", L"More"}));
    EXPECT_EQ(Role(client.Get(), 1), ROLE_SYSTEM_PUSHBUTTON);
    EXPECT_EQ(Role(client.Get(), 2), ROLE_SYSTEM_BUTTONMENU);

    // Each button is found where it is drawn, and a point on it finds it again.
    for (long id = 1; id <= static_cast<long>(LAUNCHER_STOPS.size()); ++id) {
        long left = 0, top = 0, width = 0, height = 0;
        ASSERT_EQ(client->accLocation(&left, &top, &width, &height, Child(id)), S_OK);
        const Rect2F dip = LauncherStopRect(LAUNCHER_STOPS[static_cast<size_t>(id - 1)]);
        RECT clientRect{};
        GetClientRect(hwnd, &clientRect);
        const float scale = static_cast<float>(clientRect.right) / kLauncherWidthDip;
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        EXPECT_NEAR(left, origin.x + dip.left * scale, 1.0) << id;
        EXPECT_NEAR(width, dip.Width() * scale, 2.0) << id;
        EXPECT_NEAR(top, origin.y + dip.top * scale, 1.0) << id;
        VARIANT hit{};
        ASSERT_EQ(client->accHitTest(left + width / 2, top + height / 2, &hit), S_OK);
        EXPECT_EQ(hit.lVal, id);
    }

    // Tab moves the focus to the New button's menu part, and the screen reader is told.
    SetFocus(hwnd);
    SendMessageW(hwnd, WM_KEYDOWN, VK_TAB, 0);
    VARIANT focused{};
    ASSERT_EQ(client->get_accFocus(&focused), S_OK);
    EXPECT_EQ(focused.lVal, 2);
    EXPECT_TRUE(State(client.Get(), 2) & STATE_SYSTEM_FOCUSED);
    EXPECT_FALSE(State(client.Get(), 1) & STATE_SYSTEM_FOCUSED);

    // In German the same buttons say what they show in German.
    i18n::I18n::Instance().SetLocale(L"de-DE");
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
    EXPECT_EQ(Names(ClientObject(hwnd).Get()),
              (std::vector<std::wstring>{L"Neu", L"Aufnahmemodus", L"Timer", L"Scrollen", L"Einstellungen", L"Mehr"}));
    launcher.Hide();
}

TEST_F(AccessibleWindowsTest, TheSettingsControlsAreNamedWithTheirStateAndChoice) {
    SettingsDialog settings;
    ASSERT_TRUE(settings.Show(nullptr));
    HWND hwnd = settings.GetHwnd();
    testing_support::PumpMessagesFor(std::chrono::milliseconds(200));
    ComPtr<IAccessible> client = ClientObject(hwnd);
    ASSERT_NE(client, nullptr);
    const std::vector<std::wstring> names = Names(client.Get());
    ASSERT_GE(names.size(), 9u);
    EXPECT_EQ(names[0], L"Language: English");
    EXPECT_EQ(names[1], L"Use the Print Screen key");
    EXPECT_EQ(names[2], L"Open the editor after a capture");
    EXPECT_EQ(std::vector<std::wstring>(names.begin() + 4, names.begin() + 8),
              (std::vector<std::wstring>{L"PNG", L"JPEG", L"WebP", L"BMP"}));
    EXPECT_EQ(names.back(), L"Close");
    EXPECT_EQ(Role(client.Get(), 2), ROLE_SYSTEM_CHECKBUTTON);
    EXPECT_EQ(Role(client.Get(), 5), ROLE_SYSTEM_RADIOBUTTON);
    // Exactly one format is the chosen one.
    int chosen = 0;
    for (long id = 5; id <= 8; ++id) chosen += (State(client.Get(), id) & STATE_SYSTEM_CHECKED) ? 1 : 0;
    EXPECT_EQ(chosen, 1);
    settings.Hide();
}

// A profile without a folder of its own saves into the default folder, and a screen reader reads
// that folder, as the row shows it, not the prompt to choose one.
TEST_F(AccessibleWindowsTest, AProfileWithoutAFolderIsReadAsTheDefaultFolder) {
    profiles::ProfileManager& manager = profiles::ProfileManager::Instance();
    const std::vector<profiles::Profile> kept = manager.GetProfiles();
    manager.CreateDefaultProfiles();  // not saved
    profiles::OverrideDefaultSaveFolder(L"C:\\users\\someone\\Pictures\\Tesselora");
    SettingsDialog settings;
    ASSERT_TRUE(settings.Show(nullptr));
    testing_support::PumpMessagesFor(std::chrono::milliseconds(200));
    ComPtr<IAccessible> client = ClientObject(settings.GetHwnd());
    ASSERT_NE(client, nullptr);
    const std::vector<std::wstring> names = Names(client.Get());
    const std::wstring shown =
        profiles::DescribeSaveFolder(manager.GetProfiles().front(), InterfaceText("settings.profiles_default_folder"));
    EXPECT_NE(shown.find(L"Pictures\\Tesselora"), std::wstring::npos) << shown;
    EXPECT_EQ(std::count(names.begin(), names.end(), shown), static_cast<long>(manager.GetProfiles().size()));
    EXPECT_EQ(std::count(names.begin(), names.end(), InterfaceText("settings.profiles_prompt_empty")), 0);
    settings.Hide();
    profiles::OverrideDefaultSaveFolder(std::nullopt);
    manager.GetProfiles() = kept;
}

}  // namespace
}  // namespace tesselora::ui
