#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "app/file_backup.h"

namespace tesselora::core {

// One saved image.
struct HistoryItem {
    std::wstring path;
    std::wstring fileName;  // the last component of `path`; never stored in the file
    int width = 0;
    int height = 0;
    std::wstring time;      // local time of day of the save, "HH:MM:SS"
};

// The images saved most recently, newest first, kept in history.json beside config.json so the
// tray can offer them again.
class HistoryManager {
public:
    static HistoryManager& Instance();

    // An empty `file` means history.json in the application-data folder.
    explicit HistoryManager(std::filesystem::path file = {});

    // Reads the file once at start-up; only entries that IsOpenableCapture accepts are kept,
    // their time cut to a sane length. Nothing is read or written when there is no
    // application-data folder.
    void Initialize();
    // A new newest entry (an empty path is ignored); the list keeps the newest 20, however many
    // the file held. Saves at once.
    void AddItem(const std::wstring& path, int width, int height);
    void Save();
    const std::vector<HistoryItem>& GetItems() const { return m_items; }
    std::wstring GetHistoryFilePath() const;

    // The same steps on a given file. Loading keeps the list unchanged when the file is missing
    // or holds no array; an entry that cannot be read is skipped. False when nothing was read or
    // written.
    // A file that is not taken as it stands (too large, not JSON, not a list, entries that are
    // not saved images, broken text) is logged and copied to a free backup name
    // ("history.json.bak", ...) by the next SaveTo; without a copy SaveTo writes nothing.
    bool LoadFrom(const std::filesystem::path& file);
    bool SaveTo(const std::filesystem::path& file);

    static constexpr size_t kMaxItems = 20;

private:
    std::filesystem::path m_file;
    std::vector<HistoryItem> m_items;
    BackupBeforeWrite m_keepBeforeSave{L"HistoryManager"};
    size_t m_maxItems = kMaxItems;
};

// True for an existing regular file with an extension the program saves (.png, .jpg, .jpeg,
// .bmp, .webp, any case): what a history entry must be to be offered and opened.
bool IsOpenableCapture(const std::wstring& path);

// The last component of a path ("C:\shots\a.png" gives "a.png"); either slash separates.
std::wstring FileNameOfPath(const std::wstring& path);

}  // namespace tesselora::core
