#pragma once

#include <windows.h>
#include <oleacc.h>
#include <wrl/client.h>

#include <functional>
#include <string>
#include <vector>

namespace tesselora::ui {

// One drawn control as a screen reader sees it.
struct AccessibleControl {
    std::wstring name;  // the text or tooltip it shows, in the language in use
    RECT rect{};        // client pixels
    long role = ROLE_SYSTEM_PUSHBUTTON;
    bool checked = false;  // a switch that is on, a choice that is made
};

// The client area of a window whose controls are drawn, not child windows: an accessible object
// whose children are those controls, handed to screen readers through WM_GETOBJECT. The window
// keeps the list current (names follow the language) and says which control has the focus.
class AccessibleControls final : public IAccessible {
public:
    using PressHandler = std::function<void(int index)>;

    AccessibleControls(HWND hwnd, PressHandler press);

    void Update(std::vector<AccessibleControl> controls, int focused);
    // The window is going: every later question fails instead of reaching it.
    void Disconnect();

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDispatch: not offered; clients use the IAccessible methods directly.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** dispatch) override;
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override;
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focused) override;
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selected) override;
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override;
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override;
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

private:
    ~AccessibleControls() = default;
    // The control a VARIANT names (0-based), -1 for the client itself, -2 when it names neither.
    int Index(const VARIANT& child) const;

    LONG m_references = 1;
    HWND m_hwnd;
    PressHandler m_press;
    std::vector<AccessibleControl> m_controls;
    int m_focused = -1;
};

// The answer to WM_GETOBJECT: the controls' object for OBJID_CLIENT (made on first use and kept in
// `holder`, then brought up to date by `refresh`), the system's default answer for anything else.
LRESULT AnswerGetObject(Microsoft::WRL::ComPtr<AccessibleControls>& holder, HWND hwnd, WPARAM wParam, LPARAM lParam,
                        const AccessibleControls::PressHandler& press, const std::function<void()>& refresh);
// Releases the window's object once the window goes.
void ReleaseAccessible(Microsoft::WRL::ComPtr<AccessibleControls>& holder);
// Tells screen readers that the focus moved to control `index` of the window's client area.
void AnnounceFocus(HWND hwnd, int index);

}  // namespace tesselora::ui
