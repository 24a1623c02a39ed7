#pragma once

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/scoped_handles.h"
#include "editor/editor_controller.h"
#include "editor/drawing_fence.h"
#include "editor/editor_scene.h"
#include "editor/editor_view.h"
#include "editor/pointer_history.h"
#include "editor/save_worker.h"
#include "profiles/profile.h"
#include "ui/save_targets_bar.h"
#include "ui/toolbar.h"
#include "ui/toolbar_picture.h"

namespace tesselora::editor {

inline constexpr wchar_t kEditorWindowClass[] = L"TesseloraEditorWindow";
inline constexpr UINT_PTR kCopyFeedbackTimerId = 2002;
inline constexpr UINT_PTR kCaretBlinkTimerId = 2003;
// Polls, while a new view's picture is drawn, for the device to finish the drawing handed to it.
inline constexpr UINT_PTR kDrawingWaitTimerId = 2004;
inline constexpr UINT kDrawingPollMs = 5;
// Beyond this a device that has not answered is no longer waited for.
inline constexpr std::chrono::milliseconds kDrawingWaitLimit{3000};
inline constexpr UINT kCopyFeedbackMs = 1300;
inline constexpr UINT kCaretBlinkMs = 500;
// How long a present may take to reach the screen, after which the window's pixels can be read
// back (a blink copies the caret's pixels of each phase once it has been shown).
inline constexpr std::chrono::milliseconds kCaretSettle{300};
// The longest a paint works on a new view's picture before the thread serves input (and the
// Print Screen hook) again.
inline constexpr std::chrono::milliseconds kSceneRebuildSlice{30};

// The capture-mode and delay menus of the toolbar's capture buttons.
inline constexpr int kCaptureMenuRegionId = 1;
inline constexpr int kCaptureMenuWindowId = 2;
inline constexpr int kCaptureMenuFullScreenId = 3;
inline constexpr int kDelayMenuNoneId = 1;
inline constexpr int kDelayMenu3sId = 2;
inline constexpr int kDelayMenu5sId = 3;
inline constexpr int kDelayMenu10sId = 4;

// Where a capture with unsaved annotations is kept when a new capture replaces it.
std::filesystem::path KeptWorkFolder();

// What a finished save asks of the editor: the error beep and staying open after a failure,
// whatever the profile says, so the annotations are never lost with a file that was not written.
struct SaveOutcome {
    bool saved = false;
    UINT beep = MB_OK;
    bool close = false;
};
SaveOutcome DecideSaveOutcome(bool saved, bool closeEditorAfter);

// The annotation editor: one object for the whole run, one window per opened capture. The
// window procedure only translates messages: the view is editor_view's arithmetic, the canvas
// rules are EditorController's, the painting of the canvas is SceneRenderer's.
class EditorWindow {
public:
    EditorWindow();
    ~EditorWindow();
    EditorWindow(const EditorWindow&) = delete;
    EditorWindow& operator=(const EditorWindow&) = delete;

    // Opens a capture in a new window; takes over `bitmap` (also when creating the window fails).
    // A null bitmap returns false and changes nothing.
    // `annotations` are those of a capture opened again.
    bool Show(HBITMAP bitmap, const RECT& captureRect, const std::wstring& sourceTitle,
              AnnotationList annotations = {});
    // Closes the window and frees the capture; harmless when hidden.
    void Hide();
    // Hide for a new capture, which replaces this one: unsaved annotations are kept first.
    void HideForNewCapture();
    // The capture has annotations that no save has written as they are now.
    bool HasUnsavedWork() const;
    // Writes the capture with unsaved annotations into the kept-work folder (the annotated
    // picture, the capture alone and the annotations), on the save worker, and lists it among the
    // recent captures. The editor no longer holds them after.
    void KeepUnsavedWork();
    // Opens a capture kept by KeepUnsavedWork again, with its annotations to edit. False (and
    // nothing changes) for any other file, or one that cannot be read.
    bool OpenKeptWork(const std::wstring& path);
    HWND GetHwnd() const { return m_hwnd; }
    void RefreshSaveProfiles();

