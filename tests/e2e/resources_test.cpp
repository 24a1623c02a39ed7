// The icon, cursor and manifest embedded in tesselora.exe, read from the real executable.
#include <gtest/gtest.h>

#include <string>

#include "app/scoped_handles.h"
#include "e2e/driver.h"
#include "test_support/cursor_support.h"

namespace tesselora::e2e {
namespace {

// Each test maps the built executable as a data file only, so its resources can be read without
// running any of its code; the module is released after every test.
class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_module = LoadLibraryExW((AppDirectory() + TESSELORA_EXE_NAME).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override {
        // A failed load leaves the handle null, and this check keeps FreeLibrary from being called
        // on it.
        if (m_module) FreeLibrary(m_module);
    }
    HMODULE m_module = nullptr;
};

TEST_F(ResourcesTest, IconGroupHasEverySizeIn32Bit) {
    for (int size : {16, 20, 24, 32, 40, 48, 64, 96, 128, 256}) {
        // Every size in the list must load from icon group 101 and give a colour bitmap of exactly
        // that size at 32 bits per pixel.
        HICON icon = static_cast<HICON>(LoadImageW(m_module, MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        const core::UniqueBitmap colourBitmap(info.hbmColor);  // GetIconInfo hands over copies
        const core::UniqueBitmap maskBitmap(info.hbmMask);
        BITMAP colour{};
        GetObjectW(info.hbmColor, sizeof(colour), &colour);
        EXPECT_EQ(colour.bmWidth, size);
        EXPECT_EQ(colour.bmHeight, size);
        EXPECT_EQ(colour.bmBitsPixel, 32) << size;
        // Only the icon is destroyed here; the two bitmap copies are released by their guards at
        // the end of each iteration.
        DestroyIcon(icon);
    }
}

TEST_F(ResourcesTest, CrosshairCursorHasItsHotspotInTheMiddleAtTheCursorSizeOfEveryCommonScale) {
    // The cursor sizes at 100 %, 125 %, 150 %, 175 %, 200 %, 250 %, 300 % and 400 %.
    for (const int side : {32, 40, 48, 56, 64, 80, 96, 128}) {
        // Tags any failure in this iteration with the cursor side being checked, e.g. 48 at 150 %.
        SCOPED_TRACE(side);
        HCURSOR cursor =
            static_cast<HCURSOR>(LoadImageW(m_module, MAKEINTRESOURCEW(103), IMAGE_CURSOR, side, side, 0));
        ASSERT_NE(cursor, nullptr);
        // Stops the test at once if the helper hit a fatal assertion, so a broken cursor is not
        // checked further.
        ASSERT_NO_FATAL_FAILURE(testing_support::ExpectCrosshairHotspot(cursor, side));
        DestroyCursor(cursor);

        // The file fallback beside the executable.
        HCURSOR fromFile = static_cast<HCURSOR>(LoadImageW(
            nullptr, (AppDirectory() + L"resources\\crosshair.cur").c_str(), IMAGE_CURSOR, side, side, LR_LOADFROMFILE));
        ASSERT_NE(fromFile, nullptr);
        ASSERT_NO_FATAL_FAILURE(testing_support::ExpectCrosshairHotspot(fromFile, side));
        DestroyCursor(fromFile);
    }
}

TEST_F(ResourcesTest, ManifestAsksForPerMonitorV2Utf8AndCommonControls6) {
    HRSRC found = FindResourceW(m_module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    // The manifest is not null-terminated, so the string takes its length from SizeofResource
    // rather than from a terminator.
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(m_module, found)));
    const std::string manifest(bytes, SizeofResource(m_module, found));
    // Each setting is matched as a plain substring of the manifest's text, including the closing
    // '>' and '<' of its element.
    EXPECT_NE(manifest.find(">PerMonitorV2<"), std::string::npos);
    EXPECT_NE(manifest.find(">true/pm<"), std::string::npos);
    EXPECT_NE(manifest.find(">UTF-8</activeCodePage>"), std::string::npos);
    EXPECT_NE(manifest.find("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""), std::string::npos);
}

}  // namespace
}  // namespace tesselora::e2e
