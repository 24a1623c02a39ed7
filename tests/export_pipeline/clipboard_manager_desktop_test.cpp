/*
 * Desktop tests for ClipboardManager. CopyBitmapToClipboard puts one bitmap on the Windows
 * clipboard as CF_DIB, CF_BITMAP, registered "PNG" data, a CF_HDROP file drop and a "Preferred
 * DropEffect". PrepareClipboardImageFile chooses the file that the drop names: an existing saved
 * file, or else a new time-stamped PNG in Tesselora\Clipboard under TMP. The fixture points TMP at
 * a temporary folder of its own for each test and restores it afterwards, so the clipboard folder
 * is known and empty at the start. Every check on pixels expects alpha 255, even though the source
 * bitmap's alpha is 0. Failures, such as a busy clipboard or a null bitmap, must leave both the
 * clipboard and the folder untouched.
 */
#include <shlobj.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "app/scoped_handles.h"
#include "capture/gdi_capture.h"
#include "export_pipeline/clipboard_manager.h"
#include "export_pipeline/image_encoder.h"
#include "test_support/clipboard_support.h"
#include "test_support/image_support.h"
#include "test_support/test_files.h"

namespace tesselora::export_pipeline {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// At 40 by 30 pixels, the DIB block is 40 + 4 * 40 * 30 = 4840 bytes.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// The file the clipboard's file drop names and its "PNG" data, read while it is open once.
struct OfferedImage {
    bool opened = false;
    fs::path file;
    std::string png;
};

// Both formats are read during one opening, so they come from the same clipboard contents. If the
// clipboard cannot be opened, opened stays false and the other fields stay empty, for the caller
// to assert on.
OfferedImage ReadOfferedImage() {
    OfferedImage offered;
    if (!OpenClipboard(nullptr)) {
        return offered;
    }
    offered.opened = true;
    const std::vector<std::wstring> dropped = ReadClipboardFileDrop();
    offered.file = dropped.empty() ? std::wstring() : dropped[0];
    offered.png = ReadClipboardBlock(RegisterClipboardFormatW(L"PNG"));
    CloseClipboard();
    return offered;
}

// The error_code overload yields an empty list for a folder that does not exist, instead of
// throwing.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        files.push_back(entry.path());
    }
    return files;
}

// Every test gets a temporary folder of its own (the clipboard folder lives under it) and a
// capture-like bitmap whose alpha bytes are 0.
class ClipboardManagerTest : public ::testing::Test {
protected:
    // 32768 is the largest size an environment variable can have. The resize then trims the buffer
    // to the returned length, which is 0 when TMP is unset, so TearDown deletes TMP instead of
    // setting it to an empty value.
    void SetUp() override {
        m_previousTmp.resize(32768);
        m_previousTmp.resize(GetEnvironmentVariableW(L"TMP", m_previousTmp.data(), 32768));
        // The trailing backslash is added to the temporary path before it is set as TMP.
        const std::wstring tmp = m_temp.Path().wstring() + L"\\";
        SetEnvironmentVariableW(L"TMP", tmp.c_str());
        m_clipboardFolder = m_temp.Path() / L"Tesselora" / L"Clipboard";
        m_bitmapOwner.reset(MakeScreenCompatibleBitmap(kWidth, kHeight, TestPattern));
        m_bitmap = m_bitmapOwner.get();
        ASSERT_NE(m_bitmap, nullptr);
    }
    void TearDown() override {
        SetEnvironmentVariableW(L"TMP", m_previousTmp.empty() ? nullptr : m_previousTmp.c_str());
    }

