#include "editor/editor_window.h"

#include <windowsx.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/app.h"
#include "app/app_config.h"
#include "app/history_manager.h"
#include "app/log.h"
#include "app/system_libraries.h"
#include "capture/gdi_capture.h"
#include "capture/monitor_enumerator.h"
#include "editor/editor_export.h"
#include "editor/editor_shortcuts.h"
#include "export_pipeline/clipboard_manager.h"
#include "export_pipeline/project_file.h"
#include "i18n/i18n.h"
#include "profiles/profile_manager.h"
#include "profiles/save_folder.h"
#include "ui/settings_dialog.h"
#include "ui/window_support.h"

namespace tesselora::editor {

namespace {

using Microsoft::WRL::ComPtr;

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExStyle = WS_EX_APPWINDOW;
constexpr DWORD kDwmUseImmersiveDarkMode = 20;
constexpr DWORD kDwmTransitionsForceDisabled = 3;
constexpr float kWheelDelta = 120.0f;

bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

std::wstring Text(const char* key) { return i18n::I18n::Instance().Get(key); }

void SetDwmFlag(HWND hwnd, DWORD attribute) {
    const BOOL on = TRUE;
    core::DwmSetWindowAttribute(hwnd, attribute, &on, sizeof(on));
}

// What the frame of the editor's window styles adds to a client size at `dpi`.
SIZE FrameExtra(int dpi) {
    const SIZE outer = ui::OuterWindowSize(100, 100, kWindowStyle, kWindowExStyle, dpi);
    return SIZE{outer.cx - 100, outer.cy - 100};
}

}  // namespace

SaveOutcome DecideSaveOutcome(bool saved, bool closeEditorAfter) {
    // A failed save keeps the editor open even when the profile closes it: closing would throw
    // away annotations that exist nowhere else.
    return SaveOutcome{saved, saved ? static_cast<UINT>(MB_OK) : static_cast<UINT>(MB_ICONHAND),
                       saved && closeEditorAfter};
}

// ---- lifetime ------------------------------------------------------------------------------------

EditorWindow::EditorWindow() {
    ui::RegisterOwnWindowClass(kEditorWindowClass, &EditorWindow::WindowProc, CS_DBLCLKS);
    m_scene.SetRebuildBudget(kSceneRebuildSlice);
    m_scene.SetPictureWorkedApart(true);  // the paints that owe no frame work on it (OnPaint)
    // What the thread has to serve before a slice goes on: input, posted requests (the keyboard
    // hook's capture request among them) and messages sent from other threads. Timers and
    // paints are left out: they are the slices' own pace.
    m_scene.SetWaitingCheck(
        [] { return HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE | QS_HOTKEY | QS_SENDMESSAGE)) != 0; });

    m_toolbar.SetOnNewCaptureClicked([this] { ShowCaptureMenu(); });
    m_toolbar.SetOnDelayedCaptureClicked([this](int) { ShowDelayMenu(); });
    m_toolbar.SetOnScrollingCaptureClicked(
        [this] { RequestCaptureAndHide(static_cast<int>(AppCaptureMode::Scrolling), 0, false); });
    m_toolbar.SetOnUndoClicked([this] { RunHistory(true); });
    m_toolbar.SetOnRedoClicked([this] { RunHistory(false); });
    m_toolbar.SetOnCopyClicked([this] { OnCopyButton(); });
    m_toolbar.SetOnSettingsClicked([this] { OpenSettings(); });
    m_saveTargetsBar.SetOnProfileClicked([this](const profiles::Profile& profile) { ExecuteSaveProfile(profile); });
}

EditorWindow::~EditorWindow() {
    FinishSaves();  // a save asked for is written, and recorded, before the program ends
    Hide();
}

void EditorWindow::ResetInteraction() {
    // Nothing of a gesture may outlive its window: a drag cut short by a save that closes or by
    // Ctrl+N would otherwise point into freed annotations or add a ghost in the next window.
    // A text edit committed here may have changed the annotations: the copy that closing or
    // switching away makes must still see that.
    if (m_controller.Reset().annotationsChanged) {
        MarkClipboardOutOfDate();
    }
    m_panning = false;
    m_zoomBadgeHover = false;
}

bool EditorWindow::Show(HBITMAP bitmap, const RECT& captureRect, const std::wstring& sourceTitle,
                        AnnotationList annotations) {
    if (!bitmap) {
        return false;
    }
    if (m_hwnd || m_bitmap) {
        HideForNewCapture();  // never leak a previous window or capture, nor lose its work
    }
    m_bitmap.reset(bitmap);
    m_sourceTitle = sourceTitle;
    // Until the copy below gets through, the clipboard does not hold this capture (and a late
    // answer about the last capture's copy says nothing of this one).
    MarkClipboardOutOfDate();
    ResetInteraction();
    m_controller.LoadAnnotations(std::move(annotations));
    m_scene.Reset();

    BITMAP description{};
    GetObjectW(bitmap, sizeof(description), &description);
    m_imageWidth = description.bmWidth;
    m_imageHeight = std::abs(description.bmHeight);
    m_view = ViewTransform{};
    m_shownView.reset();
    m_view.imageWidth = static_cast<float>(m_imageWidth);
    m_view.imageHeight = static_cast<float>(m_imageHeight);

    RefreshSaveProfiles();

    const POINT centre{(captureRect.left + captureRect.right) / 2, (captureRect.top + captureRect.bottom) / 2};
    const capture::MonitorInfo monitor = capture::MonitorEnumerator::GetMonitorFromPoint(centre);
    PlacementInput placementInput;
    placementInput.imageWidth = m_imageWidth;
    placementInput.imageHeight = m_imageHeight;
    placementInput.workArea = monitor.workArea;
    placementInput.dpi = monitor.dpi;
    const float scale = monitor.dpi > 0 ? static_cast<float>(monitor.dpi) / 96.0f : 1.0f;
    const SIZE frame = FrameExtra(monitor.dpi > 0 ? monitor.dpi : 96);
    placementInput.frameExtraWidth = frame.cx;
    placementInput.frameExtraHeight = frame.cy;
    placementInput.toolbarWidthAtScale = m_toolbar.GetRequiredWidth(scale);
    const Placement placement = ComputeEditorPlacement(placementInput);
    m_view.zoom = placement.zoom;

    m_hwnd = CreateWindowExW(kWindowExStyle, kEditorWindowClass, Text("app.name").c_str(), kWindowStyle, placement.x,
                             placement.y, placement.width, placement.height, nullptr, nullptr,
                             GetModuleHandleW(nullptr), this);
    if (!m_hwnd) {
        core::Log(L"Editor: window creation failed");
        return false;
    }
    ui::SetWindowIcons(m_hwnd, m_bigIcon, m_smallIcon);  // freed when the window goes
    SetDwmFlag(m_hwnd, kDwmUseImmersiveDarkMode);
    SetDwmFlag(m_hwnd, kDwmTransitionsForceDisabled);
    InitializeD2D();
    SetWindowTextW(m_hwnd, FormatEditorTitle(Text("app.name"), m_sourceTitle, m_imageWidth, m_imageHeight).c_str());

    ShowWindow(m_hwnd, SW_SHOW);
    UpdateWindow(m_hwnd);
    // After Print Screen or an Enter that ended a scrolling capture, keys the hook swallowed, the
    // window in front still has the input: a plain request would leave the editor behind it.
    if (!ui::TakeForeground(m_hwnd)) {
        core::Log(L"Editor: shown without the foreground");
    }
    CopyAnnotatedToClipboard(L"");
    // Once more when the queue is idle: a frame presented while the system was still mapping
    // the new window can be lost, leaving it black until the mouse moves.
    Repaint();
    return true;
}

