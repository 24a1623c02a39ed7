/*
 * Puts a captured bitmap on the Windows clipboard as an opaque CF_DIB at once, and announces "PNG"
 * and CF_HDROP with null data, which a worker thread produces by encoding the pixels or reusing
 * the saved file. A single ClipboardOwner per process, reached through Instance, owns a
 * message-only window that answers WM_RENDERFORMAT by waiting for the worker. When the worker
 * posts its ready message, the window puts the owed data on the clipboard for good if the image is
 * still there. A busy clipboard is retried from a timer until a deadline. Temporary PNGs go to a
 * folder that is purged of day-old files at most hourly, and the static ClipboardManager calls
 * forward to the owner.
 */
#include "export_pipeline/clipboard_manager.h"

#include <shlobj.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "app/file_io.h"
#include "app/log.h"
#include "capture/gdi_capture.h"
#include "export_pipeline/image_encoder.h"

namespace tesselora::export_pipeline {

namespace {

using Microsoft::WRL::ComPtr;

// Registered once per process; each later RegisterClassExW call with this name fails, and the
// existing class is reused.
constexpr wchar_t kOwnerWindowClass[] = L"TesseloraClipboardOwner";
// Posted by the encoder to the owner window when the PNG formats are ready.
constexpr UINT kFormatsReadyMessage = WM_APP + 1;
// A busy copy is retried every 100 ms until 2000 ms after it first failed, so about twenty timer
// attempts follow it.
constexpr UINT_PTR kRetryTimerId = 1;
constexpr UINT kRetryIntervalMs = 100;
constexpr ULONGLONG kRetryWindowMs = 2000;
// Each failed OpenClipboard, the last included, is followed by a 10 ms sleep, so a busy clipboard
// blocks the calling thread for about 50 ms.
constexpr int kOpenAttempts = 5;
constexpr DWORD kOpenRetryDelayMs = 10;
constexpr int kTemporaryPngQuality = 92;
// Numbered names tried after the second's and the millisecond's names are both taken.
constexpr int kMaxNumberedNames = 100;
// One hour: 60 × 60 × 1000 = 3,600,000 ms.
constexpr unsigned long long kPurgeIntervalMs = 60ull * 60ull * 1000ull;
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// An empty path counts as absent without asking the file system; any readable attributes count as
// present, so a folder of that name counts too.
bool PathExists(const std::wstring& path) {
    return !path.empty() && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Only the first eight bytes are compared, so the array's terminating zero plays no part; shorter
// data never matches.
bool StartsWithPngSignature(const std::string& bytes) {
    return bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0;
}

// A movable block holding `size` bytes copied from `bytes`; empty when it cannot be made.
core::UniqueGlobal MakeGlobalBlock(const void* bytes, size_t size) {
    // When the lock fails, the empty return destroys `block` and frees the allocation.
    core::UniqueGlobal block(size);
    core::GlobalLock<void> memory(block.get());
    if (!memory) {
        return {};
    }
    std::memcpy(memory.get(), bytes, size);
    return block;
}

// Hands `block` to the clipboard (which must be open) under `format`; a block the clipboard
// refuses stays ours and is freed with `block`.
bool SetClipboardBlock(UINT format, core::UniqueGlobal block) {
    // A successful SetClipboardData transfers the memory to the system, so the handle is released
    // rather than freed; a null block returns false without calling it.
    if (!block || !SetClipboardData(format, block.get())) {
        return false;
    }
    block.release();
    return true;
}

// The capture's pixels, top-down with every alpha byte 255: a grab's alpha bytes are 0, which
// readers that honour alpha would show as a transparent picture.
struct OpaquePixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rows;
};

// Setting the top byte forces alpha to 255 whatever it was, so 0x00336699 becomes 0xFF336699 while
// the colour bytes stay unchanged.
bool ReadOpaquePixels(HBITMAP bitmap, OpaquePixels& pixels) {
    if (!capture::GdiCapture::ReadPixels(bitmap, pixels.rows, pixels.width, pixels.height)) {
        return false;
    }
    for (uint32_t& pixel : pixels.rows) {
        pixel |= 0xFF000000u;
    }
    return true;
}

// A packed bottom-up 32-bit DIB of the pixels.
core::UniqueGlobal MakeDibBlock(const OpaquePixels& pixels) {
    // Rejects a zero width, and any height for which header + stride × height would wrap around
    // size_t.
    const size_t stride = static_cast<size_t>(pixels.width) * 4;
    const size_t height = static_cast<size_t>(pixels.height);
    if (stride == 0 || height > (SIZE_MAX - sizeof(BITMAPINFOHEADER)) / stride) {
        return {};
    }
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = pixels.width;
    // A positive height marks the DIB as bottom-up, which is why the rows are written in reverse
    // below.
    header.biHeight = pixels.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;

    core::UniqueGlobal block(sizeof(header) + stride * height);
    core::GlobalLock<BYTE> memory(block.get());
    if (!memory) {
        return {};
    }
    std::memcpy(memory.get(), &header, sizeof(header));
    BYTE* rows = memory.get() + sizeof(header);
    // Source row y goes to DIB row height − 1 − y; with a height of 3, top row 0 lands at row 2
    // and row 2 at row 0.
    for (size_t y = 0; y < height; ++y) {
        std::memcpy(rows + (height - 1 - y) * stride, pixels.rows.data() + y * static_cast<size_t>(pixels.width),
                    stride);
    }
    return block;
}

// The clipboard folder is walked at most once an hour; the time is shared by every copy.
std::mutex s_purgeLock;
bool s_purgedBefore = false;
unsigned long long s_lastPurgeMs = 0;

// The tick is read outside the lock; the decision and the new stamp are taken under it, so two
// workers copying at once cannot both walk the folder, while the walk itself runs unlocked.
void PurgeIfDue(const std::filesystem::path& folder) {
    const unsigned long long now = GetTickCount64();
    {
        std::lock_guard<std::mutex> guard(s_purgeLock);
        if (!ClipboardManager::IsPurgeDue(s_purgedBefore, s_lastPurgeMs, now)) {
            return;
        }
        s_purgedBefore = true;
        s_lastPurgeMs = now;
    }
    ClipboardManager::PurgeOldFiles(folder, std::filesystem::file_time_type::clock::now());
}

// `savedPath` when it exists, else a new PNG of `source` in the clipboard folder; empty when
// there is none.
std::wstring PrepareImageFile(IWICImagingFactory* factory, IWICBitmapSource* source, UINT width, UINT height,
                              const std::wstring& savedPath, const SYSTEMTIME& localTime) {
    // An existing saved file is offered as is, whatever its format; nothing is encoded.
    if (PathExists(savedPath)) {
        return savedPath;
    }
    const std::wstring folder = ClipboardManager::GetClipboardFolder();
    if (folder.empty()) {
        return L"";
    }
    std::error_code error;
    // create_directories succeeds when the folder already exists, so only a real failure reaches
    // the error branch.
    std::filesystem::create_directories(std::filesystem::path(folder), error);
    if (error) {
        return L"";
    }
    // Runs before the new file is written, and that file is younger than a day anyway, so this
    // copy's own file is never purged.
    PurgeIfDue(std::filesystem::path(folder));
    std::string bytes;
    if (!ImageEncoder::EncodeSource(factory, source, width, height, profiles::ImageFormat::PNG, kTemporaryPngQuality,
                                    bytes)) {
        return L"";
    }
    // A file already under a name, whoever wrote it, is never replaced: the second's name, then
    // the millisecond's, then that with a number.
    const std::wstring withMilliseconds = ClipboardManager::FormatClipboardFileName(localTime, true);
    // The first nextName call gives the millisecond name, calls 2 to 100 give the stem with "_2"
    // to "_100", and call 101 gives an empty path; "X_042.png" yields "X_042_2.png" and onward.
    int fallback = 0;
    const auto nextName = [&]() -> std::filesystem::path {
        if (++fallback > kMaxNumberedNames) {
            return {};
        }
        if (fallback == 1) {
            return std::filesystem::path(folder + withMilliseconds);
        }
        const std::wstring stem = withMilliseconds.substr(0, withMilliseconds.size() - 4);  // without ".png"
        return std::filesystem::path(folder + stem + L"_" + std::to_wstring(fallback) + L".png");
    };
    // The second's name is the first candidate; nextName supplies the later ones.
    const core::WriteResult written = core::WriteNewFileAtomically(
        std::filesystem::path(folder + ClipboardManager::FormatClipboardFileName(localTime, false)), bytes, nextName);
    // On failure the reason is logged and an empty path is returned, so the clipboard offers no
    // file drop for this image.
    if (!written) {
        core::Log(L"Clipboard: the image file for the clipboard could not be written in " + folder + L": " +
                  core::DescribeSystemError(written.error));
        return L"";
    }
    return written.path.wstring();
}

// The "PNG" data and the dropped file of one image, made on a worker thread. The interface
// thread reads the results only after `done`.
struct PngFormats {
    // Read by the worker only; replaced by an empty value under `lock` when it finishes, freeing
    // the pixel memory.
    OpaquePixels pixels;  // released once encoded
    std::wstring savedPath;
    SYSTEMTIME localTime{};

