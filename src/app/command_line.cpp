#include "app/command_line.h"

namespace tesselora {

namespace {

constexpr size_t kMaxLanguageLength = 31;

bool ContainsAny(const std::wstring& text, std::initializer_list<const wchar_t*> needles) {
    for (const wchar_t* needle : needles) {
        if (text.find(needle) != std::wstring::npos) {
            return true;
        }
    }
    return false;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

CommandLineOptions ParseCommandLine(const std::wstring& arguments) {
    CommandLineOptions options;
    options.silent = ContainsAny(arguments, {L"--silent", L"-silent", L"/silent"});
    options.capture = ContainsAny(arguments, {L"--capture", L"-capture", L"/capture"});

    size_t position = arguments.find(L"--lang");
    size_t switchLength = 6;
    if (position == std::wstring::npos) {
        position = arguments.find(L"-lang");
        switchLength = 5;
    }
    if (position != std::wstring::npos) {
        size_t start = position + switchLength;
        while (start < arguments.size() && (IsBlank(arguments[start]) || arguments[start] == L'=')) {
            ++start;
        }
        size_t end = start;
        while (end < arguments.size() && !IsBlank(arguments[end]) && end - start < kMaxLanguageLength) {
            ++end;
        }
        options.language = arguments.substr(start, end - start);
    }
    return options;
}

std::wstring StripProgramName(const std::wstring& commandLine) {
    size_t position = 0;
    if (!commandLine.empty() && commandLine[0] == L'"') {
        const size_t closing = commandLine.find(L'"', 1);
        position = closing == std::wstring::npos ? commandLine.size() : closing + 1;
    } else {
        while (position < commandLine.size() && !IsBlank(commandLine[position])) {
            ++position;
        }
    }
    while (position < commandLine.size() && IsBlank(commandLine[position])) {
        ++position;
    }
    return commandLine.substr(position);
}

}  // namespace tesselora