    // The encoded image must match the pattern with its alpha forced to 0xFF. For example, a
    // pattern value 0x00123456 is expected as 0xFF123456.
    void ExpectImageEqualsPattern(const DecodedImage& image) {
        ASSERT_TRUE(image.ok);
        ASSERT_EQ(image.width, static_cast<UINT>(kWidth));
        ASSERT_EQ(image.height, static_cast<UINT>(kHeight));
        int mismatches = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                mismatches += image.At(x, y) != (TestPattern(x, y) | 0xFF000000u) ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    // Members are built in order of declaration and destroyed in reverse, so COM is set up before
    // the bitmap and the folder, and released after them.
    core::ScopedComInit m_com;
    TempFolder m_temp;
    std::wstring m_previousTmp;
    fs::path m_clipboardFolder;
    // m_bitmapOwner frees the bitmap. m_bitmap is the plain handle that the calls under test
    // receive.
    core::UniqueBitmap m_bitmapOwner;
    HBITMAP m_bitmap = nullptr;
};

TEST_F(ClipboardManagerTest, TheClipboardFolderFollowsTheTemporaryFolder) {
    // The folder is reported with a trailing separator, hence the empty last component.
    EXPECT_EQ(fs::path(ClipboardManager::GetClipboardFolder()), m_clipboardFolder / L"");
    // A TMP of over 300 characters makes the manager give an empty folder name instead of a path.
    const std::wstring tooLong = L"C:\\" + std::wstring(300, L'a') + L"\\";
    SetEnvironmentVariableW(L"TMP", tooLong.c_str());
    EXPECT_EQ(ClipboardManager::GetClipboardFolder(), L"");
}

TEST_F(ClipboardManagerTest, AllFiveFormatsHoldTheOpaqueImage) {
    ASSERT_TRUE(ClipboardManager::CopyBitmapToClipboard(m_bitmap, L""));
    ASSERT_TRUE(OpenClipboard(nullptr));

    // CF_DIB: the prepared header, rows bottom-up, alpha 255 everywhere.
    const std::string dib = ReadClipboardBlock(CF_DIB);
    // The block is a 40-byte BITMAPINFOHEADER followed by 4 bytes per pixel. Rows of 32-bit pixels
    // need no padding.
    ASSERT_EQ(dib.size(), 40u + 4u * kWidth * kHeight);
    BITMAPINFOHEADER header{};
    std::memcpy(&header, dib.data(), sizeof(header));
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, kWidth);
    EXPECT_EQ(header.biHeight, kHeight);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biCompression, static_cast<DWORD>(BI_RGB));
    // A size of 0 is allowed for BI_RGB data.
    EXPECT_EQ(header.biSizeImage, 0u);
    int dibMismatches = 0;
    // A positive biHeight means the rows are stored bottom-up, so row 0 in the block holds image
    // row kHeight - 1.
    for (int row = 0; row < kHeight; ++row) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t pixel = 0;
            std::memcpy(&pixel, dib.data() + 40 + (static_cast<size_t>(row) * kWidth + x) * 4, 4);
            dibMismatches += pixel != (TestPattern(x, kHeight - 1 - row) | 0xFF000000u) ? 1 : 0;
        }
    }
    EXPECT_EQ(dibMismatches, 0);

    // CF_BITMAP: a copy of its own with the same pixels.
    HBITMAP copy = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    ASSERT_NE(copy, nullptr);
    // The clipboard holds a bitmap of its own, not the handle that the fixture still owns.
    EXPECT_NE(copy, m_bitmap);
    std::vector<uint32_t> copied;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(capture::GdiCapture::ReadPixels(copy, copied, width, height));
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
    // One pixel, (7, 5), is checked with its alpha masked off.
    EXPECT_EQ(copied[5 * kWidth + 7] & 0xFFFFFFu, TestPattern(7, 5));

    // "PNG": PNG data of the opaque image.
    const std::string png = ReadClipboardBlock(RegisterClipboardFormatW(L"PNG"));
    EXPECT_TRUE(StartsWithPngSignature(png));
    ExpectImageEqualsPattern(DecodeImageBytes(png));

    // CF_HDROP: one file, the new PNG in the clipboard folder, offered for copying.
    const std::string dropBytes = ReadClipboardBlock(CF_HDROP);
    const std::vector<std::wstring> dropped = ReadClipboardFileDrop();
    ASSERT_EQ(dropped.size(), 1u);
    const std::wstring file = dropped[0];
    // The 20-byte DROPFILES header is followed by the wide path, its terminator and a second
    // terminator that ends the list: 20 + 2 * length + 4.
    EXPECT_EQ(dropBytes.size(), 2 * file.size() + 24);
    const std::string effect = ReadClipboardBlock(RegisterClipboardFormatW(L"Preferred DropEffect"));
    ASSERT_EQ(effect.size(), 4u);
    // The effect is a DWORD whose low byte 1 is DROPEFFECT_COPY.
    EXPECT_EQ(effect[0], 1);
    CloseClipboard();

    EXPECT_EQ(fs::path(file).parent_path(), m_clipboardFolder);
    const std::wstring name = fs::path(file).filename().wstring();
    EXPECT_EQ(name.rfind(L"Capture_", 0), 0u);
    // The current time varies, so only the length of the name is compared against a sample of the
    // same pattern.
    EXPECT_EQ(name.size(), std::wstring(L"Capture_2024-03-05_140709.png").size());
    // The file on disk and the "PNG" data hold the same bytes.
    EXPECT_EQ(ReadBytes(file), png);
}