void EditorWindow::Hide() {
    // Commits a running edit and ends every gesture; the timers die with the window.
    ResetInteraction();
    if (m_hwnd && m_clipboardDirty) {
        CopyAnnotatedToClipboard(L"");  // what was last changed, even when the window was not active
    }
    if (m_hwnd) {
        const HWND hwnd = m_hwnd;
        SetDwmFlag(hwnd, kDwmTransitionsForceDisabled);
        ShowWindow(hwnd, SW_HIDE);
        SetWindowPos(hwnd, nullptr, -32000, -32000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        m_hwnd = nullptr;  // messages sent while it is destroyed must not repaint it
        DestroyWindow(hwnd);
    }
    m_bitmap.reset();
    CleanupD2D();
}

void EditorWindow::HideForNewCapture() {
    KeepUnsavedWork();
    Hide();
}

bool EditorWindow::HasUnsavedWork() const {
    return m_bitmap && !m_controller.Annotations().empty() && m_clipboardChange != m_savedChange;
}

void EditorWindow::KeepUnsavedWork() {
    ResetInteraction();  // a text being typed is part of the work
    if (!HasUnsavedWork()) {
        return;
    }
    profiles::Profile kept(L"kept", L"Kept", Color4F(0, 0, 0, 1), L"", KeptWorkFolder().wstring(),
                           profiles::ImageFormat::PNG);
    kept.filenameTemplate = L"Unsaved_{date}_{time}";
    kept.exports.cleanOriginal = true;
    kept.exports.sidecarProject = true;
    // The capture and its annotations leave the editor whole: no copy is needed, and the new
    // capture does not wait for the picture.
    SaveSnapshot work{std::move(m_bitmap), m_controller.TakeAnnotations()};
    MarkClipboardOutOfDate();
    const int width = m_imageWidth;
    const int height = m_imageHeight;
    QueueSave(std::move(work), kept, false, [width, height](FinishedSave finished) {
        const ProfileSaveResult& result = finished.result;
        if (!result) {
            core::Log(L"Editor: the unsaved capture could not be kept: " + result.failure);
            MessageBeep(MB_ICONHAND);
            return;
        }
        core::HistoryManager::Instance().AddItem(result.path, width, height);
        core::Log(L"Editor: the unsaved capture was kept as " + result.path);
    });
}

void EditorWindow::QueueSave(SaveSnapshot snapshot, const profiles::Profile& profile, bool makeClipboardImage,
                             SaveWorker::Done done) {
    auto work = std::make_shared<SaveSnapshot>(std::move(snapshot));
    m_saves.Queue(
        [work, profile, title = m_sourceTitle] {
            return PrepareProfileSave(work->capture.get(), work->annotations, profile, title);
        },
        makeClipboardImage, std::move(done));
}

bool EditorWindow::OpenKeptWork(const std::wstring& path) {
    const std::filesystem::path image(path);
    std::error_code ignored;
    if (!std::filesystem::equivalent(image.parent_path(), KeptWorkFolder(), ignored)) {
        return false;
    }
    export_pipeline::LoadedProject project =
        export_pipeline::ProjectLoader::LoadFromFile(image.wstring() + L".tesselora");
    core::UniqueBitmap capture =
        LoadImageFileAsBitmap((image.parent_path() / (L"orig_" + image.filename().wstring())).wstring());
    if (!project.valid || !capture) {
        core::Log(L"Editor: the kept capture " + path + L" could not be read again");
        return false;
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    const RECT place{cursor.x, cursor.y, cursor.x + 1, cursor.y + 1};  // opens on the pointer's monitor
    if (!Show(capture.release(), place, L"", std::move(project.layers))) {
        return false;
    }
    m_savedChange = m_clipboardChange;  // written already: replacing it keeps nothing twice
    return true;
}

std::filesystem::path KeptWorkFolder() {
    const std::filesystem::path data = GetAppDataFolder();
    if (!data.empty()) {
        return data / L"Unsaved";
    }
    // No AppData to keep it in: the temporary folder still keeps it past this run.
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    return std::filesystem::path(std::wstring(temp, length > MAX_PATH ? 0 : length)) / L"Tesselora" / L"Unsaved";
}

void EditorWindow::RefreshSaveProfiles() {
    // Each button carries the folder it saves into (a profile without one saves into the default).
    std::vector<profiles::Profile> withFolder;
    for (const auto& profile : profiles::ProfileManager::Instance().GetProfiles()) {
        if (std::wstring folder = profiles::SaveFolderOf(profile); !folder.empty()) {
            withFolder.push_back(profile);
            withFolder.back().targetFolder = std::move(folder);
        }
    }
    m_saveTargetsBar.SetProfiles(withFolder);
    Repaint();
}

// ---- Direct2D ------------------------------------------------------------------------------------

bool EditorWindow::InitializeD2D() {
    if (FAILED(core::CreateD2DFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, m_d2dFactory)) ||
        FAILED(core::CreateDWriteFactory(m_dwriteFactory))) {
        return false;
    }
    m_controller.SetTextFactory(m_dwriteFactory);
    RECT client{};
    GetClientRect(m_hwnd, &client);
    // At the DPI of the window's monitor, the one the mouse messages are scaled by.
    const float dpi = static_cast<float>(ui::WindowDpi(m_hwnd));
    const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE), dpi,
        dpi);
    if (FAILED(m_d2dFactory->CreateHwndRenderTarget(
            properties,
            D2D1::HwndRenderTargetProperties(m_hwnd, D2D1::SizeU(static_cast<UINT32>(client.right - client.left),
                                                                 static_cast<UINT32>(client.bottom - client.top))),
            &m_renderTarget))) {
        return false;
    }
    if (m_bitmap) {
        // Read with the bitmap selected into no device context: GetDIBits does not allow it.
        std::vector<uint32_t> pixels;
        int width = 0;
        int height = 0;
        if (capture::GdiCapture::ReadPixels(m_bitmap.get(), pixels, width, height)) {
            // In tiles when it is larger than the target's largest bitmap.
            m_captureTiles = MakeCaptureTiles(m_renderTarget.Get(), pixels.data(), width, height);
        }
    }
    UpdateViewSize();
    return true;
}

