/*
 * Serves a window's drawn controls to screen readers as one IAccessible object. Child id
 * CHILDID_SELF (0) is the client area, and child id n is control n-1 of the list last passed to
 * Update. AnswerGetObject creates the object on the first WM_GETOBJECT for the client and calls
 * the window's refresh before each answer. ReleaseAccessible disconnects it when the window goes,
 * so a client still holding a reference gets failures instead of reaching the window.
 * accDoDefaultAction presses a control by calling the window's handler with its 0-based index.
 */
#include "ui/accessible_controls.h"

#include <utility>

#include "app/system_libraries.h"

namespace tesselora::ui {

namespace {

// Only VT_I4 child ids are understood; any other variant type makes Index answer -2.
bool IsChildVariant(const VARIANT& v) {
    return v.vt == VT_I4;
}

// Copies by length into a new BSTR, which the COM caller then owns and frees.
BSTR Copy(const std::wstring& text) {
    return SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

}  // namespace

AccessibleControls::AccessibleControls(HWND hwnd, PressHandler press) : m_hwnd(hwnd), m_press(std::move(press)) {}

void AccessibleControls::Update(std::vector<AccessibleControl> controls, int focused) {
    m_controls = std::move(controls);
    // A focus index outside the new list becomes -1, the client itself; for example, focused 3
    // with two controls gives -1.
    m_focused = focused >= 0 && focused < static_cast<int>(m_controls.size()) ? focused : -1;
}

void AccessibleControls::Disconnect() {
    m_hwnd = nullptr;
    // With the list emptied, any child id now fails as invalid, and questions that need the window
    // return S_FALSE.
    m_press = nullptr;
    m_controls.clear();
    m_focused = -1;
}

HRESULT AccessibleControls::QueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    // All three interfaces are answered by the one IAccessible pointer, since IAccessible derives
    // from IDispatch and IUnknown.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
        *object = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG AccessibleControls::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_references));
}

ULONG AccessibleControls::Release() {
    const LONG left = InterlockedDecrement(&m_references);
    // The object starts at a count of 1, which the ComPtr in AnswerGetObject takes over through
    // Attach. It deletes itself when the last reference goes; the private destructor leaves this
    // as the only way to free it.
    if (left == 0) {
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT AccessibleControls::GetTypeInfoCount(UINT* count) {
    if (count) *count = 0;
    return S_OK;
}
HRESULT AccessibleControls::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}
HRESULT AccessibleControls::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }
HRESULT AccessibleControls::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

int AccessibleControls::Index(const VARIANT& child) const {
    if (!IsChildVariant(child)) {
        return -2;
    }
    if (child.lVal == CHILDID_SELF) {
        return -1;
    }
    // Child ids are 1-based: lVal 1 is control 0, and lVal 3 with two controls is out of range and
    // gives -2.
    const long index = child.lVal - 1;
    return index >= 0 && index < static_cast<long>(m_controls.size()) ? static_cast<int>(index) : -2;
}

HRESULT AccessibleControls::get_accParent(IDispatch** parent) {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    using CreateStd = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
    // oleacc.dll is looked up at run time; without it, or without a window, there is no parent to
    // hand out.
    const auto create = core::GetSystemFunction<CreateStd>(L"oleacc.dll", "CreateStdAccessibleObject");
    if (!m_hwnd || !create) return S_FALSE;
    // The window object is the parent of this client object.
    return create(m_hwnd, OBJID_WINDOW, IID_IDispatch, reinterpret_cast<void**>(parent));
}

HRESULT AccessibleControls::get_accChildCount(long* count) {
    if (!count) return E_POINTER;
    *count = static_cast<long>(m_controls.size());
    return S_OK;
}

HRESULT AccessibleControls::get_accChild(VARIANT child, IDispatch** dispatch) {
    if (!dispatch) return E_POINTER;
    *dispatch = nullptr;
    // Controls have no IDispatch of their own. S_FALSE tells the client to ask this object again
    // with the child id.
    return Index(child) >= 0 ? S_FALSE : E_INVALIDARG;  // simple elements, answered by this object
}

HRESULT AccessibleControls::get_accName(VARIANT child, BSTR* name) {
    if (!name) return E_POINTER;
    *name = nullptr;
    const int index = Index(child);
    if (index == -2) return E_INVALIDARG;
    if (index == -1) {
        if (!m_hwnd) return S_FALSE;
        // The client's name is the window title, cut to 255 characters by the buffer.
        wchar_t title[256] = {};
        GetWindowTextW(m_hwnd, title, 256);
        *name = SysAllocString(title);
        return S_OK;
    }
    *name = Copy(m_controls[static_cast<size_t>(index)].name);
    return S_OK;
}