    // Guards the hand-off of `done`, `dropFile` and `png` from the worker to the interface thread.
    std::mutex lock;
    std::condition_variable doneSignal;
    bool done = false;
    std::wstring dropFile;
    std::string png;

    // Interface thread only: whether the clipboard still holds this image, and which of its
    // delayed formats have not been given their data yet.
    bool onClipboard = true;
    bool pngOwed = true;
    bool dropOwed = true;

    // Blocks the interface thread without pumping messages, so a paste during encoding waits here
    // until the worker sets `done`.
    void WaitUntilDone() {
        std::unique_lock<std::mutex> guard(lock);
        doneSignal.wait(guard, [this] { return done; });
    }
};

// Runs on the worker thread with its own multithreaded COM. The pixels are wrapped as 32bppBGRA
// with a stride of width × 4, which matches OpaquePixels' layout.
void ProducePngFormats(PngFormats& formats) {
    std::wstring dropFile;
    std::string png;
    {
        core::ScopedComInit com(COINIT_MULTITHREADED);
        ComPtr<IWICImagingFactory> factory;
        ComPtr<IWICBitmap> source;
        const OpaquePixels& pixels = formats.pixels;
        const UINT stride = static_cast<UINT>(pixels.width) * 4;
        if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&factory))) &&
            SUCCEEDED(factory->CreateBitmapFromMemory(
                static_cast<UINT>(pixels.width), static_cast<UINT>(pixels.height), GUID_WICPixelFormat32bppBGRA,
                stride, stride * static_cast<UINT>(pixels.height),
                reinterpret_cast<BYTE*>(const_cast<uint32_t*>(pixels.rows.data())), &source))) {
            const UINT width = static_cast<UINT>(pixels.width);
            const UINT height = static_cast<UINT>(pixels.height);
            dropFile = PrepareImageFile(factory.Get(), source.Get(), width, height, formats.savedPath,
                                        formats.localTime);
            // "PNG" must hold PNG data, so a file saved in another format gets a PNG of its own.
            std::wstring pngFile = dropFile;
            // A saved file in another format fails the signature test; only then, and only when
            // the drop file is that saved file, is a separate PNG written by passing an empty
            // saved path. The drop file keeps naming the saved file.
            if (!core::ReadWholeFile(pngFile, png) || !StartsWithPngSignature(png)) {
                png.clear();
                if (!dropFile.empty() && dropFile == formats.savedPath) {
                    pngFile = PrepareImageFile(factory.Get(), source.Get(), width, height, L"", formats.localTime);
                    if (!core::ReadWholeFile(pngFile, png) || !StartsWithPngSignature(png)) {
                        png.clear();
                    }
                }
            }
        }
    }
    // Results are published after the COM scope has ended, and all waiters are woken.
    std::lock_guard<std::mutex> guard(formats.lock);
    formats.dropFile = std::move(dropFile);
    formats.png = std::move(png);
    formats.pixels = OpaquePixels();
    formats.done = true;
    formats.doneSignal.notify_all();
}