// A saved file that still exists is named in the drop, and the "PNG" data equals that file's
// bytes.
TEST_F(ClipboardManagerTest, ASavedFileIsOfferedInsteadOfATemporaryOne) {
    const fs::path saved = m_temp / L"saved.png";
    ASSERT_TRUE(ImageEncoder::SaveBitmapToFile(m_bitmap, saved.wstring(), profiles::ImageFormat::PNG, 92));
    ASSERT_TRUE(ClipboardManager::CopyBitmapToClipboard(m_bitmap, saved.wstring()));
    const OfferedImage offered = ReadOfferedImage();
    ASSERT_TRUE(offered.opened);
    EXPECT_EQ(offered.file, saved);
    EXPECT_EQ(offered.png, ReadBytes(saved));
    // No temporary file and no purge: the clipboard folder was never needed.
    EXPECT_FALSE(fs::exists(m_clipboardFolder));
}

// A saved JPEG is named in the drop as it stands, while the "PNG" data is still a PNG encoding of
// the bitmap.
TEST_F(ClipboardManagerTest, ASavedFileInAnotherFormatStillGivesPngData) {
    const fs::path saved = m_temp / L"saved.jpg";
    ASSERT_TRUE(ImageEncoder::SaveBitmapToFile(m_bitmap, saved.wstring(), profiles::ImageFormat::JPEG, 92));
    ASSERT_TRUE(ClipboardManager::CopyBitmapToClipboard(m_bitmap, saved.wstring()));
    const OfferedImage offered = ReadOfferedImage();
    ASSERT_TRUE(offered.opened);
    EXPECT_EQ(offered.file, saved);
    EXPECT_TRUE(StartsWithPngSignature(offered.png));
    ExpectImageEqualsPattern(DecodeImageBytes(offered.png));
}

TEST_F(ClipboardManagerTest, ASavedPathThatIsGoneFallsBackToATemporaryPng) {
    const std::wstring gone = (m_temp / L"deleted.png").wstring();
    // A saved path that no longer exists is not created again: the PNG goes to the clipboard
    // folder instead.
    EXPECT_EQ(fs::path(ClipboardManager::PrepareClipboardImageFile(m_bitmap, gone)).parent_path(), m_clipboardFolder);
    EXPECT_FALSE(fs::exists(gone));
}