void EditorWindow::CleanupD2D() {
    m_drawingFence.Reset();
    m_toolbarPicture.Reset();
    m_scene.Reset();
    m_captureTiles.clear();
    m_renderTarget.Reset();
    m_controller.SetTextFactory(nullptr);
    m_dwriteFactory.Reset();
    m_d2dFactory.Reset();
}

void EditorWindow::UpdateViewSize() {
    if (m_renderTarget) {
        const D2D1_SIZE_F size = m_renderTarget->GetSize();
        m_view.viewWidth = size.width;
        m_view.viewHeight = size.height;
        m_view.deviceScale = RenderTargetScale();
    } else {
        m_view.viewWidth = kFallbackViewSize;
        m_view.viewHeight = kFallbackViewSize;
    }
}

void EditorWindow::Render() {
    if (!m_renderTarget) {
        return;
    }
    UpdateViewSize();
    ID2D1HwndRenderTarget* target = m_renderTarget.Get();
    const size_t picturesBefore = m_scene.WholePictureCount();
    target->BeginDraw();
    // Drawn straight onto the window, a text being edited too: a frame kept without the caret
    // for its blinks cost a window-sized copy on every key, and a blink seldom needs a frame
    // at all (it copies the caret's few pixels).
    DrawFrame(target);
    if (Annotation* edited = m_controller.IsEditing() ? m_controller.EditTarget() : nullptr) {
        target->SetTransform(ImageTransform(m_view));
        edited->RenderCaret(target);
        target->SetTransform(D2D1::Matrix3x2F::Identity());
    }
    m_lastFramePictures = m_scene.WholePictureCount() - picturesBefore;
    FinishFrame(target->EndDraw());
}

SceneFrame EditorWindow::MakeSceneFrame() {
    SceneFrame frame;
    frame.capture = &m_captureTiles;
    frame.view = m_view;
    frame.annotations = &m_controller.Annotations();
    frame.pending = m_controller.PendingAnnotation();
    // A text typed on top of the others (a new one always is) is drawn over their kept picture.
    if (m_controller.IsEditing() && !frame.annotations->empty() &&
        frame.annotations->back().get() == m_controller.EditTarget()) {
        frame.floating = m_controller.EditTarget();
    }
    frame.hideSelection = m_toolbar.GetActiveTool() != ui::ToolType::Select;
    frame.keptFor = m_renderTarget.Get();  // the window's and the kept frame's picture is one
    frame.marqueeActive = m_controller.IsMarqueeActive();
    if (frame.marqueeActive) {
        const Rect2F marquee = m_controller.MarqueeRect();
        frame.marqueeStart = Point2F(marquee.left, marquee.top);
        frame.marqueeEnd = Point2F(marquee.right, marquee.bottom);
    }
    return frame;
}

void EditorWindow::DrawFrame(ID2D1RenderTarget* target) {
    m_scene.Draw(target, m_dwriteFactory.Get(), MakeSceneFrame());

    DrawZoomBadge(target);
    DrawToolbar(target);
    m_saveTargetsBar.Render(target, m_dwriteFactory.Get(), m_view.viewWidth, m_view.viewHeight, 1.0f);
}

void EditorWindow::DrawToolbar(ID2D1RenderTarget* target) {
    const CommandHistory& history = m_controller.History();
    const bool canUndo = history.CanUndo();
    const bool canRedo = history.CanRedo();
    m_toolbar.Layout(m_view.viewWidth, 1.0f, canUndo, canRedo);
    if (m_toolbarPicture.Update(m_renderTarget.Get(), m_dwriteFactory.Get(), m_toolbar, 1.0f)) {
        m_toolbarPicture.Draw(target);
    } else {
        m_toolbar.Render(target, m_dwriteFactory.Get(), m_view.viewWidth, 1.0f, canUndo, canRedo);
    }
}

void EditorWindow::FinishFrame(HRESULT endDraw) {
    m_lastPresent = std::chrono::steady_clock::now();
    if (SUCCEEDED(endDraw)) {
        m_shownView = m_view;
    }
    if (endDraw == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
        CleanupD2D();
        if (m_hwnd) {
            InitializeD2D();
            Repaint();
        }
    }
}

void EditorWindow::DrawZoomBadge(ID2D1RenderTarget* target) const {
    const std::wstring text = FormatZoomPercent(ScreenZoom(m_view.zoom, DeviceScale()));
    const bool zoomed = text != FormatZoomPercent(1.0f);
    const bool hovered = m_zoomBadgeHover;
    const Rect2F r = m_view.BadgeRect();
    const D2D1_ROUNDED_RECT box = D2D1::RoundedRect(r.ToD2D1(), 7.0f, 7.0f);
    const D2D1_COLOR_F fill = zoomed && hovered ? D2D1::ColorF(0.2f, 0.48f, 0.98f, 0.95f)
                              : zoomed          ? D2D1::ColorF(0.145f, 0.388f, 0.922f, 0.88f)
                              : hovered         ? D2D1::ColorF(0.25f, 0.25f, 0.28f, 0.9f)
                                                : D2D1::ColorF(0.12f, 0.12f, 0.15f, 0.75f);
    const D2D1_COLOR_F outline = zoomed    ? D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.25f)
                                 : hovered ? D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.35f)
                                           : D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.12f);
    if (auto brush = CreateBrush(target, fill)) {
        target->FillRoundedRectangle(box, brush.Get());
    }
    if (auto brush = CreateBrush(target, outline)) {
        target->DrawRoundedRectangle(box, brush.Get(), 1.0f);
    }
    if (!m_dwriteFactory) {
        return;
    }
    ComPtr<IDWriteTextFormat> format;
    if (FAILED(m_dwriteFactory->CreateTextFormat(L"Segoe UI", nullptr,
                                                 zoomed ? DWRITE_FONT_WEIGHT_BOLD : DWRITE_FONT_WEIGHT_SEMI_BOLD,
                                                 DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL, 12.0f, L"en-us",
                                                 &format))) {
        return;
    }
    format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    if (auto brush = CreateBrush(target, zoomed || hovered ? D2D1::ColorF(1.0f, 1.0f, 1.0f, 1.0f)
                                                           : D2D1::ColorF(0.85f, 0.85f, 0.88f, 1.0f))) {
        target->DrawText(text.c_str(), static_cast<UINT32>(text.size()), format.Get(), r.ToD2D1(), brush.Get());
    }
}

// ---- messages ------------------------------------------------------------------------------------

LRESULT CALLBACK EditorWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* editor = reinterpret_cast<EditorWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!editor) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return editor->HandleMessage(hwnd, message, wParam, lParam);
}

void EditorWindow::Repaint() {
    m_caretPixels.reset();
    RepaintCaret();
}

void EditorWindow::RepaintCaret() {
    m_frameOwed = true;
    // Never InvalidateRect(nullptr, ...): that would repaint every window on the desktop.
    if (m_hwnd) {
        InvalidateRect(m_hwnd, nullptr, FALSE);
    }
}