// Busy means only that OpenClipboard failed every attempt; Failed covers an unreadable bitmap, an
// unbuildable DIB, a missing window or a refused CF_DIB.
enum class CopyOutcome { Copied, Busy, Failed };

// Owns the bitmap until the retry ends; `deadline` is a GetTickCount64 value.
struct PendingRetry {
    core::UniqueBitmap bitmap;
    std::wstring savedPath;
    std::function<void(bool)> finished;
    ULONGLONG deadline = 0;
};

// The clipboard owner of this process: a message-only window that answers delayed rendering,
// learns when another program takes the clipboard, and drives the busy-clipboard retry.
class ClipboardOwner {
public:
    // WindowProc is static and reaches the owner only through this function, so there is one owner
    // per process.
    static ClipboardOwner& Instance() {
        static ClipboardOwner owner;
        return owner;
    }

    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;
    // A program that ends without Shutdown must still not end with a running thread.
    ~ClipboardOwner() { JoinWorker(); }

    CopyOutcome Copy(HBITMAP bitmap, const std::wstring& savedPath);
    void CopyWhenFree(core::UniqueBitmap bitmap, std::function<void(bool)> finished, const std::wstring& savedPath);
    void Shutdown();

private:
    ClipboardOwner() = default;
    HWND Window();
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool OpenClipboardWithRetries();
    void RenderFormat(UINT format);
    void RenderOwedFormats();
    void OnRetryTimer();
    void FinishRetry(bool copied);
    void JoinWorker() {
        if (m_worker.joinable()) {
            m_worker.join();
        }
    }