    // Saves the annotated capture through a profile (the save bar and the digit keys). A snapshot
    // of the capture and the annotations is taken at once; the picture is drawn, encoded and
    // written on the save worker while the editor answers, and the profile's after-save steps run
    // when it is written.
    void ExecuteSaveProfile(const profiles::Profile& profile);
    // Saves asked for and not finished yet.
    size_t UnfinishedSaves() const { return m_saves.Unfinished(); }
    // Waits for every save asked for and runs its after-save steps (at the end of a run).
    void FinishSaves() { m_saves.FinishAll(); }
    // The capture with its annotations on the clipboard; `path` is the saved file, or empty.
    // `done`, when given, learns whether the image reached the clipboard (at once, or after the
    // clipboard was busy for a moment); it is not called once this object has gone.
    void CopyAnnotatedToClipboard(const std::wstring& path, std::function<void(bool)> done = nullptr);

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // For tests: the canvas rules and the view.
    EditorController& Controller() { return m_controller; }
    const ViewTransform& View() const { return m_view; }
    ui::Toolbar& GetToolbar() { return m_toolbar; }
    const ui::SaveTargetsBar& GetSaveTargetsBar() const { return m_saveTargetsBar; }
    const SceneRenderer& Scene() const { return m_scene; }
    // How many window-sized pictures the last presented frame drew (for tests).
    size_t LastFramePictures() const { return m_lastFramePictures; }
    // Stands in for the device's answer whether it has done the drawing handed to it (for tests);
    // nullptr asks the device again.
    void SetDrawingDoneForTests(std::function<bool()> done) { m_drawingDoneForTests = std::move(done); }
    const ui::ToolbarPicture& KeptToolbar() const { return m_toolbarPicture; }

private:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool InitializeD2D();
    void CleanupD2D();
    void OnPaint();
    // The device has done the drawing handed to it (or cannot tell).
    bool DrawingDone();
    void Render();
    SceneFrame MakeSceneFrame();
    // The whole frame but the caret of an edited text: the canvas, the zoom badge and the bars.
    void DrawFrame(ID2D1RenderTarget* target);
    void FinishFrame(HRESULT endDraw);
    // Repaints after a change of state; RepaintCaret presents the kept frame and the caret again.
    void RepaintCaret();
    // A caret blink: the caret's few pixels copied back once both phases have been on the
    // screen, rather than the whole window presented again.
    void BlinkCaret();
    std::optional<RECT> CaretDeviceArea(const Annotation& edited) const;
    void DrawZoomBadge(ID2D1RenderTarget* target) const;
    // The toolbar from its kept picture, in which a change paints only the buttons it changed.
    void DrawToolbar(ID2D1RenderTarget* target);

    void Repaint();
    void ResetInteraction();
    void Apply(const EditorAction& action);
    void MarkClipboardOutOfDate();
    void SyncToolState();
    void RefreshToolbarLayout();
    float MessageScale() const;
    float DeviceScale() const;
    float RenderTargetScale() const;
    void OnDpiChanged(int dpi, LPARAM suggestedRect);
    Point2F MessagePoint(LPARAM lParam) const;
    // The view the user sees: the presented one, unless the window's size or scale has changed
    // since (its picture then no longer lies where it was presented).
    const ViewTransform& InputView() const;
    PointerInput ImageInput(Point2F dip) const;
    void UpdateViewSize();

    void OnMouseMove(Point2F q);
    // Hands a gesture the moves the system merged away since the last one the window handled
    // (a busy frame lets several pass), so a fast stroke keeps its corners.
    void TakeMergedMoves(LPARAM lParam);
    // True over the toolbar, the save bar or the zoom badge, where presses never reach the canvas.
    bool IsOverChrome(Point2F q) const;
    void OnLeftButtonDown(Point2F q);
    void OnRightButtonDown(Point2F q);
    void OnMouseWheel(WPARAM wParam);
    bool OnSetCursor();
    bool OnKeyDown(WPARAM key, LPARAM flags);
    void ResetView();