std::optional<RECT> EditorWindow::CaretDeviceArea(const Annotation& edited) const {
    const std::optional<Rect2F> caret = edited.CaretArea();
    if (!caret) {
        return std::nullopt;
    }
    // In the device pixels the window's target draws, grown by two for antialiasing, within the
    // client area.
    float dpiX = 96.0f;
    float dpiY = 96.0f;
    if (m_renderTarget) {
        m_renderTarget->GetDpi(&dpiX, &dpiY);
    }
    const float scaleX = dpiX / 96.0f;
    const float scaleY = dpiY / 96.0f;
    const Point2F a = m_view.ToView(Point2F(caret->left, caret->top));
    const Point2F b = m_view.ToView(Point2F(caret->right, caret->bottom));
    RECT client{};
    GetClientRect(m_hwnd, &client);
    const RECT area{static_cast<LONG>(std::floor(std::min(a.x, b.x) * scaleX)) - 2,
                    static_cast<LONG>(std::floor(std::min(a.y, b.y) * scaleY)) - 2,
                    static_cast<LONG>(std::ceil(std::max(a.x, b.x) * scaleX)) + 2,
                    static_cast<LONG>(std::ceil(std::max(a.y, b.y) * scaleY)) + 2};
    RECT shown{};
    IntersectRect(&shown, &area, &client);
    return shown;
}

void EditorWindow::BlinkCaret() {
    Annotation* edited = m_controller.IsEditing() ? m_controller.EditTarget() : nullptr;
    const std::optional<RECT> area = m_hwnd && edited ? CaretDeviceArea(*edited) : std::nullopt;
    // A frame already owed shows the new phase; so does a present when the last one may not
    // have reached the screen yet (its pixels are read back below).
    if (!area || m_frameOwed || std::chrono::steady_clock::now() - m_lastPresent < kCaretSettle) {
        RepaintCaret();
        return;
    }
    if (IsRectEmpty(&*area)) {
        return;  // the caret lies outside the window
    }
    if (!m_caretPixels || !EqualRect(&m_caretPixels->area, &*area)) {
        m_caretPixels.emplace();
        m_caretPixels->area = *area;
    }
    const bool visible = m_controller.TextEdit().IsCaretVisible();
    core::UniqueBitmap& before = visible ? m_caretPixels->hidden : m_caretPixels->shown;
    const core::UniqueBitmap& after = visible ? m_caretPixels->shown : m_caretPixels->hidden;
    const int width = area->right - area->left;
    const int height = area->bottom - area->top;
    const core::WindowDC window(m_hwnd);
    const core::UniqueMemoryDC memory(window.get());
    if (!window || !memory) {
        RepaintCaret();
        return;
    }
    // The window shows the other phase, presented at least a blink ago: keep its pixels.
    if (!before) {
        before.reset(CreateCompatibleBitmap(window.get(), width, height));
        const core::ScopedSelectObject selected(memory.get(), before.get());
        if (!selected || !BitBlt(memory.get(), 0, 0, width, height, window.get(), area->left, area->top, SRCCOPY)) {
            m_caretPixels.reset();
            RepaintCaret();
            return;
        }
    }
    if (!after) {
        RepaintCaret();  // this phase has not been presented since the last change
        return;
    }
    const core::ScopedSelectObject selected(memory.get(), after.get());
    if (!selected || !BitBlt(window.get(), area->left, area->top, width, height, memory.get(), 0, 0, SRCCOPY)) {
        m_caretPixels.reset();
        RepaintCaret();
    }
}

void EditorWindow::OnPaint() {
    // A paint comes only once input has been served. While a new view's picture is drawn, a
    // paint that owes no changed frame works one slice on it and presents nothing; the frame
    // after a change shows the earlier picture scaled, with the change on top, at once. A slice
    // waits until the device has drawn and presented what it was given, so the frame before it
    // reaches the screen first and input is served meanwhile.
    bool drew = true;
    if (m_frameOwed || !m_scene.IsRebuilding() || !m_renderTarget) {
        m_frameOwed = false;
        Render();
    } else if (!DrawingDone()) {
        drew = false;
    } else if (m_scene.Continue(m_renderTarget.Get(), m_dwriteFactory.Get(), MakeSceneFrame())) {
        Render();
    }
    if (!m_hwnd) {
        return;
    }
    ValidateRect(m_hwnd, nullptr);
    if (drew && m_renderTarget) {
        m_drawingFence.Mark(m_renderTarget.Get());
    }
    if (m_scene.IsRebuilding()) {
        if (DrawingDone()) {
            InvalidateRect(m_hwnd, nullptr, FALSE);
        } else {
            SetTimer(m_hwnd, kDrawingWaitTimerId, kDrawingPollMs, nullptr);
        }
    }
}

bool EditorWindow::DrawingDone() {
    return m_drawingDoneForTests ? m_drawingDoneForTests() : m_drawingFence.IsPassed(kDrawingWaitLimit);
}

float EditorWindow::DeviceScale() const { return static_cast<float>(ui::WindowDpi(m_hwnd)) / 96.0f; }

float EditorWindow::MessageScale() const { return 96.0f / static_cast<float>(ui::WindowDpi(m_hwnd)); }

Point2F EditorWindow::MessagePoint(LPARAM lParam) const {
    const float scale = MessageScale();
    return Point2F(static_cast<float>(GET_X_LPARAM(lParam)) * scale, static_cast<float>(GET_Y_LPARAM(lParam)) * scale);
}

const ViewTransform& EditorWindow::InputView() const {
    if (m_shownView && m_shownView->viewWidth == m_view.viewWidth && m_shownView->viewHeight == m_view.viewHeight &&
        m_shownView->imageWidth == m_view.imageWidth && m_shownView->imageHeight == m_view.imageHeight &&
        m_shownView->deviceScale == m_view.deviceScale) {
        return *m_shownView;
    }
    return m_view;
}

PointerInput EditorWindow::ImageInput(Point2F dip) const {
    const ViewTransform& view = InputView();
    PointerInput input;
    input.point = view.ToImage(dip);
    input.shift = KeyHeld(VK_SHIFT);
    input.ctrl = KeyHeld(VK_CONTROL);
    input.zoom = view.zoom;
    return input;
}

void EditorWindow::SyncToolState() {
    ToolState state;
    state.tool = m_toolbar.GetActiveTool();
    state.color = m_toolbar.GetActiveColor();
    state.thickness = m_toolbar.GetActiveThickness();
    state.rainbow = m_toolbar.IsRainbowMode();
    m_controller.SetToolState(state);
}

void EditorWindow::MarkClipboardOutOfDate() {
    m_clipboardDirty = true;
    ++m_clipboardChange;
}