    HWND m_window = nullptr;
    // Registering the same name again yields the same id, so these match the ids other programs
    // use for these names.
    UINT m_pngFormat = RegisterClipboardFormatW(L"PNG");
    UINT m_dropEffectFormat = RegisterClipboardFormatW(L"Preferred DropEffect");
    // Shared with the worker's lambda, so a PngFormats still being encoded outlives its
    // replacement by a newer copy.
    std::shared_ptr<PngFormats> m_current;
    std::thread m_worker;
    // Holds at most one waiting copy; a newer busy copy replaces it.
    std::optional<PendingRetry> m_retry;
};

// Recreates the window when it is missing or destroyed, for example after Shutdown.
HWND ClipboardOwner::Window() {
    if (m_window && IsWindow(m_window)) {
        return m_window;
    }
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &ClipboardOwner::WindowProc;
    windowClass.hInstance = module;
    windowClass.lpszClassName = kOwnerWindowClass;
    RegisterClassExW(&windowClass);  // fails harmlessly when already registered
    // HWND_MESSAGE makes a message-only window; it still receives the clipboard owner's messages.
    // On failure it returns null, and Copy fails.
    m_window = CreateWindowExW(0, kOwnerWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    return m_window;
}

// Opening with m_window makes that window the clipboard owner once EmptyClipboard runs.
bool ClipboardOwner::OpenClipboardWithRetries() {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        if (OpenClipboard(m_window)) {
            return true;
        }
        Sleep(kOpenRetryDelayMs);
    }
    return false;
}

CopyOutcome ClipboardOwner::Copy(HBITMAP bitmap, const std::wstring& savedPath) {
    OpaquePixels pixels;
    if (!bitmap || !ReadOpaquePixels(bitmap, pixels)) {
        return CopyOutcome::Failed;
    }
    // Built before the clipboard is opened, so the clipboard is held only for the brief setup
    // below.
    core::UniqueGlobal dib = MakeDibBlock(pixels);
    if (!dib || !Window()) {
        return CopyOutcome::Failed;
    }
    if (!OpenClipboardWithRetries()) {
        return CopyOutcome::Busy;
    }
    EmptyClipboard();  // tells the image before, if it was ours, that it left the clipboard
    // When CF_DIB is refused, no delayed formats are announced and no worker starts.
    const bool imageSet = SetClipboardBlock(CF_DIB, std::move(dib));
    if (imageSet) {
        // Null data: rendered on demand until the encoder is done.
        SetClipboardData(m_pngFormat, nullptr);
        SetClipboardData(CF_HDROP, nullptr);
        // Tells a paste target to copy the dropped file rather than move it.
        const DWORD copy = DROPEFFECT_COPY;
        SetClipboardBlock(m_dropEffectFormat, MakeGlobalBlock(&copy, sizeof(copy)));
    }
    CloseClipboard();
    if (!imageSet) {
        return CopyOutcome::Failed;
    }

    // Waits for the previous encode. The EmptyClipboard call above has already sent
    // WM_DESTROYCLIPBOARD, so the previous formats are marked off the clipboard, and their late
    // ready message renders nothing.
    JoinWorker();
    auto formats = std::make_shared<PngFormats>();
    formats->pixels = std::move(pixels);
    formats->savedPath = savedPath;
    GetLocalTime(&formats->localTime);
    // Set before the worker starts, so a WM_RENDERFORMAT that arrives meanwhile waits on this
    // image.
    m_current = formats;
    const HWND window = m_window;
    // Captures the shared_ptr and the window handle by value; the post reaches the interface
    // thread's message loop.
    m_worker = std::thread([formats, window] {
        ProducePngFormats(*formats);
        PostMessageW(window, kFormatsReadyMessage, 0, 0);
    });
    return CopyOutcome::Copied;
}