HRESULT AccessibleControls::get_accValue(VARIANT, BSTR* value) {
    if (value) *value = nullptr;
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT AccessibleControls::get_accDescription(VARIANT, BSTR* description) {
    if (description) *description = nullptr;
    return S_FALSE;
}

HRESULT AccessibleControls::get_accRole(VARIANT child, VARIANT* role) {
    if (!role) return E_POINTER;
    VariantInit(role);
    const int index = Index(child);
    if (index == -2) return E_INVALIDARG;
    role->vt = VT_I4;
    // The client reports ROLE_SYSTEM_CLIENT, and a control reports the role the window gave it.
    role->lVal = index == -1 ? ROLE_SYSTEM_CLIENT : m_controls[static_cast<size_t>(index)].role;
    return S_OK;
}

HRESULT AccessibleControls::get_accState(VARIANT child, VARIANT* state) {
    if (!state) return E_POINTER;
    VariantInit(state);
    const int index = Index(child);
    if (index == -2) return E_INVALIDARG;
    long flags = STATE_SYSTEM_FOCUSABLE;
    if (index == -1) {
        // Focused is reported only while the window has the keyboard focus: for the client when no
        // control is focused, and for a control when it is the focused one.
        flags |= m_hwnd && GetFocus() == m_hwnd && m_focused < 0 ? STATE_SYSTEM_FOCUSED : 0;
    } else {
        flags |= m_hwnd && GetFocus() == m_hwnd && m_focused == index ? STATE_SYSTEM_FOCUSED : 0;
        flags |= m_controls[static_cast<size_t>(index)].checked ? STATE_SYSTEM_CHECKED : 0;
    }
    state->vt = VT_I4;
    state->lVal = flags;
    return S_OK;
}

HRESULT AccessibleControls::get_accHelp(VARIANT, BSTR* help) {
    if (help) *help = nullptr;
    return S_FALSE;
}

HRESULT AccessibleControls::get_accHelpTopic(BSTR* file, VARIANT, long* topic) {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return S_FALSE;
}

HRESULT AccessibleControls::get_accKeyboardShortcut(VARIANT, BSTR* shortcut) {
    if (shortcut) *shortcut = nullptr;
    return S_FALSE;
}

HRESULT AccessibleControls::get_accFocus(VARIANT* focused) {
    if (!focused) return E_POINTER;
    VariantInit(focused);
    if (!m_hwnd || GetFocus() != m_hwnd) {
        return S_FALSE;
    }
    focused->vt = VT_I4;
    // The stored 0-based focus goes back out as a 1-based child id.
    focused->lVal = m_focused < 0 ? CHILDID_SELF : m_focused + 1;
    return S_OK;
}

HRESULT AccessibleControls::get_accSelection(VARIANT* selected) {
    if (selected) VariantInit(selected);
    return S_FALSE;
}

HRESULT AccessibleControls::get_accDefaultAction(VARIANT child, BSTR* action) {
    if (action) *action = nullptr;
    // Controls have a default action (a press) but no text for it; the client has none.
    return Index(child) >= 0 ? S_FALSE : DISP_E_MEMBERNOTFOUND;
}

HRESULT AccessibleControls::accSelect(long, VARIANT) { return DISP_E_MEMBERNOTFOUND; }

HRESULT AccessibleControls::accLocation(long* left, long* top, long* width, long* height, VARIANT child) {
    if (!left || !top || !width || !height) return E_POINTER;
    const int index = Index(child);
    if (index == -2) return E_INVALIDARG;
    if (!m_hwnd) return S_FALSE;
    RECT rect{};
    if (index == -1) {
        GetClientRect(m_hwnd, &rect);
    } else {
        rect = m_controls[static_cast<size_t>(index)].rect;
    }
    // Both corners go from client to screen coordinates, as clients expect. For example,
    // {10,20,50,40} with the client at screen (100,200) gives left 110, top 220, width 40 and
    // height 20.
    MapWindowPoints(m_hwnd, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
}

HRESULT AccessibleControls::accNavigate(long direction, VARIANT start, VARIANT* end) {
    if (!end) return E_POINTER;
    VariantInit(end);
    const int index = Index(start);
    const long count = static_cast<long>(m_controls.size());
    long target = 0;
    if (index == -1 && (direction == NAVDIR_FIRSTCHILD || direction == NAVDIR_LASTCHILD)) {
        // With three controls, FIRSTCHILD gives id 1 and LASTCHILD gives id 3.
        target = direction == NAVDIR_FIRSTCHILD ? 1 : count;
    } else if (index >= 0 && (direction == NAVDIR_NEXT || direction == NAVDIR_RIGHT)) {
        // This turns a 0-based index into the 1-based id of the next control; index 1 gives id 3.
        target = index + 2;
    } else if (index >= 0 && (direction == NAVDIR_PREVIOUS || direction == NAVDIR_LEFT)) {
        // The 0-based index is also the 1-based id of the previous control. From index 0 this
        // gives 0, which the range check below turns into S_FALSE.
        target = index;
    } else {
        // Other directions, and first or last child from a control, have no target.
        return index == -2 ? E_INVALIDARG : S_FALSE;
    }
    // For an empty list, FIRSTCHILD gives 1 against a count of 0, so S_FALSE.
    if (target < 1 || target > count) return S_FALSE;
    end->vt = VT_I4;
    end->lVal = target;
    return S_OK;
}

HRESULT AccessibleControls::accHitTest(long x, long y, VARIANT* child) {
    if (!child) return E_POINTER;
    VariantInit(child);
    if (!m_hwnd) return S_FALSE;
    POINT point{x, y};
    // Clients pass screen coordinates; the rectangles are in client pixels.
    ScreenToClient(m_hwnd, &point);
    RECT client{};
    GetClientRect(m_hwnd, &client);
    if (!PtInRect(&client, point)) return S_FALSE;
    child->vt = VT_I4;
    child->lVal = CHILDID_SELF;
    // Where rectangles overlap, the later control wins. A point inside the client but on no
    // control names the client.
    for (size_t i = 0; i < m_controls.size(); ++i) {
        if (PtInRect(&m_controls[i].rect, point)) {
            child->lVal = static_cast<long>(i) + 1;
        }
    }
    return S_OK;
}

HRESULT AccessibleControls::accDoDefaultAction(VARIANT child) {
    const int index = Index(child);
    // The client itself has no default action.
    if (index < 0) return index == -2 ? E_INVALIDARG : DISP_E_MEMBERNOTFOUND;
    if (m_press) {
        const PressHandler press = m_press;  // the press may close the window and disconnect this
        press(index);
    }
    return S_OK;
}

HRESULT AccessibleControls::put_accName(VARIANT, BSTR) { return DISP_E_MEMBERNOTFOUND; }
HRESULT AccessibleControls::put_accValue(VARIANT, BSTR) { return DISP_E_MEMBERNOTFOUND; }

LRESULT AnswerGetObject(Microsoft::WRL::ComPtr<AccessibleControls>& holder, HWND hwnd, WPARAM wParam, LPARAM lParam,
                        const AccessibleControls::PressHandler& press, const std::function<void()>& refresh) {
    using Lresult = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);
    const auto lresultFromObject = core::GetSystemFunction<Lresult>(L"oleacc.dll", "LresultFromObject");
    // Only OBJID_CLIENT is answered here. Frames and other object ids keep the system's default
    // objects, and so does every request when oleacc.dll cannot be found.
    if (static_cast<long>(lParam) != static_cast<long>(OBJID_CLIENT) || !lresultFromObject) {
        return DefWindowProcW(hwnd, WM_GETOBJECT, wParam, lParam);
    }
    if (!holder) {
        holder.Attach(new AccessibleControls(hwnd, press));
    }
    // Refresh runs on every request so names, rectangles and focus match the window as it is now.
    refresh();
    // LresultFromObject takes its own reference for the client, so holder keeps its reference.
    return lresultFromObject(IID_IAccessible, wParam, static_cast<IAccessible*>(holder.Get()));
}

void ReleaseAccessible(Microsoft::WRL::ComPtr<AccessibleControls>& holder) {
    if (holder) {
        holder->Disconnect();  // screen readers may hold it longer than the window lives
        holder.Reset();
    }
}

void AnnounceFocus(HWND hwnd, int index) {
    if (hwnd) {
        // Control i is announced as child id i+1, and a negative index announces the client.
        NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd, OBJID_CLIENT, index < 0 ? CHILDID_SELF : index + 1);
    }
}

}  // namespace tesselora::ui