// With a fixed time, the file names are predictable. The first takes the seconds-only name, the
// second takes the milliseconds as well, and the third, with both names taken, gets the suffix _2.
TEST_F(ClipboardManagerTest, ASecondFileInTheSameSecondGetsMilliseconds) {
    SYSTEMTIME time{};
    time.wYear = 2024;
    time.wMonth = 3;
    time.wDay = 5;
    time.wHour = 14;
    time.wMinute = 7;
    time.wSecond = 9;
    time.wMilliseconds = 321;
    const fs::path first = ClipboardManager::PrepareClipboardImageFile(m_bitmap, L"", &time);
    const fs::path second = ClipboardManager::PrepareClipboardImageFile(m_bitmap, L"", &time);
    EXPECT_EQ(first, m_clipboardFolder / L"Capture_2024-03-05_140709.png");
    EXPECT_EQ(second, m_clipboardFolder / L"Capture_2024-03-05_140709_321.png");
    EXPECT_TRUE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    ExpectImageEqualsPattern(DecodeImageFile(second));

    // Both names taken (the second by a file of someone else's): neither is replaced, the image
    // takes a numbered name.
    WriteBytes(second, "someone else's");
    const fs::path third = ClipboardManager::PrepareClipboardImageFile(m_bitmap, L"", &time);
    EXPECT_EQ(third, m_clipboardFolder / L"Capture_2024-03-05_140709_321_2.png");
    EXPECT_EQ(testing_support::ReadBytes(second), "someone else's");
    ExpectImageEqualsPattern(DecodeImageFile(first));
    ExpectImageEqualsPattern(DecodeImageFile(third));
}

// Only the old Capture_ file goes. The one written 2 hours ago and the 26-hour-old file with a
// different name both stay, so only names of the Capture_ pattern that are old enough are purged.
TEST_F(ClipboardManagerTest, WritingATemporaryFilePurgesOldOnes) {
    fs::create_directories(m_clipboardFolder);
    const auto now = fs::file_time_type::clock::now();
    const wchar_t* const old = L"Capture_2020-01-02_030405.png";
    const wchar_t* const recent = L"Capture_2020-01-02_030406.png";
    const wchar_t* const users = L"my_photo.png";
    for (const wchar_t* name : {old, recent, users}) {
        WriteBytes(m_clipboardFolder / name, "x");
    }
    fs::last_write_time(m_clipboardFolder / old, now - std::chrono::hours(26));
    fs::last_write_time(m_clipboardFolder / recent, now - std::chrono::hours(2));
    fs::last_write_time(m_clipboardFolder / users, now - std::chrono::hours(26));
    EXPECT_FALSE(ClipboardManager::PrepareClipboardImageFile(m_bitmap, L"").empty());
    EXPECT_FALSE(fs::exists(m_clipboardFolder / old));
    EXPECT_TRUE(fs::exists(m_clipboardFolder / recent));
    EXPECT_TRUE(fs::exists(m_clipboardFolder / users));
}

// The byte count includes the terminating null. Once SetClipboardData has been given the block,
// the system owns it, so it is not freed here. The ASSERT ends the helper early if the clipboard
// is busy.
void PutText(const wchar_t* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    std::memcpy(GlobalLock(block), text, bytes);
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}

// Returning "<image>" when a DIB is present tells an image on the clipboard apart from any text.
std::wstring ClipboardText() {
    if (!OpenClipboard(nullptr)) {
        return L"<cannot open>";
    }
    std::wstring text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    const bool hasDib = IsClipboardFormatAvailable(CF_DIB);
    CloseClipboard();
    return hasDib ? L"<image>" : text;
}

// While the holder keeps the clipboard open, CopyBitmapToClipboard cannot open it and returns
// false. Once the block ends, the earlier text is still there.
TEST_F(ClipboardManagerTest, ABusyClipboardIsAFailureAndLeftUnchanged) {
    PutText(L"before");
    {
        ClipboardHolder holder;
        ASSERT_TRUE(holder.Opened());
        EXPECT_FALSE(ClipboardManager::CopyBitmapToClipboard(m_bitmap, L""));
    }
    EXPECT_EQ(ClipboardText(), L"before");
    // The PNG is encoded only once the clipboard has taken the image: nothing was written.
    EXPECT_TRUE(FilesIn(m_clipboardFolder).empty());
}

// A null bitmap is rejected before the clipboard or the folder is touched: the text stays and no
// folder is created.
TEST_F(ClipboardManagerTest, ANullBitmapLeavesTheClipboardAlone) {
    PutText(L"kept");
    EXPECT_FALSE(ClipboardManager::CopyBitmapToClipboard(nullptr, L""));
    EXPECT_EQ(ClipboardText(), L"kept");
    EXPECT_FALSE(fs::exists(m_clipboardFolder));
}

}  // namespace
}  // namespace tesselora::export_pipeline