// With the clipboard open (by us, or by a program that asked for the format).
void ClipboardOwner::RenderFormat(UINT format) {
    // Nothing to render before the first copy or after Shutdown.
    if (!m_current) {
        return;
    }
    PngFormats& formats = *m_current;
    formats.WaitUntilDone();
    // Each owed flag is cleared on the first request, even when there is no data, so a format is
    // answered at most once.
    if (format == m_pngFormat && formats.pngOwed) {
        formats.pngOwed = false;
        if (!formats.png.empty()) {
            SetClipboardBlock(m_pngFormat, MakeGlobalBlock(formats.png.data(), formats.png.size()));
        }
    } else if (format == CF_HDROP && formats.dropOwed) {
        formats.dropOwed = false;
        if (PathExists(formats.dropFile)) {
            const std::vector<BYTE> drop = ClipboardManager::BuildFileDropBlock(formats.dropFile);
            SetClipboardBlock(CF_HDROP, MakeGlobalBlock(drop.data(), drop.size()));
        }
    }
}

// Gives every delayed format its data for good, while the clipboard still holds our image.
void ClipboardOwner::RenderOwedFormats() {
    // The clipboard owner is checked again after opening, because another program may take the
    // clipboard between this check and OpenClipboard.
    if (!m_current || !m_current->onClipboard || !(m_current->pngOwed || m_current->dropOwed) ||
        GetClipboardOwner() != m_window) {
        return;
    }
    // A single attempt without retries; a format left unrendered is still answered on demand.
    if (!OpenClipboard(m_window)) {
        return;  // busy: the formats are still answered on demand
    }
    if (GetClipboardOwner() == m_window) {
        RenderFormat(m_pngFormat);
        RenderFormat(CF_HDROP);
    }
    CloseClipboard();
}

void ClipboardOwner::CopyWhenFree(core::UniqueBitmap bitmap, std::function<void(bool)> finished,
                                  const std::wstring& savedPath) {
    // Any outcome but Busy reports to `finished` at once and keeps no state.
    const CopyOutcome outcome = Copy(bitmap.get(), savedPath);
    if (outcome != CopyOutcome::Busy) {
        if (finished) {
            finished(outcome == CopyOutcome::Copied);
        }
        return;
    }
    // The earlier retry is replaced, and the replacement is logged.
    if (m_retry) {
        core::Log(L"Clipboard busy: an earlier capture waiting for it was replaced by a newer one");
    }
    m_retry = PendingRetry{std::move(bitmap), savedPath, std::move(finished), GetTickCount64() + kRetryWindowMs};
    // The window exists here because Copy returns Busy only after Window() has succeeded. Reusing
    // the id restarts the existing timer.
    SetTimer(m_window, kRetryTimerId, kRetryIntervalMs, nullptr);
}

// A timer with nothing to retry stops itself.
void ClipboardOwner::OnRetryTimer() {
    if (!m_retry) {
        KillTimer(m_window, kRetryTimerId);
        return;
    }
    const CopyOutcome outcome = Copy(m_retry->bitmap.get(), m_retry->savedPath);
    if (outcome == CopyOutcome::Copied) {
        FinishRetry(true);
    } else if (outcome == CopyOutcome::Failed || GetTickCount64() >= m_retry->deadline) {
        FinishRetry(false);
    }
}