void EditorWindow::Apply(const EditorAction& action) {
    if (action.annotationsChanged) {
        MarkClipboardOutOfDate();
    }
    if (action.advanceRainbow) {
        m_toolbar.AdvanceRainbowColor();
    }
    if (m_hwnd) {
        // An action that ends one gesture and starts the next keeps the capture for the new one:
        // releasing it in between would report a lost capture, which ends the new gesture too.
        if (action.captureMouse) {
            if (GetCapture() != m_hwnd) {
                SetCapture(m_hwnd);
            }
        } else if (action.releaseMouse && GetCapture() == m_hwnd) {
            ReleaseCapture();
        }
        if (action.startCaretTimer) {
            SetTimer(m_hwnd, kCaretBlinkTimerId, kCaretBlinkMs, nullptr);
            SetFocus(m_hwnd);
        }
        if (action.stopCaretTimer) {
            KillTimer(m_hwnd, kCaretBlinkTimerId);
        }
    }
    if (action.copyText) {
        WriteClipboardText(*action.copyText);
    }
    if (action.pasteRequested) {
        // The text first: without any, the selection stays as it is.
        Apply(m_controller.PasteText(ReadClipboardText()));
    }
    if (action.beep) {
        MessageBeep(MB_OK);
    }
    if (action.caretBlink && !action.repaint) {
        BlinkCaret();
    }
    if (action.repaint) {
        Repaint();
    }
}

