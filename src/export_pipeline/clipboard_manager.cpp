#include "export_pipeline/clipboard_manager.h"

#include <objbase.h>
#include <shlobj.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <fstream>

#include "app/app.h"
#include "export_pipeline/image_encoder.h"

namespace tesselora::export_pipeline {

namespace {

constexpr int kOpenAttempts = 5;
constexpr DWORD kOpenRetryDelayMs = 10;
constexpr int kTemporaryPngQuality = 92;
constexpr const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

bool PathExists(const std::wstring& path) {
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool FileStartsWithPngSignature(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    char head[8] = {};
    return file.read(head, sizeof(head)) && std::memcmp(head, kPngSignature, sizeof(head)) == 0;
}

// Hands `block` to the clipboard under `format`; a block the clipboard refuses is freed here.
bool SetClipboardBlock(UINT format, HGLOBAL block) {
    if (SetClipboardData(format, block)) {
        return true;
    }
    GlobalFree(block);
    return false;
}

// A movable block holding `bytes`; null when it cannot be made.
HGLOBAL MakeGlobalBlock(const void* bytes, size_t size, UINT flags = GMEM_MOVEABLE) {
    HGLOBAL block = GlobalAlloc(flags, size);
    if (!block) {
        return nullptr;
    }
    void* memory = GlobalLock(block);
    if (!memory) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(memory, bytes, size);
    GlobalUnlock(block);
    return block;
}

// The bitmap as a packed bottom-up 32-bit DIB with every alpha byte 255: a grab's alpha bytes
// are 0, which DIB readers that honour alpha would show as a transparent picture.
HGLOBAL MakeDibBlock(HBITMAP bitmap) {
    BITMAP description{};
    if (!GetObjectW(bitmap, sizeof(description), &description) || description.bmWidth <= 0 ||
        description.bmHeight <= 0) {
        return nullptr;
    }
    const size_t width = static_cast<size_t>(description.bmWidth);
    const size_t height = static_cast<size_t>(description.bmHeight);
    const size_t stride = width * 4;
    if (height > (SIZE_MAX - sizeof(BITMAPINFOHEADER)) / stride) {
        return nullptr;
    }
    const size_t pixelBytes = stride * height;

    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = description.bmWidth;
    header.biHeight = description.bmHeight;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(header) + pixelBytes);
    if (!block) {
        return nullptr;
    }
    auto* memory = static_cast<BYTE*>(GlobalLock(block));
    if (!memory) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(memory, &header, sizeof(header));
    // The read-back may fill in fields of its own header copy; the block keeps the prepared one.
    BITMAPINFO readHeader{};
    readHeader.bmiHeader = header;
    HDC screen = GetDC(nullptr);
    const int lines = screen ? GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), memory + sizeof(header),
                                         &readHeader, DIB_RGB_COLORS)
                             : 0;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    if (lines <= 0) {
        GlobalUnlock(block);
        GlobalFree(block);
        return nullptr;
    }
    BYTE* pixels = memory + sizeof(header);
    for (size_t i = 3; i < pixelBytes; i += 4) {
        pixels[i] = 255;
    }
    GlobalUnlock(block);
    return block;
}

// With the clipboard open: the file's bytes under the registered "PNG" format.
bool SetClipboardPng(const std::wstring& path) {
    if (!PathExists(path)) {
        return false;
    }
    std::ifstream file(std::filesystem::path(path), std::ios::binary | std::ios::ate);
    if (!file.is_open()) {
        return false;
    }
    const std::streamoff size = file.tellg();
    if (size <= 0) {
        return false;
    }
    file.seekg(0);
    const UINT format = RegisterClipboardFormatW(L"PNG");
    if (!format) {
        return false;
    }
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(size));
    if (!block) {
        return false;
    }
    void* memory = GlobalLock(block);
    if (!memory) {
        GlobalFree(block);
        return false;
    }
    const bool read = static_cast<bool>(file.read(static_cast<char*>(memory), size));
    GlobalUnlock(block);
    if (!read) {
        GlobalFree(block);
        return false;
    }
    return SetClipboardBlock(format, block);
}

// With the clipboard open: a drop list of the one file, offered for copying.
bool SetClipboardFileDrop(const std::wstring& path) {
    if (!PathExists(path)) {
        return false;
    }
    const std::vector<BYTE> drop = ClipboardManager::BuildFileDropBlock(path);
    HGLOBAL block = MakeGlobalBlock(drop.data(), drop.size(), GMEM_MOVEABLE | GMEM_ZEROINIT);
    if (!block || !SetClipboardBlock(CF_HDROP, block)) {
        return false;
    }
    const UINT effectFormat = RegisterClipboardFormatW(L"Preferred DropEffect");
    if (effectFormat) {
        const DWORD copy = DROPEFFECT_COPY;
        if (HGLOBAL effect = MakeGlobalBlock(&copy, sizeof(copy))) {
            SetClipboardBlock(effectFormat, effect);
        }
    }
    return true;
}

bool OpenClipboardWithRetries(HWND owner) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (OpenClipboard(owner)) {
            return true;
        }
        Sleep(kOpenRetryDelayMs);
    }
    return false;
}