void ClipboardOwner::FinishRetry(bool copied) {
    KillTimer(m_window, kRetryTimerId);
    // The retry is moved out and reset before the callback runs, so a callback that starts a new
    // CopyWhenFree keeps its own retry.
    std::optional<PendingRetry> retry = std::move(m_retry);
    m_retry.reset();
    if (retry && retry->finished) {
        retry->finished(copied);
    }
}

// Order matters: a pending retry gets one last Copy, which may start a worker; JoinWorker then
// waits for any worker; its data is put on the clipboard for good; and m_current is cleared so a
// later render request does nothing.
void ClipboardOwner::Shutdown() {
    if (m_retry) {
        FinishRetry(Copy(m_retry->bitmap.get(), m_retry->savedPath) == CopyOutcome::Copied);
    }
    JoinWorker();
    RenderOwedFormats();
    m_current.reset();
    if (m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
}

// Routes every message to the single owner.
LRESULT CALLBACK ClipboardOwner::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ClipboardOwner& owner = Instance();
    switch (message) {
        case WM_RENDERFORMAT:
            owner.RenderFormat(static_cast<UINT>(wParam));
            return 0;
        case WM_RENDERALLFORMATS:
            // Sent when the owner window is destroyed with delayed formats still announced; the
            // worker is joined first so the data exists.
            owner.JoinWorker();
            owner.RenderOwedFormats();
            return 0;
        // Another program emptied the clipboard, so this image's data must not be put back by a
        // later ready message.
        case WM_DESTROYCLIPBOARD:
            if (owner.m_current) {
                owner.m_current->onClipboard = false;
            }
            return 0;
        case kFormatsReadyMessage:
            owner.RenderOwedFormats();
            return 0;
        case WM_TIMER:
            // Other timer ids fall through to the default handling.
            if (wParam == kRetryTimerId) {
                owner.OnRetryTimer();
                return 0;
            }
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// GetTempPathW returns the length without the terminator, or the size it needs when the buffer is
// too small; that size exceeds MAX_PATH.
std::wstring ClipboardManager::GetClipboardFolder() {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // A temporary folder too long for the buffer is not reported usably: treated as unknown.
    if (length == 0 || length > MAX_PATH) {
        return L"";
    }
    std::wstring folder(buffer, length);
    // Ensures a separator before the subfolders are appended.
    if (folder.back() != L'\\' && folder.back() != L'/') {
        folder += L'\\';
    }
    return folder + L"Tesselora\\Clipboard\\";
}

// Fields are zero-padded: hour 9, minute 5, second 7 and 42 ms give "_090507_042".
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

bool ClipboardManager::IsClipboardFileName(const std::wstring& name) {
    // "Capture_" YYYY "-" MM "-" DD "_" hhmmss [ "_" mmm [ "_" N ] ] ".png"
    constexpr std::wstring_view kPrefix = L"Capture_";
    constexpr std::wstring_view kExtension = L".png";
    // The strict size test guarantees at least one character between the prefix and the extension.
    if (name.size() <= kPrefix.size() + kExtension.size() || !name.starts_with(kPrefix) || !name.ends_with(kExtension)) {
        return false;
    }
    const std::wstring_view middle =
        std::wstring_view(name).substr(kPrefix.size(), name.size() - kPrefix.size() - kExtension.size());
    // '9' stands for any digit, '+' for one or more digits.
    constexpr std::wstring_view kShapes[] = {L"9999-99-99_999999", L"9999-99-99_999999_999",
                                             L"9999-99-99_999999_999_+"};
    // Walks the shape one unit at a time: '+' consumes a greedy run of at least one digit, and the
    // name must end exactly where the shape does. "…_042_17" matches the third shape; "…_042_"
    // matches none.
    const auto matches = [&middle](std::wstring_view shape) {
        size_t i = 0;
        for (const wchar_t expected : shape) {
            if (expected == L'+') {
                const size_t start = i;
                while (i < middle.size() && middle[i] >= L'0' && middle[i] <= L'9') {
                    ++i;
                }
                if (i == start) {
                    return false;
                }
                continue;
            }
            if (i >= middle.size()) {
                return false;
            }
            const wchar_t c = middle[i++];
            if (expected == L'9' ? (c < L'0' || c > L'9') : c != expected) {
                return false;
            }
        }
        return i == middle.size();
    };
    return std::any_of(std::begin(kShapes), std::end(kShapes), matches);
}

// The name is tested before is_regular_file, so other names are skipped without a type lookup; any
// throw ends the whole walk and keeps what was removed so far.
std::size_t ClipboardManager::PurgeOldFiles(const std::filesystem::path& folder, std::filesystem::file_time_type now) {
    std::size_t removed = 0;
    std::size_t failed = 0;
    try {
        // The throwing constructor means a missing folder lands in the catch with nothing removed.
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!IsClipboardFileName(entry.path().filename().wstring()) || !entry.is_regular_file()) {
                continue;  // the user's files and folders stay, whatever their age
            }
            // The cast truncates to whole hours: an age of 24 h 59 min counts as 24 and is kept,
            // and 25 h is removed.
            const auto age = std::chrono::duration_cast<std::chrono::hours>(now - entry.last_write_time());
            if (age.count() > 24) {
                std::error_code error;
                if (std::filesystem::remove(entry.path(), error)) {
                    ++removed;
                } else {
                    ++failed;
                }
            }
        }
    } catch (...) {
        // A folder that cannot be walked keeps its files; the export goes on.
    }
    // Logs only when at least one file was removed or failed.
    if (removed > 0 || failed > 0) {
        core::Log(L"Clipboard: removed " + std::to_wstring(removed) + L" of its image files a day or more old from " +
                  folder.wstring() +
                  (failed > 0 ? L"; " + std::to_wstring(failed) + L" could not be removed" : std::wstring()));
    }
    return removed;
}

