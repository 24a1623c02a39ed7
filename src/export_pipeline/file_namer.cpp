#include "export_pipeline/file_namer.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <optional>

namespace tesselora::profiles {

namespace {

// Windows limits: 255 units per path component, 259 for a whole path (the program is not
// long-path aware).
constexpr std::size_t kMaxComponentLength = 255;
constexpr std::size_t kMaxPathLength = MAX_PATH - 1;
// Room kept for the longest name a save derives from this one (name + ".tesselora", "orig_" +
// name, each with a " (N)" when taken), for the writers' 16-character temporary name beside it,
// and for the "_" a device name gets.
constexpr std::size_t kDerivedNameReserve = 16;
// How many numbers past the folder's highest are tried before an existing entry is accepted.
constexpr int kMaxNumberTries = 1000;

bool IsReservedCharacter(wchar_t c) {
    switch (c) {
        case L'\\': case L'/': case L':': case L'*': case L'?': case L'"': case L'<': case L'>': case L'|':
            return true;
        default:
            return static_cast<unsigned>(c) < 0x20u;
    }
}

std::wstring ReplaceReservedCharacters(const std::wstring& text) {
    std::wstring result = text;
    for (wchar_t& c : result) {
        if (IsReservedCharacter(c)) {
            c = L'_';
        }
    }
    return result;
}

// Reserved characters replaced, trailing blanks and dots removed, empty made "Capture".
std::wstring CleanName(const std::wstring& name) {
    std::wstring result = ReplaceReservedCharacters(name);
    while (!result.empty() && (result.back() == L' ' || result.back() == L'.')) {
        result.pop_back();
    }
    return result.empty() ? std::wstring(L"Capture") : result;
}

bool EqualsIgnoringCase(const wchar_t* a, std::size_t aLength, const wchar_t* b, std::size_t bLength) {
    return CompareStringOrdinal(a, static_cast<int>(aLength), b, static_cast<int>(bLength), TRUE) == CSTR_EQUAL;
}

// The names Windows keeps for devices, whatever extension follows them.
bool IsDeviceName(const std::wstring& base) {
    static const wchar_t* const FIXED[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : FIXED) {
        if (EqualsIgnoringCase(base.c_str(), base.size(), device, wcslen(device))) {
            return true;
        }
    }
    if (base.size() != 4) {
        return false;
    }
    const bool port = EqualsIgnoringCase(base.c_str(), 3, L"COM", 3) || EqualsIgnoringCase(base.c_str(), 3, L"LPT", 3);
    const wchar_t digit = base[3];
    return port && ((digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3');
}

// "NUL" becomes "NUL_", "con.txt" becomes "con_.txt": the part before the first dot (trailing
// blanks aside) is what Windows compares with its devices.
std::wstring AvoidDeviceName(const std::wstring& name) {
    const std::size_t dot = name.find(L'.');
    std::size_t end = dot == std::wstring::npos ? name.size() : dot;
    while (end > 0 && name[end - 1] == L' ') {
        --end;
    }
    if (!IsDeviceName(name.substr(0, end))) {
        return name;
    }
    std::wstring result = name;
    result.insert(end, 1, L'_');
    return result;
}

// The first `length` units, one fewer when that would split a surrogate pair.
std::wstring Truncate(const std::wstring& text, std::size_t length) {
    if (text.size() <= length) {
        return text;
    }
    if (length > 0 && IS_HIGH_SURROGATE(text[length - 1])) {
        --length;
    }
    return text.substr(0, length);
}

// A decimal integer read as stoi reads one: leading white space, an optional sign, digits up to
// the first non-digit. Nothing when there are no digits or the value leaves the int range.
std::optional<int> ParseLeadingInt(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    long long value = 0;
    bool anyDigit = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        anyDigit = true;
        value = value * 10 + (text[i] - L'0');
        if (value > static_cast<long long>(INT_MAX) + 1) {
            return std::nullopt;
        }
    }
    if (!anyDigit) {
        return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT_MAX || value < INT_MIN) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// 64-bit so that a file numbered INT_MAX still has a successor.
long long NextSequenceNumber(const std::wstring& folder, const std::wstring& prefix) {
    if (folder.empty()) {
        return 1;
    }
    long long highest = 0;
    try {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error) || error) {
            return 1;
        }
        std::filesystem::directory_iterator it(folder, error);
        const std::filesystem::directory_iterator end;
        for (; !error && it != end; it.increment(error)) {
            std::error_code typeError;
            if (!it->is_regular_file(typeError) || typeError) {
                continue;
            }
            const std::wstring stem = it->path().stem().wstring();
            // The file system ignores case, so "Shot_900.png" blocks "shot_900.png" as well.
            if (stem.size() < prefix.size() ||
                !EqualsIgnoringCase(stem.c_str(), prefix.size(), prefix.c_str(), prefix.size())) {
                continue;
            }
            const std::optional<int> number = ParseLeadingInt(stem.substr(prefix.size()));
            if (number && *number > highest) {
                highest = *number;
            }
        }
    } catch (...) {
        // The highest number seen before the error stands.
    }
    return highest + 1;
}

std::wstring PadNumber(long long number, int width) {
    std::wstring digits = std::to_wstring(number);
    if (width > 0 && digits.size() < static_cast<std::size_t>(width)) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), L'0');
    }
    return digits;
}

