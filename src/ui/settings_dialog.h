#pragma once

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <string>
#include <vector>

#include "ui/accessible_controls.h"

#include "ui/settings_layout.h"

namespace tesselora::ui {

// The settings window: one object for the run, a new window at every opening. Every control
// applies and saves its change at the click (the page, settings_page.cpp); this file owns the
// window, its scrolling and its drawing resources.
class SettingsDialog {
public:
    SettingsDialog();
    ~SettingsDialog();
    SettingsDialog(const SettingsDialog&) = delete;
    SettingsDialog& operator=(const SettingsDialog&) = delete;

    // Opens the window or brings the open one forward; false only when it cannot be created.
    // `opener` names the window the settings were opened from; nothing depends on it.
    bool Show(HWND opener);
    void Hide();
    HWND GetHwnd() const { return m_hwnd; }
    void UpdateLocale(const std::wstring& code);

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void InitializeD2D();
    void CleanupD2D();
    void Render();
    void Invalidate() const;

    // Window side of the pointer.
    Point2F ClientPixelToDip(int x, int y) const;
    Size2F ViewSize() const;  // W and H: the render target in DIPs, or 580 x 720 without one
    void OnPress(int x, int y);
    void OnDrag(int y);
    void EndScrollDrag();
    void OnWheel(int delta);
    void OnNewCaptureShortcut(bool delayed);
    void DrawScrollbar(ID2D1RenderTarget* rt, Size2F view);

    // The page (settings_page.cpp).
    void DrawPage(ID2D1RenderTarget* rt, float width);
    bool OnPagePress(Point2F pageDip, POINT clientPixel);
    // What a press on the control `hit` does; the language list opens at `clientPixel`.
    bool PerformPageHit(const PageHit& hit, const SettingsPageLayout& page, POINT clientPixel);
    // The page's layout and its keyboard controls for the window's width and the current settings.
    SettingsPageLayout CurrentLayout() const;
    std::vector<SettingsControl> PageControls(const SettingsPageLayout& page) const;
    // Tab, Shift+Tab, the arrows, Enter, Space and Escape; false for any other key.
    bool OnPageKey(WPARAM key);
    // Gives `hit` the focus ring and scrolls it into view.
    void FocusControl(const PageHit& hit, const Rect2F& rect);
    // A page point in client pixels at the current scroll.
    POINT PageToClient(Point2F page) const;
    void DrawFocusRing(ID2D1RenderTarget* rt, const SettingsPageLayout& page);
    std::vector<AccessibleControl> AccessibleList() const;
    void UpdateAccessible();
    void ToggleSwitch(SettingsSwitch which);
    void ChooseFormat(int index);
    void ChooseQuality(int index);
    void SaveFormatChoice();
    void ShowLanguagePopup(POINT clientPixel);
    void PickFolder(int index);
    void ClearFolder(int index);
    void OpenRenameEdit(int index, float rowTop);
    // Takes the edit's text as the profile's new name (an empty text keeps the old one) and
    // closes the edit. Safe to re-enter: the edit is forgotten before it is destroyed.
    void CommitRename();
    LRESULT EditColors(HDC dc) const;
    static void RefreshEditor();

    HWND m_hwnd = nullptr;
    bool m_autoStartEnabled = false;
    std::wstring m_locale;
    Microsoft::WRL::ComPtr<ID2D1Factory> m_d2dFactory;
    Microsoft::WRL::ComPtr<ID2D1HwndRenderTarget> m_renderTarget;
    Microsoft::WRL::ComPtr<IDWriteFactory> m_dwriteFactory;
    Microsoft::WRL::ComPtr<ID2D1Bitmap> m_iconBitmap;
    HWND m_nameEdit = nullptr;
    int m_editIndex = -1;
    float m_scrollY = 0.0f;
    float m_maxScroll = 0.0f;
    bool m_scrollDragging = false;
    float m_dragStartY = 0.0f;
    float m_dragStartScroll = 0.0f;
    // The system took the acrylic blur; without it the page paints an opaque background.
    bool m_acrylic = false;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
    // The control that Enter and Space press (kind None: none yet); its ring shows once a key
    // moved it, and goes with the next press of the mouse.
    PageHit m_focusHit;
    bool m_focusVisible = false;
    Microsoft::WRL::ComPtr<AccessibleControls> m_accessible;
};

// The rename edit's subclass: Enter and Escape hand the focus back to the window, which commits
// the name; the edit's font goes with the edit.
LRESULT CALLBACK SettingsEditSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR subclassId,
                                          DWORD_PTR referenceData);

}  // namespace tesselora::ui