    void ShowCaptureMenu();
    void ShowDelayMenu();
    void ShowVariantMenu(bool shapes, Point2F q);
    int TrackMenu(HMENU menu, Point2F dipCorner);
    void RequestCaptureAndHide(int mode, int delayMs, bool hideFirst);
    void OpenSettings();
    void RunHistory(bool undo);
    void OnCopyButton();
    // Queues a save of `snapshot` through `profile` on the worker.
    void QueueSave(SaveSnapshot snapshot, const profiles::Profile& profile, bool makeClipboardImage,
                   SaveWorker::Done done);
    // The after-save steps of a save begun when the editor's change count was `startedAt`.
    void FinishSave(const profiles::Profile& profile, UINT width, UINT height, uint64_t startedAt,
                    FinishedSave finished);
    // Hands a picture to the clipboard; `copiedChange` is the change count it shows.
    void CopyImageToClipboard(core::UniqueBitmap image, const std::wstring& path, uint64_t copiedChange,
                              std::function<void(bool)> done);
    void DeleteSelection();

    std::optional<std::wstring> ReadClipboardText() const;
    void WriteClipboardText(const std::wstring& text) const;

    HWND m_hwnd = nullptr;
    HICON m_bigIcon = nullptr;  // the window's own, freed with it
    HICON m_smallIcon = nullptr;
    core::UniqueBitmap m_bitmap;
    std::wstring m_sourceTitle;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    ViewTransform m_view;
    // The view of the frame last presented. A zoom or a pan changes m_view at once, but the
    // screen shows it only with the next present: input that comes meanwhile (a click right
    // after Ctrl+plus, queued before the paint) is meant for the picture on the screen.
    std::optional<ViewTransform> m_shownView;
    bool m_zoomBadgeHover = false;
    EditorController m_controller;
    // The clipboard lacks the latest annotations; cleared only by a copy that got through with
    // no change since it began (m_clipboardChange counts changes and new captures).
    bool m_clipboardDirty = false;
    uint64_t m_clipboardChange = 0;
    // m_clipboardChange when the annotations were last written whole (saved or kept).
    uint64_t m_savedChange = 0;
    size_t m_lastFramePictures = 0;
    DrawingFence m_drawingFence;
    std::function<bool()> m_drawingDoneForTests;
    // A state change waits to be shown; a paint without one only works on the picture.
    bool m_frameOwed = true;
    std::chrono::steady_clock::time_point m_lastPresent{};
    // The window's pixels over the caret in each phase, as presented; forgotten at every change.
    struct CaretPixels {
        RECT area{};
        core::UniqueBitmap shown;
        core::UniqueBitmap hidden;
    };
    std::optional<CaretPixels> m_caretPixels;
    ui::ToolbarPicture m_toolbarPicture;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);  // watched by late clipboard answers
    std::optional<TimedPoint> m_lastMove;  // screen pixels, of the gesture running
    bool m_panning = false;
    Point2F m_panMouseStart;
    Point2F m_panStart;
    ui::Toolbar m_toolbar;
    ui::SaveTargetsBar m_saveTargetsBar;
    SceneRenderer m_scene;
    Microsoft::WRL::ComPtr<ID2D1Factory> m_d2dFactory;
    Microsoft::WRL::ComPtr<ID2D1HwndRenderTarget> m_renderTarget;
    Microsoft::WRL::ComPtr<IDWriteFactory> m_dwriteFactory;
    CaptureTiles m_captureTiles;
    // Destroyed first; the destructor finishes its saves, with their after-save steps, before.
    SaveWorker m_saves;
};

}  // namespace tesselora::editor