bool EntryExists(const std::wstring& folder, const std::wstring& name) {
    const std::wstring path = folder + L"\\" + name;
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The longest path component that fits `folder`'s paths.
std::size_t ComponentRoom(const std::wstring& folder) {
    const std::size_t folderLength = folder.empty() ? 0 : folder.size() + 1;
    const std::size_t pathRoom = kMaxPathLength > folderLength ? kMaxPathLength - folderLength : 0;
    return std::min(kMaxComponentLength, pathRoom);
}

// `stem` + `suffix` when no entry of `folder` has that name; otherwise the first free one of
// `stem (2)`, `stem (3)`, ... + `suffix`, the stem shortened so that each fits `stemLimit`.
std::wstring FirstFreeName(const std::wstring& folder, const std::wstring& stem, const std::wstring& suffix,
                           std::size_t stemLimit) {
    std::wstring name = FileNamer::SanitizeFileName(Truncate(stem, stemLimit)) + suffix;
    for (int number = 2; !folder.empty() && number < kMaxNumberTries && EntryExists(folder, name); ++number) {
        const std::wstring count = L" (" + std::to_wstring(number) + L")";
        name = FileNamer::SanitizeFileName(Truncate(stem, stemLimit > count.size() ? stemLimit - count.size() : 1) +
                                           count) +
               suffix;
    }
    return name;
}

std::wstring TwoDigits(int value) {
    return PadNumber(value, 2);
}

}  // namespace

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    if (from.empty()) {
        return;
    }
    std::size_t position = 0;
    while ((position = text.find(from, position)) != std::wstring::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
    }
}

std::wstring FileNamer::SanitizeFileName(const std::wstring& name) {
    return AvoidDeviceName(CleanName(name));
}

std::wstring FileNamer::FreeName(const std::wstring& folder, const std::wstring& name) {
    const std::size_t dot = name.find_last_of(L'.');
    const bool hasSuffix = dot != std::wstring::npos && dot > 0;
    const std::wstring stem = hasSuffix ? name.substr(0, dot) : name;
    const std::wstring suffix = hasSuffix ? name.substr(dot) : std::wstring();
    const std::size_t room = ComponentRoom(folder);
    return FirstFreeName(folder, stem, suffix, room > suffix.size() ? room - suffix.size() : 1);
}

int FileNamer::GetNextSequenceNumber(const std::wstring& folder, const std::wstring& prefix) {
    return static_cast<int>(std::min<long long>(NextSequenceNumber(folder, prefix), INT_MAX));
}

std::wstring FileNamer::FormatFileName(const std::wstring& nameTemplate, const std::wstring& project,
                                       const std::wstring& targetFolder, const std::wstring& extension) {
    const std::time_t now = std::time(nullptr);
    std::tm localTime{};
    localtime_s(&localTime, &now);
    return FormatFileName(nameTemplate, project, targetFolder, extension, localTime);
}

