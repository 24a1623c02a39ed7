#pragma once

// Scoped ownership of the handles the program frees by hand. One small type per kind of
// resource; `release()` is the one way ownership leaves (to the clipboard, or to a caller that
// takes an HBITMAP at an interface).

#include <windows.h>
#include <objbase.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace tesselora::core {

namespace detail {

struct GdiObjectDeleter {
    void operator()(void* object) const noexcept { DeleteObject(static_cast<HGDIOBJ>(object)); }
};

}  // namespace detail

// A GDI object (bitmap, brush, pen, font, region) deleted at scope end.
template <typename Handle>
using UniqueGdiObject = std::unique_ptr<std::remove_pointer_t<Handle>, detail::GdiObjectDeleter>;

using UniqueBitmap = UniqueGdiObject<HBITMAP>;
using UniqueBrush = UniqueGdiObject<HBRUSH>;
using UniquePen = UniqueGdiObject<HPEN>;
using UniqueFont = UniqueGdiObject<HFONT>;
using UniqueRegion = UniqueGdiObject<HRGN>;

// A memory DC from CreateCompatibleDC, deleted at scope end.
class UniqueMemoryDC {
public:
    explicit UniqueMemoryDC(HDC compatibleWith) noexcept : m_dc(CreateCompatibleDC(compatibleWith)) {}
    ~UniqueMemoryDC() {
        if (m_dc) DeleteDC(m_dc);
    }
    UniqueMemoryDC(const UniqueMemoryDC&) = delete;
    UniqueMemoryDC& operator=(const UniqueMemoryDC&) = delete;

    HDC get() const noexcept { return m_dc; }
    explicit operator bool() const noexcept { return m_dc != nullptr; }

private:
    HDC m_dc;
};

// A window's (or, for null, the screen's) DC from GetDC, released at scope end.
class WindowDC {
public:
    explicit WindowDC(HWND window) noexcept : m_window(window), m_dc(GetDC(window)) {}
    ~WindowDC() {
        if (m_dc) ReleaseDC(m_window, m_dc);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;

    HDC get() const noexcept { return m_dc; }
    explicit operator bool() const noexcept { return m_dc != nullptr; }

private:
    HWND m_window;
    HDC m_dc;
};

// Selects an object into a DC and puts the previous one back at scope end, so the object can be
// deleted afterwards (a selected bitmap cannot be).
class ScopedSelectObject {
public:
    ScopedSelectObject(HDC dc, HGDIOBJ object) noexcept
        : m_dc(dc), m_previous(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~ScopedSelectObject() {
        if (m_previous && m_previous != HGDI_ERROR) SelectObject(m_dc, m_previous);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

    // False when the object could not be selected.
    explicit operator bool() const noexcept { return m_previous != nullptr && m_previous != HGDI_ERROR; }

private:
    HDC m_dc;
    HGDIOBJ m_previous;
};

// A movable global memory block (GMEM_MOVEABLE), freed at scope end unless released to the
// clipboard, which then owns it.
class UniqueGlobal {
public:
    UniqueGlobal() noexcept = default;
    explicit UniqueGlobal(SIZE_T bytes) noexcept : m_block(GlobalAlloc(GMEM_MOVEABLE, bytes)) {}
    ~UniqueGlobal() {
        if (m_block) GlobalFree(m_block);
    }
    UniqueGlobal(UniqueGlobal&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    UniqueGlobal& operator=(UniqueGlobal&& other) noexcept {
        if (this != &other) {
            if (m_block) GlobalFree(m_block);
            m_block = std::exchange(other.m_block, nullptr);
        }
        return *this;
    }
    UniqueGlobal(const UniqueGlobal&) = delete;
    UniqueGlobal& operator=(const UniqueGlobal&) = delete;

    HGLOBAL get() const noexcept { return m_block; }
    HGLOBAL release() noexcept { return std::exchange(m_block, nullptr); }
    explicit operator bool() const noexcept { return m_block != nullptr; }

private:
    HGLOBAL m_block = nullptr;
};

// A global block's memory, locked for the scope.
template <typename T = void>
class GlobalLock {
public:
    explicit GlobalLock(HGLOBAL block) noexcept
        : m_block(block), m_data(block ? static_cast<T*>(::GlobalLock(block)) : nullptr) {}
    ~GlobalLock() {
        if (m_data) GlobalUnlock(m_block);
    }
    GlobalLock(const GlobalLock&) = delete;
    GlobalLock& operator=(const GlobalLock&) = delete;

    T* get() const noexcept { return m_data; }
    SIZE_T size() const noexcept { return m_data ? GlobalSize(m_block) : 0; }
    explicit operator bool() const noexcept { return m_data != nullptr; }

private:
    HGLOBAL m_block;
    T* m_data;
};

// A kernel handle closed at scope end. Both null and INVALID_HANDLE_VALUE count as "none",
// since CreateFile and CreateMutex report failure differently.
class UniqueHandle {
public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle(HANDLE handle) noexcept : m_handle(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.m_handle, nullptr));
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const noexcept { return m_handle; }
    bool valid() const noexcept { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    explicit operator bool() const noexcept { return valid(); }
    void reset(HANDLE handle = nullptr) noexcept {
        if (valid()) CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle = nullptr;
};

// A Windows hook removed at scope end (or at reset), so a hook never outlives its owner.
class UniqueHook {
public:
    UniqueHook() noexcept = default;
    explicit UniqueHook(HHOOK hook) noexcept : m_hook(hook) {}
    ~UniqueHook() { reset(); }
    UniqueHook(UniqueHook&& other) noexcept : m_hook(std::exchange(other.m_hook, nullptr)) {}
    UniqueHook& operator=(UniqueHook&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.m_hook, nullptr));
        }
        return *this;
    }
    UniqueHook(const UniqueHook&) = delete;
    UniqueHook& operator=(const UniqueHook&) = delete;

    HHOOK get() const noexcept { return m_hook; }
    explicit operator bool() const noexcept { return m_hook != nullptr; }
    void reset(HHOOK hook = nullptr) noexcept {
        if (m_hook) UnhookWindowsHookEx(m_hook);
        m_hook = hook;
    }

private:
    HHOOK m_hook = nullptr;
};

// COM initialised on this thread for the scope; uninitialised only when this call succeeded
// (S_FALSE counts: it must be balanced too).
class ScopedComInit {
public:
    explicit ScopedComInit(DWORD model = COINIT_APARTMENTTHREADED) noexcept : m_result(CoInitializeEx(nullptr, model)) {}
    ~ScopedComInit() {
        if (SUCCEEDED(m_result)) CoUninitialize();
    }
    ScopedComInit(const ScopedComInit&) = delete;
    ScopedComInit& operator=(const ScopedComInit&) = delete;

    HRESULT result() const noexcept { return m_result; }
    bool succeeded() const noexcept { return SUCCEEDED(m_result); }

private:
    HRESULT m_result;
};

}  // namespace tesselora::core
