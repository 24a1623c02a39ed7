// Checks over the locale files that ship with the program (copied beside the test program).
#include <gtest/gtest.h>

#include <dwrite.h>
#include <wrl/client.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "app/module_path.h"
#include "i18n/i18n.h"
#include "test_support/test_files.h"

namespace tesselora::i18n {
namespace {

// Every key the program looks up.
const std::vector<std::string> PROGRAM_KEYS = {
    "app.name", "app.tagline", "tray.show", "capture.region", "capture.window", "capture.fullscreen",
    "tray.scrolling", "tray.recent", "settings.language", "tray.settings", "tray.exit", "launcher.btn.new",
    "launcher.btn.delay", "launcher.btn.scrolling", "launcher.btn.new_mode", "launcher.btn.more",
    "capture.mode.region", "capture.mode.window",
    "capture.mode.fullscreen", "capture.delay.none", "capture.delay_3s", "capture.delay_5s", "capture.delay_10s",
    "scrolling.select_app_hint", "capture.remembered_hint", "capture.confirm_hint", "capture.default_app",
    "capture.default_window", "capture.window_hint", "scrolling.title", "scrolling.status_format", "scrolling.gaps_format",
    "scrolling.finish_btn", "scrolling.end_reached", "scrolling.step_missed", "scrolling.rows_skipped",
    "profile.default.1", "profile.default.2", "profile.default.3",
    "profile.default.4", "profile.default.5", "editor.tools.arrow", "editor.tools.double_arrow", "editor.tools.line",
    "editor.tools.rectangle", "editor.tools.filled_rectangle", "editor.tools.rounded_rectangle",
    "editor.tools.ellipse", "editor.tools.filled_ellipse", "editor.tools.triangle", "editor.tools.filled_triangle",
    "editor.tools.diamond", "editor.tools.filled_diamond", "editor.tools.star", "editor.tools.filled_star",
    "editor.tools.heart", "editor.tools.checkmark", "editor.tools.cross", "settings.title", "settings.hotkey",
    "settings.hotkey_status", "hotkey.taken", "settings.show_editor", "settings.show_editor_desc", "settings.startup",
    "settings.startup_desc", "settings.format_quality.title", "settings.format_quality.desc",
    "settings.quality.label", "settings.quality.lossless", "settings.profiles_title", "settings.profiles_sub",
    "settings.profiles_prompt_empty", "settings.profiles_default_folder", "settings.profiles_clear",
    "settings.footer_note", "settings.close_btn",
};

// Resolved afresh on every call from the test program's own directory, where the locale files are
// copied, through the same FindLocaleFolder lookup the i18n code exposes.
std::wstring ShippedFolder() { return FindLocaleFolder(core::GetExecutableDirectory()); }

// Parsing runs with exceptions off, so text that does not parse comes back as a discarded value
// rather than throwing; callers then fail on is_object() with a readable message instead of the
// whole test program aborting.
nlohmann::json ReadShipped(const std::wstring& code) {
    const std::string bytes = testing_support::ReadBytes(std::filesystem::path(ShippedFolder()) / (code + L".json"));
    return nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
}

// The languages checked are exactly those I18n offers, so a file in the folder that no locale
// lists is never read here.
std::vector<std::wstring> Codes() {
    std::vector<std::wstring> codes;
    for (const auto& locale : I18n::Instance().GetAvailableLocales()) {
        codes.push_back(locale.code);
    }
    return codes;
}

// Only top-level keys are gathered; holding them in a set makes comparisons independent of file
// order, and gtest prints both sets on a mismatch, so missing and extra keys show in the failure.
std::set<std::string> KeysOf(const nlohmann::json& file) {
    std::set<std::string> keys;
    for (const auto& [key, value] : file.items()) {
        keys.insert(key);
    }
    return keys;
}

// The match runs both ways: a key the code looks up but en-US lacks fails, and so does a leftover
// en-US key no code uses.
TEST(ShippedLocaleFilesTest, EnglishHasEveryKeyTheProgramUsesAndNoOther) {
    const nlohmann::json english = ReadShipped(L"en-US");
    ASSERT_TRUE(english.is_object());
    EXPECT_EQ(KeysOf(english), std::set<std::string>(PROGRAM_KEYS.begin(), PROGRAM_KEYS.end()));
}

TEST(ShippedLocaleFilesTest, EveryLanguageParsesWithTheEnglishKeysAndNonEmptyTexts) {
    // en-US is the reference every other language is held to, so a key added to the program must
    // go into en-US first.
    const std::set<std::string> englishKeys = KeysOf(ReadShipped(L"en-US"));
    for (const auto& code : Codes()) {
        SCOPED_TRACE(WstringToUtf8(code));
        const nlohmann::json file = ReadShipped(code);
        ASSERT_TRUE(file.is_object()) << "missing or malformed";
        EXPECT_EQ(KeysOf(file), englishKeys);
        for (const auto& [key, value] : file.items()) {
            // ASSERT returns from the whole test function, so one bad value stops the check of
            // every later language too.
            ASSERT_TRUE(value.is_string()) << key;
            const std::string& text = value.get_ref<const std::string&>();
            ASSERT_FALSE(text.empty()) << key;
            // front() and back() are safe only because the empty case was ruled out above; they
            // read single UTF-8 bytes, so only an ASCII space is caught.
            EXPECT_NE(text.front(), ' ') << key << " starts with a blank";
            EXPECT_NE(text.back(), ' ') << key << " ends with a blank";
            EXPECT_EQ(text.find_first_of("\t\r\n"), std::string::npos) << key << " holds a control character";
        }
        // The program reads the file the same way.
        StringTable table;
        // Reading the file through the program's own loader as well confirms it keeps every entry:
        // the table's size must equal the English key count.
        EXPECT_TRUE(MergeLocaleFile(ShippedFolder() + code + L".json", table));
        EXPECT_EQ(table.size(), englishKeys.size());
    }
}

// A text counts as a copy only when it equals the English text exactly; a key missing from the
// translation reads as an empty string and so is not counted.
TEST(ShippedLocaleFilesTest, TranslationsAreNotCopiesOfEnglish) {
    const nlohmann::json english = ReadShipped(L"en-US");
    for (const auto& code : Codes()) {
        if (code == L"en-US") {
            continue;
        }
        const nlohmann::json file = ReadShipped(code);
        ASSERT_TRUE(file.is_object()) << WstringToUtf8(code);
        std::vector<std::string> same;
        for (const auto& [key, value] : english.items()) {
            if (file.value(key, std::string()) == value.get<std::string>()) {
                same.push_back(key);
            }
        }
        // The product name and a few words shared between languages ("Ellipse") may match.
        EXPECT_LE(same.size(), english.size() / 10) << WstringToUtf8(code) << ": " << ::testing::PrintToString(same);
    }
}

// The three numbers have different lengths and share no digits, so each find() locates only its
// own number in the filled line.
TEST(ShippedLocaleFilesTest, ScrollingStatusHoldsExactlyTheThreeNumbersInEveryLanguage) {
    // The size line and the missing-rows line each fill three numbers in their order.
    for (const char* key : {"scrolling.status_format", "scrolling.gaps_format"}) {
        for (const auto& code : Codes()) {
            const StringTable table = LoadLocaleTable(ShippedFolder(), code);
            // An empty optional means the format could not take three numbers, which fails before
            // any position is checked.
            const auto line = FillThreeNumbers(table.at(key), 1111, 22222, 333);
            ASSERT_TRUE(line.has_value()) << key << " " << WstringToUtf8(code);
            const size_t first = line->find(L"1111");
            const size_t second = line->find(L"22222");
            const size_t third = line->find(L"333");
            // Because npos is the largest size_t, first < second < third already rules out npos
            // for the first two; only third needs its own check.
            EXPECT_TRUE(first < second && second < third && third != std::wstring::npos)
                << key << " " << WstringToUtf8(*line);
        }
    }
}

// I18n is one shared instance whose locale survives between tests, so this test ends by
// re-initialising to English for whatever runs after it.
TEST(ShippedLocaleFilesTest, ChoosingALanguageShowsItsTexts) {
    I18n& texts = I18n::Instance();
    texts.Initialize(L"ja-JP");
    EXPECT_EQ(texts.GetLocale(), L"ja-JP");
    EXPECT_EQ(texts.Get("tray.exit"), L"\u7D42\u4E86");
    texts.SetLocale(L"de-DE");
    EXPECT_EQ(texts.Get("tray.exit"), L"Beenden");
    EXPECT_EQ(texts.GetEnglish("tray.exit"), L"Exit");
    // A code that is a relative path is not loaded: texts fall back to English, yet GetLocale
    // still reports the code exactly as given.
    texts.SetLocale(L"..\\locales\\de-DE");
    EXPECT_EQ(texts.Get("tray.exit"), L"Exit");
    EXPECT_EQ(texts.GetLocale(), L"..\\locales\\de-DE");
    // An empty code initialises to en-US.
    texts.Initialize(L"");
    EXPECT_EQ(texts.GetLocale(), L"en-US");
    EXPECT_EQ(texts.Get("tray.exit"), L"Exit");
}

// Where a text has a fixed box: the font, size, weight and width the window draws it with.
struct TextBox {
    const char* key;
    // Appended to the translation before measuring, for text the window draws after it, such as
    // the key hint on the finish button.
    const wchar_t* suffix;
    float size;
    DWRITE_FONT_WEIGHT weight;
    // The widest the line may lay out to, in the same DirectWrite units as size, and compared
    // against the width that counts trailing blanks.
    float width;
};

// Keys without a fixed box here are not measured at all; the profile defaults share one 110-wide
// box, so each of the five is checked against it separately.
const std::vector<TextBox> FIXED_BOXES = {
    {"launcher.btn.new", L"", 13.0f, DWRITE_FONT_WEIGHT_SEMI_BOLD, 54.0f},
    {"launcher.btn.delay", L"", 13.0f, DWRITE_FONT_WEIGHT_SEMI_BOLD, 58.0f},
    {"launcher.btn.scrolling", L"", 13.0f, DWRITE_FONT_WEIGHT_SEMI_BOLD, 77.0f},
    {"scrolling.finish_btn", L" (Enter)", 11.5f, DWRITE_FONT_WEIGHT_SEMI_BOLD, 111.0f},
    {"settings.quality.label", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 74.0f},
    {"settings.quality.lossless", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 146.0f},
    {"settings.close_btn", L"", 13.5f, DWRITE_FONT_WEIGHT_SEMI_BOLD, 126.0f},
    {"profile.default.1", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 110.0f},
    {"profile.default.2", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 110.0f},
    {"profile.default.3", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 110.0f},
    {"profile.default.4", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 110.0f},
    {"profile.default.5", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 110.0f},
    {"settings.hotkey", L"", 13.5f, DWRITE_FONT_WEIGHT_SEMI_BOLD, 396.0f},
    {"settings.show_editor", L"", 13.5f, DWRITE_FONT_WEIGHT_SEMI_BOLD, 396.0f},
    {"settings.startup", L"", 13.5f, DWRITE_FONT_WEIGHT_SEMI_BOLD, 396.0f},
    {"settings.hotkey_status", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 436.0f},
    {"hotkey.taken", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 436.0f},
    {"settings.show_editor_desc", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 436.0f},
    {"settings.startup_desc", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 436.0f},
    {"app.tagline", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 356.0f},
    {"settings.format_quality.title", L"", 13.5f, DWRITE_FONT_WEIGHT_SEMI_BOLD, 500.0f},
    {"settings.format_quality.desc", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 500.0f},
    {"settings.profiles_title", L"", 13.5f, DWRITE_FONT_WEIGHT_SEMI_BOLD, 500.0f},
    {"settings.profiles_sub", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 500.0f},
    {"settings.profiles_prompt_empty", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 376.0f},
    // Shown after the default folder's path; short, so that most of the path shows too.
    {"settings.profiles_default_folder", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 110.0f},
    {"settings.footer_note", L"", 11.5f, DWRITE_FONT_WEIGHT_NORMAL, 392.0f},
};

// Measured in the program's "Segoe UI"; the test harness maps it to a wider face, so what fits
// here fits on Windows.
TEST(ShippedLocaleFilesTest, TextsFitTheirFixedBoxes) {
    Microsoft::WRL::ComPtr<IDWriteFactory> factory;
    // One shared factory serves every language and box; failing to create it stops the test, since
    // nothing can be measured.
    ASSERT_TRUE(SUCCEEDED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                              reinterpret_cast<IUnknown**>(factory.GetAddressOf()))));
    for (const auto& code : Codes()) {
        const StringTable table = LoadLocaleTable(ShippedFolder(), code);
        for (const auto& box : FIXED_BOXES) {
            Microsoft::WRL::ComPtr<IDWriteTextFormat> format;
            // A fresh format is made per box because font size and weight differ between boxes.
            ASSERT_TRUE(SUCCEEDED(factory->CreateTextFormat(L"Segoe UI", nullptr, box.weight, DWRITE_FONT_STYLE_NORMAL,
                                                            DWRITE_FONT_STRETCH_NORMAL, box.size, L"en-us",
                                                            format.GetAddressOf())));
            const std::wstring text = table.at(box.key) + box.suffix;
            Microsoft::WRL::ComPtr<IDWriteTextLayout> layout;
            // The 10000 layout width keeps the text from wrapping, so the metrics give the natural
            // width of a single line; the 200 height plays no part in the check.
            ASSERT_TRUE(SUCCEEDED(factory->CreateTextLayout(text.c_str(), static_cast<UINT32>(text.size()),
                                                            format.Get(), 10000.0f, 200.0f, layout.GetAddressOf())));
            DWRITE_TEXT_METRICS metrics{};
            if (FAILED(layout->GetMetrics(&metrics))) {
                // GTEST_SKIP leaves the whole test, so no later language or box is measured once
                // one layout cannot be.
                GTEST_SKIP() << "this DirectWrite cannot measure \"Segoe UI\" (no font mapped to it)";
            }
            // Trailing whitespace counts toward the width, so a translation that ends in a blank
            // must fit with it.
            EXPECT_LE(metrics.widthIncludingTrailingWhitespace, box.width)
                << WstringToUtf8(code) << " " << box.key << ": " << WstringToUtf8(text);
        }
    }
}

}  // namespace
}  // namespace tesselora::i18n