std::wstring FileNamer::FormatFileName(const std::wstring& nameTemplate, const std::wstring& project,
                                       const std::wstring& targetFolder, const std::wstring& extension,
                                       const std::tm& localTime) {
    std::wstring suffix;
    if (!extension.empty()) {
        suffix = extension.front() == L'.' ? extension : L"." + extension;
    }

    const std::wstring year = PadNumber(localTime.tm_year + 1900, 4);
    const std::wstring month = TwoDigits(localTime.tm_mon + 1);
    const std::wstring day = TwoDigits(localTime.tm_mday);
    const std::wstring hour = TwoDigits(localTime.tm_hour);
    const std::wstring minute = TwoDigits(localTime.tm_min);
    const std::wstring second = TwoDigits(localTime.tm_sec);

    std::wstring text = nameTemplate;
    // A long window title would make every save fail on the path length.
    ReplaceAll(text, L"{project}", CleanName(Truncate(project, kMaxProjectLength)));
    // The title is already in the text, so a title holding "{date}" (or "{seq}") takes part in
    // the replacements below like the template's own tokens.
    ReplaceAll(text, L"{date}", year + L"-" + month + L"-" + day);
    ReplaceAll(text, L"{time}", hour + minute + second);
    ReplaceAll(text, L"{year}", year);
    ReplaceAll(text, L"{month}", month);
    ReplaceAll(text, L"{day}", day);
    ReplaceAll(text, L"{hour}", hour);
    ReplaceAll(text, L"{minute}", minute);
    ReplaceAll(text, L"{second}", second);

    // The longest stem that still fits one path component and the whole path.
    const std::size_t used = suffix.size() + kDerivedNameReserve;
    const std::size_t room = ComponentRoom(targetFolder);
    const std::size_t stemLimit = room > used ? room - used : 1;

    const std::size_t tokenStart = text.find(L"{seq");
    const std::size_t tokenEnd = tokenStart == std::wstring::npos ? std::wstring::npos : text.find(L'}', tokenStart + 4);
    if (tokenEnd == std::wstring::npos) {
        // A name without a number that is taken already gets one, " (2)" and on: a save never
        // overwrites a file that was there (the capture of a minute ago under a dated name).
        return FirstFreeName(targetFolder, Truncate(text, stemLimit), suffix, stemLimit);
    }

    int width = 3;
    if (tokenStart + 4 < tokenEnd && text[tokenStart + 4] == L':') {
        width = ParseLeadingInt(text.substr(tokenStart + 5, tokenEnd - tokenStart - 5)).value_or(3);
    }
    width = std::min(width, kMaxSequenceWidth);

    std::wstring before = text.substr(0, tokenStart);
    std::wstring after = text.substr(tokenEnd + 1);
    // Shorten around the number, never the number itself, so numbering keeps working.
    const std::size_t numberRoom = static_cast<std::size_t>(std::max(width, 10));
    if (before.size() + numberRoom + after.size() > stemLimit) {
        const std::size_t keep = stemLimit > numberRoom ? stemLimit - numberRoom : 0;
        after = Truncate(after, keep > before.size() ? keep - before.size() : 0);
        before = Truncate(before, keep);
    }

    // The earlier files carry the prefix as saved, with reserved characters already replaced.
    const std::wstring prefix = ReplaceReservedCharacters(before);
    long long number = NextSequenceNumber(targetFolder, prefix);
    std::wstring name = SanitizeFileName(before + PadNumber(number, width) + after) + suffix;
    // A subfolder, a name the device mend or the shortening changed, or a file created since
    // the scan must never be overwritten by a numbered save.
    for (int tries = 0; !targetFolder.empty() && tries < kMaxNumberTries && EntryExists(targetFolder, name); ++tries) {
        ++number;
        name = SanitizeFileName(before + PadNumber(number, width) + after) + suffix;
    }
    return name;
}

}  // namespace tesselora::profiles
