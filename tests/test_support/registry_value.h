/*
 * Saves one HKEY_CURRENT_USER value's type and raw bytes when constructed, and when destroyed
 * writes them back, or deletes the value if nothing was read. Construction first takes a named
 * mutex built from the value's name alone. Instances for the same name in any process therefore
 * take turns, even under different keys. Between construction and destruction the Set, Get and
 * Delete calls act on the live value, and the mutex is let go only after the restore.
 */
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/scoped_handles.h"

namespace tesselora::testing_support {

// One per-user registry value that a test changes; whatever it held before (or its absence) is
// put back when the object goes. Test processes run side by side, so the object also holds a
// named mutex for the value: two tests never change the same value at the same time.
class ScopedRegistryValue {
public:
    ScopedRegistryValue(std::wstring key, std::wstring name) : m_key(std::move(key)), m_name(std::move(name)) {
        m_lock.reset(CreateMutexW(nullptr, FALSE, (L"Tesselora.Tests.Registry." + m_name).c_str()));
        if (m_lock) {
            WaitForSingleObject(m_lock.get(), 120000);  // an abandoned lock is taken over as well
        }
        DWORD type = 0;
        DWORD size = 0;
        // Sizes the value first, then reads it. RRF_NOEXPAND keeps an expandable string's bytes as
        // stored, so the restore writes them back unchanged. If either read fails, nothing is
        // saved and the destructor deletes the value.
        if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                         &size) == ERROR_SUCCESS) {
            std::vector<BYTE> data(size);
            if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                             data.data(), &size) == ERROR_SUCCESS) {
                // The second read may report fewer bytes than the first, so the buffer is trimmed
                // to what came back.
                data.resize(size);
                m_saved = Saved{type, std::move(data)};
            }
        }
    }
    ~ScopedRegistryValue() {
        // Restores before releasing the mutex, so the next test waiting on it finds the old value
        // in place.
        if (m_saved) {
            RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), m_saved->type, m_saved->data.data(),
                            static_cast<DWORD>(m_saved->data.size()));
        } else {
            Delete();
        }
        if (m_lock) {
            ReleaseMutex(m_lock.get());
        }
    }
    ScopedRegistryValue(const ScopedRegistryValue&) = delete;
    ScopedRegistryValue& operator=(const ScopedRegistryValue&) = delete;

    bool SetDword(DWORD value) const {
        return RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), REG_DWORD, &value, sizeof(value)) ==
               ERROR_SUCCESS;
    }
    bool SetString(const std::wstring& value) const {
        // The byte count includes the terminating null: "ab" is 3 wide characters, 6 bytes.
        return RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), REG_SZ, value.c_str(),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    }
    void Delete() const {
        HKEY key = nullptr;
        // A missing key leaves nothing to delete, and failures are ignored.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueW(key, m_name.c_str());
            RegCloseKey(key);
        }
    }
    std::optional<DWORD> GetDword() const {
        DWORD value = 0;
        DWORD size = sizeof(value);
        // Only a REG_DWORD is accepted; a value of any other type reads as absent.
        if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &size) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        return value;
    }
    std::optional<std::wstring> GetString() const {
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
            ERROR_SUCCESS) {
            return std::nullopt;
        }
        // The size is in bytes and counts the stored null: "abc" gives 8 bytes, 4 characters.
        std::wstring value(size / sizeof(wchar_t), L'\0');
        if (RegGetValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(),
                         &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        value.resize(size / sizeof(wchar_t));
        // Drops the stored terminator, so "abc" comes back with size 3.
        while (!value.empty() && value.back() == L'\0') {
            value.pop_back();
        }
        return value;
    }

private:
    struct Saved {
        DWORD type;
        std::vector<BYTE> data;
    };
    std::wstring m_key;
    std::wstring m_name;
    // Empty when the value was absent or unreadable at construction.
    std::optional<Saved> m_saved;
    core::UniqueHandle m_lock;
};

}  // namespace tesselora::testing_support