LRESULT EditorWindow::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        if (hwnd == m_hwnd) {
            m_hwnd = nullptr;
        }
        ui::DestroyWindowIcons(m_bigIcon, m_smallIcon);
        return 0;
    case WM_SIZE:
        if (m_renderTarget) {
            RECT client{};
            GetClientRect(hwnd, &client);
            m_renderTarget->Resize(D2D1::SizeU(static_cast<UINT32>(client.right - client.left),
                                               static_cast<UINT32>(client.bottom - client.top)));
            UpdateViewSize();
        }
        Repaint();
        return 0;
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE && m_clipboardDirty) {
            CopyAnnotatedToClipboard(L"");
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_KILLFOCUS:
        if (m_controller.IsEditing()) {
            Apply(m_controller.OnFocusLost());
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_PAINT:
        OnPaint();
        return 0;
    case WM_CLOSE:
        Hide();
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && OnSetCursor()) {
            return TRUE;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        const float scale = DeviceScale();
        const SIZE minClient = MinimumClientSize(scale, m_toolbar.GetRequiredWidth(scale));
        const SIZE outer = ui::OuterWindowSize(minClient.cx, minClient.cy, kWindowStyle, kWindowExStyle,
                                               ui::WindowDpi(hwnd));
        info->ptMinTrackSize.x = outer.cx;
        info->ptMinTrackSize.y = outer.cy;
        return 0;
    }
    case WM_DPICHANGED:
        OnDpiChanged(LOWORD(wParam), lParam);
        return 0;
    case WM_KEYDOWN:
        if (m_controller.IsEditing()) {
            Apply(m_controller.OnKeyDown(static_cast<unsigned>(wParam), KeyHeld(VK_CONTROL), KeyHeld(VK_SHIFT),
                                        KeyHeld(VK_MENU)));
            return 0;
        }
        if (OnKeyDown(wParam, lParam)) {
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_CHAR:
        if (m_controller.IsEditing()) {
            const EditorAction action =
                m_controller.OnChar(static_cast<wchar_t>(wParam), KeyHeld(VK_CONTROL), KeyHeld(VK_SHIFT));
            Apply(action);
            if (action.consumed) {
                return 0;
            }
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_TIMER:
        if (wParam == kCopyFeedbackTimerId) {
            KillTimer(hwnd, kCopyFeedbackTimerId);
            Repaint();
            return 0;
        }
        if (wParam == kDrawingWaitTimerId) {
            KillTimer(hwnd, kDrawingWaitTimerId);
            InvalidateRect(hwnd, nullptr, FALSE);  // the paint checks the device again
            return 0;
        }
        if (wParam == kCaretBlinkTimerId) {
            Apply(m_controller.OnCaretTimer());
            return 0;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    case WM_MOUSEMOVE:
        TakeMergedMoves(lParam);
        OnMouseMove(MessagePoint(lParam));
        return 0;
    case WM_LBUTTONDOWN:
        OnLeftButtonDown(MessagePoint(lParam));
        TakeMergedMoves(lParam);  // where the gesture starts
        return 0;
    case WM_LBUTTONUP:
        TakeMergedMoves(lParam);
        m_lastMove.reset();
        if (m_controller.IsDrawing()) {
            // The gesture ends where the button went up, also when the system merged the last
            // move into the release and no move message brought it.
            Apply(m_controller.OnMouseMove(ImageInput(MessagePoint(lParam))));
        }
        Apply(m_controller.OnLeftButtonUp(ImageInput(MessagePoint(lParam))));
        return 0;
    case WM_LBUTTONDBLCLK: {
        // The second press of a quick double-click is a press like the first everywhere but on a
        // text or a callout, which it opens for editing: four quick clicks on Undo undo four
        // times, and a drag that starts at once moves what was clicked.
        const Point2F q = MessagePoint(lParam);
        RefreshToolbarLayout();
        if (!IsOverChrome(q)) {
            SyncToolState();
            const EditorAction action = m_controller.OnLeftButtonDoubleClick(ImageInput(q));
            Apply(action);
            if (action.consumed || !m_hwnd) {
                return 0;
            }
        }
        OnLeftButtonDown(q);
        TakeMergedMoves(lParam);
        return 0;
    }
    case WM_CAPTURECHANGED:
        if (reinterpret_cast<HWND>(lParam) != hwnd) {
            if (m_controller.IsDrawing() || m_controller.IsTextDragSelecting()) {
                Apply(m_controller.OnCaptureLost());
            }
            m_panning = false;
        }
        return 0;
    case WM_RBUTTONDOWN:
        OnRightButtonDown(MessagePoint(lParam));
        return 0;
    case WM_RBUTTONUP:
        if (m_panning) {
            m_panning = false;
            ReleaseCapture();
            SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        }
        return 0;
    case WM_MBUTTONDOWN:
        ResetView();
        return 0;
    case WM_MOUSEWHEEL:
        OnMouseWheel(wParam);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void EditorWindow::OnDpiChanged(int dpi, LPARAM suggestedRect) {
    // The toolbar, the save bar and the badge keep their size in DIPs; the capture keeps its
    // size on the screen. The kept picture was drawn at the old DPI.
    const float oldScale = m_renderTarget ? RenderTargetScale() : DeviceScale();
    const float newScale = static_cast<float>(dpi > 0 ? dpi : 96) / 96.0f;
    KeepScreenSizeAcrossScales(m_view, oldScale, newScale);
    m_scene.Reset();
    if (m_renderTarget) {
        m_renderTarget->SetDpi(newScale * 96.0f, newScale * 96.0f);
    }
    ui::MoveToSuggestedRect(m_hwnd, suggestedRect);  // its WM_SIZE resizes the target
    ui::SetWindowIcons(m_hwnd, m_bigIcon, m_smallIcon);
    UpdateViewSize();
    Repaint();
}

float EditorWindow::RenderTargetScale() const {
    float dpiX = 96.0f;
    float dpiY = 96.0f;
    m_renderTarget->GetDpi(&dpiX, &dpiY);
    return dpiX / 96.0f;
}

void EditorWindow::ResetView() {
    m_view.zoom = ViewZoomForScreenZoom(1.0f, DeviceScale());
    m_view.pan = Point2F();
    Repaint();
}

void EditorWindow::OnMouseMove(Point2F q) {
    if (m_controller.IsTextDragSelecting()) {
        Apply(m_controller.OnMouseMove(ImageInput(q)));
        return;
    }
    const bool toolbarChanged = m_toolbar.HandleMouseMove(q);
    const bool barChanged = m_saveTargetsBar.HandleMouseMove(q);
    bool changed = toolbarChanged || barChanged;
    if (m_panning) {
        m_view.pan = Point2F(m_panStart.x + (q.x - m_panMouseStart.x), m_panStart.y + (q.y - m_panMouseStart.y));
        Repaint();
        return;
    }
    const bool overBadge = m_view.IsOverBadge(q);
    if (overBadge != m_zoomBadgeHover) {
        m_zoomBadgeHover = overBadge;
        changed = true;
    }
    SyncToolState();
    const EditorAction action = m_controller.OnMouseMove(ImageInput(q));
    Apply(action);
    if (changed) {
        Repaint();
    }
}

void EditorWindow::TakeMergedMoves(LPARAM lParam) {
    if (!m_hwnd || !m_controller.IsDrawing()) {
        m_lastMove.reset();
        return;
    }
    POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(m_hwnd, &screen);
    const TimedPoint current{screen.x, screen.y, static_cast<DWORD>(GetMessageTime())};
    const std::optional<TimedPoint> last = m_lastMove;
    m_lastMove = current;
    for (const TimedPoint& missed : MissedMoves(ReadMoveHistory(current), last)) {
        POINT client{missed.x, missed.y};
        ScreenToClient(m_hwnd, &client);
        Apply(m_controller.OnMouseMove(ImageInput(MessagePoint(MAKELPARAM(client.x, client.y)))));
        if (!m_controller.IsDrawing()) {
            return;
        }
    }
}

void EditorWindow::RefreshToolbarLayout() {
    // The bar hit-tests what it last laid out; a press that comes before the next paint must
    // still see the current Undo and Redo state.
    const CommandHistory& history = m_controller.History();
    m_toolbar.Layout(m_view.viewWidth, 1.0f, history.CanUndo(), history.CanRedo());
}

bool EditorWindow::IsOverChrome(Point2F q) const {
    return m_toolbar.ContainsPoint(q) || m_saveTargetsBar.GetBarRect().Contains(q) || m_view.IsOverBadge(q);
}

void EditorWindow::OnLeftButtonDown(Point2F q) {
    RefreshToolbarLayout();
    if (m_controller.IsEditing()) {
        if (m_toolbar.HandleMouseDown(q) || m_toolbar.ContainsPoint(q)) {
            // A swatch recolours the text being edited; the edit goes on.
            if (m_controller.IsEditing()) {
                Apply(m_controller.RecolorEditedText(m_toolbar.GetActiveColor()));
            }
            Repaint();
            return;
        }
        const EditorAction action = m_controller.OnTextEditPress(ImageInput(q));
        Apply(action);
        if (action.consumed) {
            return;
        }
    }

    const ui::ToolType slot = m_toolbar.GetToolAtPoint(q);
    const ui::ToolType active = m_toolbar.GetActiveTool();
    if (slot != ui::kNoTool && slot == active && (ui::IsShapeTool(slot) || ui::IsArrowTool(slot))) {
        ShowVariantMenu(ui::IsShapeTool(slot), q);
        return;
    }
    if (m_toolbar.HandleMouseDown(q) || m_toolbar.ContainsPoint(q)) {
        // Another tool hides the selection marks without forgetting the selection: back at Select
        // they show again. (A press on the canvas with a drawing tool is what deselects.)
        Repaint();
        return;
    }
    if (m_saveTargetsBar.HandleMouseDown(q) || m_saveTargetsBar.GetBarRect().Contains(q)) {
        return;
    }
    if (m_view.IsOverBadge(q)) {
        ResetView();
        return;
    }
    if (!InputView().IsInsideImage(q)) {
        // The empty canvas moves the window.
        ui::DragWindowByBackground(m_hwnd);
        return;
    }
    SyncToolState();
    Apply(m_controller.OnLeftButtonDown(ImageInput(q)));
    Repaint();
}

void EditorWindow::OnRightButtonDown(Point2F q) {
    RefreshToolbarLayout();
    const ui::ToolType slot = m_toolbar.GetToolAtPoint(q);
    if (slot != ui::kNoTool) {
        if (ui::IsShapeTool(slot) || ui::IsArrowTool(slot)) {
            ShowVariantMenu(ui::IsShapeTool(slot), q);
        }
        return;
    }
    if (m_toolbar.GetNewCaptureButtonRect().Contains(q)) {
        ShowCaptureMenu();
        return;
    }
    if (m_toolbar.GetDelayedCaptureButtonRect().Contains(q)) {
        ShowDelayMenu();
        return;
    }
    if (m_toolbar.ContainsPoint(q) || m_saveTargetsBar.GetBarRect().Contains(q)) {
        return;
    }
    m_panning = true;
    m_panMouseStart = q;
    m_panStart = m_view.pan;
    SetCapture(m_hwnd);
    SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
}

void EditorWindow::OnMouseWheel(WPARAM wParam) {
    const float notches = static_cast<float>(GET_WHEEL_DELTA_WPARAM(wParam)) / kWheelDelta;
    if ((GET_KEYSTATE_WPARAM(wParam) & MK_CONTROL) == 0) {
        PanByWheel(m_view, notches);
    } else {
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(m_hwnd, &cursor);
        const float scale = MessageScale();
        ZoomAboutPoint(m_view, notches,
                       Point2F(static_cast<float>(cursor.x) * scale, static_cast<float>(cursor.y) * scale));
    }
    Repaint();
}

bool EditorWindow::OnSetCursor() {
    const wchar_t* cursor = nullptr;
    if (m_controller.IsEditing()) {
        cursor = IDC_IBEAM;
    } else if (m_zoomBadgeHover) {
        cursor = IDC_HAND;
    } else if (m_panning) {
        cursor = IDC_SIZEALL;
    } else {
        switch (m_controller.GetCursor()) {
        case EditorCursor::IBeam: cursor = IDC_IBEAM; break;
        case EditorCursor::SizeAll: cursor = IDC_SIZEALL; break;
        case EditorCursor::SizeNWSE: cursor = IDC_SIZENWSE; break;
        case EditorCursor::SizeNESW: cursor = IDC_SIZENESW; break;
        case EditorCursor::Default: break;
        }
    }
    if (!cursor) {
        return false;
    }
    SetCursor(LoadCursorW(nullptr, cursor));
    return true;
}

// ---- commands ------------------------------------------------------------------------------------

bool EditorWindow::OnKeyDown(WPARAM key, LPARAM flags) {
    EditorKeyInput input;
    input.virtualKey = static_cast<UINT>(key);
    input.ctrl = KeyHeld(VK_CONTROL);
    input.shift = KeyHeld(VK_SHIFT);
    input.repeat = (flags & (1 << 30)) != 0;
    input.anySelected = m_controller.AnySelected();
    input.marqueeActive = m_controller.IsMarqueeActive();
    const profiles::Profile* digitProfile = nullptr;
    if (const wchar_t digit = DigitOfKey(input.virtualKey)) {
        digitProfile = profiles::ProfileManager::Instance().GetProfileByShortcut(std::wstring(1, digit));
        input.digitHasProfile = digitProfile && !profiles::SaveFolderOf(*digitProfile).empty();
    }

    const EditorKeyResult result = ClassifyEditorKey(input);
    switch (result.action) {
    case EditorKeyAction::None: return false;
    case EditorKeyAction::Ignored: return true;
    case EditorKeyAction::SaveProfile: {
        const profiles::Profile profile = *digitProfile;  // a copy: the save may reload the list
        ExecuteSaveProfile(profile);
        return true;
    }
    case EditorKeyAction::OpenSettings: OpenSettings(); return true;
    case EditorKeyAction::Undo: RunHistory(true); return true;
    case EditorKeyAction::Redo: RunHistory(false); return true;
    case EditorKeyAction::Copy: CopyAnnotatedToClipboard(L""); return true;
    case EditorKeyAction::NewCapture:
        PostMessageW(App::GetInstance().GetHwnd(), App::kCaptureRequestMsg,
                     static_cast<WPARAM>(AppCaptureMode::Region), static_cast<LPARAM>(result.captureDelayMs));
        HideForNewCapture();
        return true;
    case EditorKeyAction::ZoomReset: ResetView(); return true;
    case EditorKeyAction::ZoomIn: ZoomByKeyStep(m_view, +1); Repaint(); return true;
    case EditorKeyAction::ZoomOut: ZoomByKeyStep(m_view, -1); Repaint(); return true;
    case EditorKeyAction::DeleteSelection: DeleteSelection(); return true;
    case EditorKeyAction::EndMarquee:
    case EditorKeyAction::DeselectAll: Apply(m_controller.EscapeSelection()); Repaint(); return true;
    case EditorKeyAction::Close: Hide(); return true;
    }
    return false;
}

void EditorWindow::DeleteSelection() {
    // Only what the user can see selected: with any other tool the marks are hidden.
    if (m_toolbar.GetActiveTool() != ui::ToolType::Select) {
        return;
    }
    Apply(m_controller.DeleteSelected());
    Repaint();
}

void EditorWindow::RunHistory(bool undo) {
    // The controller commits a running edit first and clears the selection afterwards, so no
    // pointer to an annotation that left the list survives (keys and toolbar buttons alike).
    Apply(undo ? m_controller.Undo() : m_controller.Redo());
    Repaint();
}

void EditorWindow::OnCopyButton() {
    // The check is shown once the image is on the clipboard, never for a copy that failed.
    CopyAnnotatedToClipboard(L"", [this](bool copied) {
        if (!copied || !m_hwnd) {
            return;
        }
        m_toolbar.TriggerCopyFeedback();
        Repaint();
        SetTimer(m_hwnd, kCopyFeedbackTimerId, kCopyFeedbackMs, nullptr);
    });
}

void EditorWindow::OpenSettings() {
    if (ui::SettingsDialog* settings = App::GetInstance().GetSettingsDialog()) {
        settings->Show(m_hwnd);
    }
}

void EditorWindow::ExecuteSaveProfile(const profiles::Profile& profile) {
    if (m_controller.IsEditing()) {
        Apply(m_controller.CommitTextEditing());
    }
    if (!m_bitmap) {
        return;
    }
    // Copies of the capture and the annotations as they are now; the profile is copied too, as
    // the list may be reloaded before the save ends.
    const UINT width = static_cast<UINT>(m_imageWidth);
    const UINT height = static_cast<UINT>(m_imageHeight);
    const uint64_t startedAt = m_clipboardChange;
    m_saveTargetsBar.BeginSaving(profile.id);
    Repaint();
    QueueSave(SnapshotForSave(m_bitmap.get(), m_controller.Annotations()), profile, profile.copyToClipboard,
              [this, profile, width, height, startedAt](FinishedSave finished) {
                  FinishSave(profile, width, height, startedAt, std::move(finished));
              });
}

void EditorWindow::FinishSave(const profiles::Profile& profile, UINT width, UINT height, uint64_t startedAt,
                              FinishedSave finished) {
    m_saveTargetsBar.EndSaving(profile.id);
    Repaint();
    const ProfileSaveResult& result = finished.result;
    const bool saved = static_cast<bool>(result);
    const std::wstring& path = result.path;
    if (profile.copyToClipboard) {
        if (finished.clipboardImage) {
            CopyImageToClipboard(std::move(finished.clipboardImage), path, startedAt, nullptr);
        } else {
            CopyAnnotatedToClipboard(path);
        }
    }
    if (profile.openFolderAfter && saved) {
        ShellExecuteW(nullptr, L"open", profiles::SaveFolderOf(profile).c_str(), nullptr, nullptr, SW_SHOW);
    }
    const SaveOutcome outcome = DecideSaveOutcome(saved, profile.closeEditorAfter);
    if (outcome.saved) {
        core::HistoryManager::Instance().AddItem(path, static_cast<int>(width), static_cast<int>(height));
        m_savedChange = startedAt;
    }
    core::Log(saved ? L"Editor: saved " + path : L"Editor: save failed: " + result.failure);
    MessageBeep(outcome.beep);
    if (!outcome.close || !m_hwnd) {
        return;
    }
    // Closing would throw away what the saved file lacks: a change made while it was written,
    // or another capture opened meanwhile.
    if (m_clipboardChange != startedAt) {
        core::Log(L"Editor: left open after the save: the capture changed while it was written");
        return;
    }
    Hide();
}

void EditorWindow::CopyAnnotatedToClipboard(const std::wstring& path, std::function<void(bool)> done) {
    if (m_controller.IsEditing()) {
        Apply(m_controller.CommitTextEditing());
    }
    if (!m_bitmap) {
        return;
    }
    // The one place the editor hands an image to the clipboard. Another program may hold the
    // clipboard for a moment: the image waits for it while the message loop runs, as captures do,
    // and only a copy that got through counts: the clipboard is up to date only once it holds the
    // annotations as they were when the copy began, and nothing changed since.
    const uint64_t copiedChange = m_clipboardChange;
    AnnotatedDib annotated = RenderAnnotatedDib(m_bitmap.get(), m_controller.Annotations());
    core::UniqueBitmap image = annotated.renderSetUp
                                   ? std::move(annotated.dib)
                                   : core::UniqueBitmap(static_cast<HBITMAP>(CopyImage(m_bitmap.get(), IMAGE_BITMAP, 0, 0, 0)));
    if (!image) {
        core::Log(L"Editor: the image could not be put on the clipboard: no picture of it could be made");
        MessageBeep(MB_ICONHAND);
        if (done) {
            done(false);
        }
        return;
    }
    CopyImageToClipboard(std::move(image), path, copiedChange, std::move(done));
}

void EditorWindow::CopyImageToClipboard(core::UniqueBitmap image, const std::wstring& path, uint64_t copiedChange,
                                        std::function<void(bool)> done) {
    std::weak_ptr<bool> alive = m_alive;
    export_pipeline::ClipboardManager::CopyWhenFree(
        std::move(image),
        [this, alive, copiedChange, done = std::move(done)](bool copied) {
            if (!copied) {
                core::Log(L"Editor: the image could not be put on the clipboard: it stayed busy");
                MessageBeep(MB_ICONHAND);
            }
            if (alive.expired()) {
                return;
            }
            if (copied && m_clipboardChange == copiedChange) {
                m_clipboardDirty = false;
            }
            if (done) {
                done(copied);
            }
        },
        path);
}

// ---- menus ---------------------------------------------------------------------------------------

int EditorWindow::TrackMenu(HMENU menu, Point2F dipCorner) {
    const float scale = DeviceScale();
    POINT corner{static_cast<LONG>(dipCorner.x * scale), static_cast<LONG>(dipCorner.y * scale)};
    ClientToScreen(m_hwnd, &corner);
    const int result = static_cast<int>(ui::TrackOwnPopupMenu(menu, m_hwnd, corner));
    DestroyMenu(menu);
    return result;
}

void EditorWindow::RequestCaptureAndHide(int mode, int delayMs, bool hideFirst) {
    if (hideFirst) {
        HideForNewCapture();
    }
    App::GetInstance().RequestCapture(static_cast<AppCaptureMode>(mode), delayMs);
    if (!hideFirst) {
        HideForNewCapture();
    }
}

void EditorWindow::ShowCaptureMenu() {
    if (!m_hwnd) {
        return;
    }
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, kCaptureMenuRegionId, Text("capture.mode.region").c_str());
    AppendMenuW(menu, MF_STRING, kCaptureMenuWindowId, Text("capture.mode.window").c_str());
    AppendMenuW(menu, MF_STRING, kCaptureMenuFullScreenId, Text("capture.mode.fullscreen").c_str());
    const Rect2F button = m_toolbar.GetNewCaptureButtonRect();
    const int result = TrackMenu(menu, Point2F(button.left, button.bottom + 4.0f));
    static constexpr AppCaptureMode kModes[] = {AppCaptureMode::Region, AppCaptureMode::Window,
                                                AppCaptureMode::FullScreen};
    if (result >= kCaptureMenuRegionId && result <= kCaptureMenuFullScreenId) {
        RequestCaptureAndHide(static_cast<int>(kModes[result - kCaptureMenuRegionId]), 0, true);
    }
}

void EditorWindow::ShowDelayMenu() {
    if (!m_hwnd) {
        return;
    }
    struct DelayItem {
        int id;
        const char* key;
        int delayMs;
    };
    static constexpr DelayItem kItems[] = {{kDelayMenuNoneId, "capture.delay.none", 0},
                                           {kDelayMenu3sId, "capture.delay_3s", 3000},
                                           {kDelayMenu5sId, "capture.delay_5s", 5000},
                                           {kDelayMenu10sId, "capture.delay_10s", 10000}};
    HMENU menu = CreatePopupMenu();
    for (const DelayItem& item : kItems) {
        const std::wstring text = std::wstring(L"\u23F1\uFE0F  ") + Text(item.key);
        AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(item.id), text.c_str());
    }
    const Rect2F button = m_toolbar.GetDelayedCaptureButtonRect();
    const int result = TrackMenu(menu, Point2F(button.left, button.bottom + 4.0f));
    for (const DelayItem& item : kItems) {
        if (item.id == result) {
            RequestCaptureAndHide(static_cast<int>(AppCaptureMode::Region), item.delayMs, true);
            return;
        }
    }
}

void EditorWindow::ShowVariantMenu(bool shapes, Point2F q) {
    if (!m_hwnd) {
        return;
    }
    HMENU menu = CreatePopupMenu();
    const ui::ToolType active = m_toolbar.GetActiveTool();
    const auto add = [&](const VariantMenuItem& item) {
        if (item.separatorBefore) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        }
        AppendMenuW(menu, MF_STRING | (item.tool == active ? MF_CHECKED : 0u), static_cast<UINT_PTR>(item.id),
                    Text(item.textKey).c_str());
    };
    if (shapes) {
        for (const auto& item : SHAPE_MENU_ITEMS) {
            add(item);
        }
    } else {
        for (const auto& item : ARROW_MENU_ITEMS) {
            add(item);
        }
    }
    const int result = TrackMenu(menu, q);
    const std::optional<ui::ToolType> tool = ToolForVariantMenuCommand(result);
    if (tool && ui::IsShapeTool(*tool) == shapes) {
        if (shapes) {
            m_toolbar.SetShapeTool(*tool);
        } else {
            m_toolbar.SetArrowTool(*tool);
        }
        Repaint();
    } else if (!shapes) {
        Repaint();
    }
}

// ---- clipboard text ------------------------------------------------------------------------------

std::optional<std::wstring> EditorWindow::ReadClipboardText() const {
    if (!OpenClipboard(m_hwnd)) {
        return std::nullopt;
    }
    std::optional<std::wstring> text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        const core::GlobalLock<wchar_t> locked(data);
        if (locked) {
            const size_t capacity = GlobalSize(data) / sizeof(wchar_t);
            const wchar_t* chars = locked.get();
            size_t length = 0;
            while (length < capacity && chars[length] != L'\0') {
                ++length;
            }
            text.emplace(chars, length);
        }
    }
    CloseClipboard();
    return text;
}

void EditorWindow::WriteClipboardText(const std::wstring& text) const {
    if (!OpenClipboard(m_hwnd)) {
        return;
    }
    EmptyClipboard();
    core::UniqueGlobal block((text.size() + 1) * sizeof(wchar_t));
    bool filled = false;
    if (block) {
        const core::GlobalLock<wchar_t> locked(block.get());
        if (locked) {
            std::memcpy(locked.get(), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
            filled = true;
        }
    }
    if (filled && SetClipboardData(CF_UNICODETEXT, block.get())) {
        block.release();  // the clipboard owns it now
    }
    CloseClipboard();
}

}  // namespace tesselora::editor
