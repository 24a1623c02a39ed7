#pragma once

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/file_io.h"

namespace tesselora::testing_support {

// A fresh folder under the temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        static int counter = 0;
        m_path = std::filesystem::path(base) /
                 (L"tesselora-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) +
                  L"-" + std::to_wstring(GetTickCount64()));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::wstring& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    return text.str();
}

// What was added to `file` since it held `before`. The debug log is shared by test programs that
// run side by side: a read that came back short (the file held by a writer for a moment) is
// tried again rather than cut at a length the text never had.
inline std::string TextAddedSince(const std::filesystem::path& file, const std::string& before) {
    std::string now;
    for (int attempt = 0; attempt < 40; ++attempt) {
        now = ReadBytes(file);
        if (now.size() >= before.size()) {
            return now.substr(before.size());
        }
        Sleep(25);
    }
    return now;
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << bytes;
}

// The writers' temporary files ("~tsl" + 8 hex digits + ".tmp") left in `folder`: a write that
// failed or finished must leave none.
inline std::vector<std::filesystem::path> TemporaryFilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (core::IsTemporaryFileName(entry.path().filename().wstring())) {
            found.push_back(entry.path());
        }
    }
    return found;
}

}  // namespace tesselora::testing_support