// The balanced COM initialisation the encoder needs; the interface thread already holds one.
class ComInitialisation {
public:
    ComInitialisation() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComInitialisation() {
        if (SUCCEEDED(m_result)) {
            CoUninitialize();
        }
    }
    ComInitialisation(const ComInitialisation&) = delete;
    ComInitialisation& operator=(const ComInitialisation&) = delete;

private:
    HRESULT m_result;
};

}  // namespace

std::wstring ClipboardManager::GetClipboardFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // A temporary folder too long for the buffer is not reported usably: treated as unknown.
    if (length == 0 || length > MAX_PATH) {
        return L"";
    }
    std::wstring folder(buffer, length);
    if (folder.back() != L'\\' && folder.back() != L'/') {
        folder += L'\\';
    }
    return folder + L"Tesselora\\Clipboard\\";
}

std::wstring ClipboardManager::FormatClipboardFileName(const SYSTEMTIME& localTime, bool withMilliseconds) {
    wchar_t name[128] = {};
    if (withMilliseconds) {
        swprintf(name, 128, L"Capture_%04d-%02d-%02d_%02d%02d%02d_%03d.png", localTime.wYear, localTime.wMonth,
                 localTime.wDay, localTime.wHour, localTime.wMinute, localTime.wSecond, localTime.wMilliseconds);
    } else {
        swprintf(name, 128, L"Capture_%04d-%02d-%02d_%02d%02d%02d.png", localTime.wYear, localTime.wMonth,
                 localTime.wDay, localTime.wHour, localTime.wMinute, localTime.wSecond);
    }
    return name;
}

void ClipboardManager::PurgeOldFiles(const std::filesystem::path& folder, std::filesystem::file_time_type now) {
    try {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            const auto age = std::chrono::duration_cast<std::chrono::hours>(now - entry.last_write_time());
            if (age.count() > 24) {
                std::error_code ignored;
                std::filesystem::remove(entry.path(), ignored);
            }
        }
    } catch (...) {
        // A folder that cannot be walked keeps its files; the export goes on.
    }
}

std::wstring ClipboardManager::PrepareClipboardImageFile(HBITMAP bitmap, const std::wstring& savedPath,
                                                         const SYSTEMTIME* localTime) {
    if (PathExists(savedPath)) {
        return savedPath;
    }
    const std::wstring folder = GetClipboardFolder();
    if (folder.empty()) {
        return L"";
    }
    try {
        std::filesystem::create_directories(std::filesystem::path(folder));
    } catch (...) {
        return L"";
    }
    PurgeOldFiles(std::filesystem::path(folder), std::filesystem::file_time_type::clock::now());

    SYSTEMTIME now{};
    if (localTime) {
        now = *localTime;
    } else {
        GetLocalTime(&now);
    }
    std::wstring path = folder + FormatClipboardFileName(now, false);
    if (PathExists(path)) {
        path = folder + FormatClipboardFileName(now, true);
    }
    ComInitialisation com;
    return ImageEncoder::SaveBitmapToFile(bitmap, path, profiles::ImageFormat::PNG, kTemporaryPngQuality) ? path
                                                                                                          : L"";
}

std::vector<BYTE> ClipboardManager::BuildFileDropBlock(const std::wstring& path) {
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::vector<BYTE> block(sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t), 0);
    std::memcpy(block.data(), &header, sizeof(header));
    std::memcpy(block.data() + sizeof(header), path.data(), path.size() * sizeof(wchar_t));
    return block;
}

bool ClipboardManager::CopyBitmapToClipboard(HWND owner, HBITMAP bitmap, const std::wstring& savedPath) {
    if (!bitmap) {
        return false;
    }
    HGLOBAL dib = MakeDibBlock(bitmap);
    if (!dib) {
        return false;
    }

    // The file formats offer the saved file when there is one. "PNG" must hold PNG data, so a
    // file saved in another format gets a PNG rendering of its own beside it.
    const std::wstring dropFile = PrepareClipboardImageFile(bitmap, savedPath);
    std::wstring pngFile = dropFile;
    if (!dropFile.empty() && dropFile == savedPath && !FileStartsWithPngSignature(dropFile)) {
        pngFile = PrepareClipboardImageFile(bitmap, L"");
    }

    // A clipboard opened without an owner cannot take data on Windows once emptied; the
    // application's hidden window stands in.
    if (!owner) {
        owner = App::GetInstance().GetHwnd();
    }
    if (!OpenClipboardWithRetries(owner)) {
        GlobalFree(dib);
        return false;
    }
    EmptyClipboard();
    SetClipboardBlock(CF_DIB, dib);
    if (HANDLE copy = CopyImage(bitmap, IMAGE_BITMAP, 0, 0, 0)) {
        if (!SetClipboardData(CF_BITMAP, copy)) {
            DeleteObject(copy);
        }
    }
    if (!pngFile.empty()) {
        SetClipboardPng(pngFile);
    }
    if (!dropFile.empty()) {
        SetClipboardFileDrop(dropFile);
    }
    CloseClipboard();
    return true;
}

}  // namespace tesselora::export_pipeline