// The first call of a run is always due, and so is a tick count lower than the last stamp.
bool ClipboardManager::IsPurgeDue(bool purgedBefore, unsigned long long lastMs, unsigned long long nowMs) {
    return !purgedBefore || nowMs < lastMs || nowMs - lastMs >= kPurgeIntervalMs;
}

// Runs synchronously on the caller's thread, unlike the worker path, and builds its opaque source
// from the bitmap itself.
std::wstring ClipboardManager::PrepareClipboardImageFile(HBITMAP bitmap, const std::wstring& savedPath,
                                                         const SYSTEMTIME* localTime) {
    if (PathExists(savedPath)) {
        return savedPath;
    }
    BITMAP description{};
    // A null handle or one GetObjectW cannot describe yields no file.
    if (!bitmap || !GetObjectW(bitmap, sizeof(description), &description)) {
        return L"";
    }
    SYSTEMTIME now{};
    if (localTime) {
        now = *localTime;
    } else {
        GetLocalTime(&now);
    }
    core::ScopedComInit com;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmapSource> source;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(ImageEncoder::CreateOpaqueSource(factory.Get(), bitmap, &source))) {
        return L"";
    }
    // The saved path was checked above, so an empty one is passed and a new PNG is always written.
    return PrepareImageFile(factory.Get(), source.Get(), static_cast<UINT>(description.bmWidth),
                            static_cast<UINT>(description.bmHeight), L"", now);
}

// pFiles gives the offset of the path list, and fWide marks it as UTF-16. The vector is
// zero-filled, so the two trailing units end the path and the list: a 10-unit path takes 20 bytes
// plus 4 zero bytes after the header.
std::vector<BYTE> ClipboardManager::BuildFileDropBlock(const std::wstring& path) {
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::vector<BYTE> block(sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t), 0);
    std::memcpy(block.data(), &header, sizeof(header));
    std::memcpy(block.data() + sizeof(header), path.data(), path.size() * sizeof(wchar_t));
    return block;
}

// A single attempt with no timer retry; Busy and Failed both return false.
bool ClipboardManager::CopyBitmapToClipboard(HBITMAP bitmap, const std::wstring& savedPath) {
    return ClipboardOwner::Instance().Copy(bitmap, savedPath) == CopyOutcome::Copied;
}

void ClipboardManager::CopyWhenFree(core::UniqueBitmap bitmap, std::function<void(bool)> finished,
                                    const std::wstring& savedPath) {
    ClipboardOwner::Instance().CopyWhenFree(std::move(bitmap), std::move(finished), savedPath);
}

// Runs the owner's shutdown sequence.
void ClipboardManager::Shutdown() { ClipboardOwner::Instance().Shutdown(); }

}  // namespace tesselora::export_pipeline
