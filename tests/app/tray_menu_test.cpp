/*
 * Checks how the tray menu is built and read back. BuildTrayMenuModel turns history, locales and
 * the current locale code into TrayMenuItem entries. InterpretTrayCommand maps a chosen id back to
 * a command. CreatePopupMenuFromModel turns the model into a real popup menu. Flatten renders a
 * model as text lines, so a whole menu can be compared as one vector.
 */
#include <gtest/gtest.h>

#include "app/tray_menu.h"

namespace tesselora {
namespace {

using Kind = TrayMenuItem::Kind;

// Wraps each key in angle brackets, so the expected lines show which string key was asked for,
// whatever the translation.
std::wstring KeyText(const std::string& key) { return L"<" + i18n::Utf8ToWstring(key) + L">"; }

// Item i is named shot<i>.png and timed 10:00:0<i>, so the time keeps two digits only for counts
// up to ten.
std::vector<core::HistoryItem> History(int count) {
    std::vector<core::HistoryItem> items;
    for (int i = 0; i < count; ++i) {
        core::HistoryItem item;
        item.fileName = L"shot" + std::to_wstring(i) + L".png";
        item.path = L"C:\\shots\\" + item.fileName;
        item.time = L"10:00:0" + std::to_wstring(i);
        items.push_back(item);
    }
    return items;
}

const std::vector<i18n::LocaleInfo> kLocales = {
    {L"en-US", L"English", L"English"}, {L"de-DE", L"Deutsch", L"German"}, {L"cs-CZ", L"\u010Ce\u0161tina", L"Czech"}};

// The menu as one line per entry: "id:text", "-" for a separator, "[text]" before a submenu's
// entries and "*" after a checked one.
std::vector<std::wstring> Flatten(const std::vector<TrayMenuItem>& items) {
    std::vector<std::wstring> lines;
    for (const auto& item : items) {
        switch (item.kind) {
            case Kind::Separator: lines.push_back(L"-"); break;
            case Kind::Command:
                lines.push_back(std::to_wstring(item.id) + L":" + item.text + (item.checked ? L"*" : L""));
                break;
            case Kind::Submenu:
                lines.push_back(L"[" + item.text + L"]");
                for (const auto& child : Flatten(item.children)) lines.push_back(L"  " + child);
                break;
        }
    }
    return lines;
}

TEST(TrayMenuTest, FullMenuWithRecentCapturesCappedAtFive) {
    // Seven history items go in but only five reach the Recent submenu, with ids from 1000.
    // Languages take ids from 2000, and de-DE, the current code, is the only checked entry.
    const auto lines = Flatten(BuildTrayMenuModel(History(7), kLocales, L"de-DE", KeyText));
    const std::vector<std::wstring> expected = {
        L"10:<tray.show>", L"-", L"1:<capture.region>", L"3:<capture.window>", L"4:<capture.fullscreen>",
        L"7:<tray.scrolling>", L"-", L"[<tray.recent>]", L"  1000:shot0.png  (10:00:00)",
        L"  1001:shot1.png  (10:00:01)", L"  1002:shot2.png  (10:00:02)", L"  1003:shot3.png  (10:00:03)",
        L"  1004:shot4.png  (10:00:04)", L"[<settings.language>]", L"  2000:English (English)",
        L"  2001:Deutsch (German)*", L"  2002:\u010Ce\u0161tina (Czech)", L"-", L"5:<tray.settings>", L"-",
        L"6:<tray.exit>"};
    EXPECT_EQ(lines, expected);
}

TEST(TrayMenuTest, NoHistoryMeansNeitherSeparatorNorSubmenu) {
    const auto lines = Flatten(BuildTrayMenuModel({}, kLocales, L"fr-FR", KeyText));
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[5], L"7:<tray.scrolling>");
    EXPECT_EQ(lines[6], L"[<settings.language>]");  // directly, without a separator
    for (const auto& line : lines) {
        EXPECT_EQ(line.find(L"tray.recent"), std::wstring::npos);
        EXPECT_EQ(line.find(L'*'), std::wstring::npos) << "an unknown current code checks nothing";
    }
}

TEST(TrayMenuTest, ChosenIdsMapToCommandsAndOutOfRangeIdsDoNothing) {
    struct IdCase {
        UINT id;
        TrayCommand::Kind kind;
        size_t index;
    };
    const IdCase cases[] = {
        {0, TrayCommand::Kind::None, 0},          {10, TrayCommand::Kind::ShowLauncher, 0},
        {5, TrayCommand::Kind::Settings, 0},      {6, TrayCommand::Kind::Exit, 0},
        {1000, TrayCommand::Kind::OpenRecent, 0}, {1002, TrayCommand::Kind::OpenRecent, 2},
        {1003, TrayCommand::Kind::None, 0},       {2000, TrayCommand::Kind::SwitchLanguage, 0},
        {2002, TrayCommand::Kind::SwitchLanguage, 2}, {2003, TrayCommand::Kind::None, 0},
        {2, TrayCommand::Kind::None, 0},
    };
    for (const auto& c : cases) {
        // With three history items and three locales, 1002 and 2002 are the last valid ids, and
        // 1003 and 2003 are one past them.
        const TrayCommand command = InterpretTrayCommand(c.id, 3, kLocales.size());
        EXPECT_EQ(command.kind, c.kind) << c.id;
        EXPECT_EQ(command.index, c.index) << c.id;
    }
    // Even with nine history items, ids from 1005 map to nothing, which matches the five-item cap.
    EXPECT_EQ(InterpretTrayCommand(1005, 9, 3).kind, TrayCommand::Kind::None);  // only five are shown
    // Capture ids carry their mode: 3 is Window, 4 is FullScreen, 7 is Scrolling.
    EXPECT_EQ(InterpretTrayCommand(4, 0, 0).mode, AppCaptureMode::FullScreen);
    EXPECT_EQ(InterpretTrayCommand(7, 0, 0).mode, AppCaptureMode::Scrolling);
    EXPECT_EQ(InterpretTrayCommand(3, 0, 0).mode, AppCaptureMode::Window);
}

TEST(TrayMenuTest, PopupMenuCarriesTheModel) {
    HMENU menu = CreatePopupMenuFromModel(BuildTrayMenuModel(History(2), kLocales, L"cs-CZ", KeyText));
    ASSERT_NE(menu, nullptr);
    // The thirteen top-level entries are: show, separator, four captures, separator, Recent,
    // Languages, separator, settings, separator, exit.
    EXPECT_EQ(GetMenuItemCount(menu), 13);
    EXPECT_EQ(GetMenuItemID(menu, 0), kTrayMenuShowId);
    // Counting from 0, Recent sits at position 7 and Languages at position 8.
    HMENU recent = GetSubMenu(menu, 7);
    ASSERT_NE(recent, nullptr);
    EXPECT_EQ(GetMenuItemCount(recent), 2);
    HMENU languages = GetSubMenu(menu, 8);
    ASSERT_NE(languages, nullptr);
    // cs-CZ is the third locale, so position 2 of the language submenu is checked and position 0
    // is not.
    EXPECT_EQ(GetMenuState(languages, 2, MF_BYPOSITION) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(languages, 0, MF_BYPOSITION) & MF_CHECKED, 0u);
    DestroyMenu(menu);
}

}  // namespace
}  // namespace tesselora
