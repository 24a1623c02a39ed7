// tesselora.exe as installed elsewhere: what it imports at load time, that DLLs named like the
// libraries it uses, placed beside a copy of it, are never loaded, and where it logs when its
// own folder cannot be written.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/app.h"
#include "e2e/driver.h"
#include "overlay/overlay_window.h"
#include "test_support/test_files.h"

namespace tesselora::e2e {
namespace {

// DLLs that Windows always takes from the system folder (known DLLs, and common controls through
// the manifest): the only ones the executable may import at load time.
const char* const ALLOWED_IMPORTS[] = {
    "kernel32.dll", "user32.dll",   "gdi32.dll",    "advapi32.dll", "shell32.dll", "shlwapi.dll", "ole32.dll",
    "oleaut32.dll", "comdlg32.dll", "imm32.dll",    "shcore.dll",   "msvcrt.dll",  "comctl32.dll",
};

// The libraries the program uses that are not known DLLs: it must load them from the system
// folder itself. (shcore.dll is a known DLL on Windows; Wine's own shell32 imports it and takes a
// copy beside the executable, which no program can prevent, so it is not planted here.)
const wchar_t* const PLANTED_NAMES[] = {L"d2d1.dll", L"dwrite.dll", L"dwmapi.dll", L"windowscodecs.dll"};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The names of the DLLs a 64-bit PE file imports, at load time and delay-loaded, read from its
// import directories; empty when the file is not such an image.
std::vector<std::string> ImportedDllNames(const std::string& image) {
    auto read = [&image](size_t offset, auto& value) {
        if (offset > image.size() || image.size() - offset < sizeof(value)) return false;
        std::memcpy(&value, image.data() + offset, sizeof(value));
        return true;
    };
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS64 nt{};
    if (!read(0, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || !read(static_cast<size_t>(dos.e_lfanew), nt) ||
        nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
        return {};
    }
    const size_t sectionTable = static_cast<size_t>(dos.e_lfanew) + sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER) +
                                nt.FileHeader.SizeOfOptionalHeader;
    // A relative virtual address as a file offset, through the section that holds it.
    auto fileOffset = [&](DWORD rva, size_t& offset) {
        for (WORD i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
            IMAGE_SECTION_HEADER section{};
            if (!read(sectionTable + i * sizeof(IMAGE_SECTION_HEADER), section)) return false;
            const DWORD size = std::max(section.Misc.VirtualSize, section.SizeOfRawData);
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + size) {
                offset = rva - section.VirtualAddress + section.PointerToRawData;
                return offset < image.size();
            }
        }
        return false;
    };
    auto nameAt = [&](DWORD rva) {
        size_t offset = 0;
        if (!fileOffset(rva, offset)) return std::string("<unreadable name>");
        const size_t end = image.find('\0', offset);
        return image.substr(offset, end == std::string::npos ? std::string::npos : end - offset);
    };

    std::vector<std::string> names;
    const IMAGE_DATA_DIRECTORY& imports = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    size_t offset = 0;
    if (imports.VirtualAddress != 0 && fileOffset(imports.VirtualAddress, offset)) {
        for (IMAGE_IMPORT_DESCRIPTOR descriptor{}; read(offset, descriptor) && descriptor.Name != 0;
             offset += sizeof(descriptor)) {
            names.push_back(nameAt(descriptor.Name));
        }
    }
    const IMAGE_DATA_DIRECTORY& delayed = nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT];
    if (delayed.VirtualAddress != 0 && fileOffset(delayed.VirtualAddress, offset)) {
        for (IMAGE_DELAYLOAD_DESCRIPTOR descriptor{}; read(offset, descriptor) && descriptor.DllNameRVA != 0;
             offset += sizeof(descriptor)) {
            names.push_back(nameAt(descriptor.DllNameRVA));
        }
    }
    return names;
}

bool IsAllowedImport(const std::string& name) {
    const std::string lower = Lower(name);
    return lower.rfind("api-ms-win-", 0) == 0 ||
           std::find(std::begin(ALLOWED_IMPORTS), std::end(ALLOWED_IMPORTS), lower) != std::end(ALLOWED_IMPORTS);
}

std::filesystem::path ExecutablePath() { return std::filesystem::path(AppDirectory()) / TESSELORA_EXE_NAME; }

TEST(ExecutableImports, OnlyDllsTheSystemAlwaysTakesFromItsOwnFolder) {
    const std::string image = testing_support::ReadBytes(ExecutablePath());
    const std::vector<std::string> names = ImportedDllNames(image);
    // The reader sees the imports every Windows program has, so an empty list cannot pass.
    ASSERT_NE(std::find_if(names.begin(), names.end(), [](const auto& n) { return Lower(n) == "kernel32.dll"; }),
              names.end());
    ASSERT_NE(std::find_if(names.begin(), names.end(), [](const auto& n) { return Lower(n) == "user32.dll"; }),
              names.end());
    for (const std::string& name : names) {
        EXPECT_TRUE(IsAllowedImport(name)) << name << " is imported at load time and may be planted beside the "
                                           << "executable; load it through core::LoadSystemLibrary instead";
    }
}

// A copy of the program with its resources in a folder of its own, removed at the end.
class InstalledCopyTest : public FreshStartTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FreshStartTest::SetUp());
        std::filesystem::copy_file(ExecutablePath(), Exe());
        std::filesystem::copy(std::filesystem::path(AppDirectory()) / L"resources", m_folder / L"resources",
                              std::filesystem::copy_options::recursive);
    }

    std::filesystem::path Exe() const { return m_folder / TESSELORA_EXE_NAME; }

    testing_support::TempFolder m_copy;
    const std::filesystem::path m_folder = m_copy.Path();
};

using DllPlantingTest = InstalledCopyTest;

TEST_F(DllPlantingTest, LibrariesPlantedBesideTheExecutableAreNeverLoaded) {
    const std::filesystem::path folder = m_folder;
    const std::filesystem::path exe = Exe();
    const std::filesystem::path probe = std::filesystem::path(AppDirectory()) / L"planted_probe.dll";
    ASSERT_TRUE(std::filesystem::exists(probe));
    for (const wchar_t* name : PLANTED_NAMES) {
        std::filesystem::copy_file(probe, folder / name);
    }

    {
        // Not silent, so every window the program opens at start opens; then the overlay, which
        // draws with Direct2D and DirectWrite, so the libraries are in use before the program ends.
        AppProcess app(L"", exe.wstring());
        ASSERT_TRUE(app.Started());
        HWND hidden = WaitForHiddenWindow(20s);
        ASSERT_NE(hidden, nullptr) << "the program did not start beside the planted DLLs";
        PostMessageW(hidden, App::kCaptureRequestMsg, static_cast<WPARAM>(AppCaptureMode::Region), 0);
        HWND overlay = WaitForShownOverlay(10s);
        ASSERT_NE(overlay, nullptr);
        PumpMessagesFor(500ms);
        PostMessageW(overlay, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_TRUE(WaitUntil([&] { return !testing_support::ShowsOnScreen(overlay); }, 10s));
        EXPECT_TRUE(app.RequestClose());
        DWORD exitCode = 1;
        EXPECT_TRUE(app.WaitForExit(20s, &exitCode));
        EXPECT_EQ(exitCode, 0u);
    }

    const std::string log = testing_support::ReadBytes(folder / L"tesselora_debug.log");
    EXPECT_NE(log.find(kStartupCompleteLine), std::string::npos) << log;
    for (const wchar_t* name : PLANTED_NAMES) {
        std::filesystem::path marker = folder / name;
        marker += L".loaded";
        EXPECT_FALSE(std::filesystem::exists(marker)) << marker.string() << ": the planted DLL was loaded";
    }
}

using LogLocationTest = InstalledCopyTest;

TEST_F(LogLocationTest, ALogThatCannotBeWrittenBesideTheExecutableGoesToLocalAppData) {
    // A folder where the log file should be stands for a folder the user may not write to.
    ASSERT_TRUE(std::filesystem::create_directory(m_folder / L"tesselora_debug.log"));
    wchar_t localAppData[MAX_PATH] = {};
    ASSERT_TRUE(GetEnvironmentVariableW(L"LOCALAPPDATA", localAppData, MAX_PATH) > 0);
    const std::filesystem::path fallback =
        std::filesystem::path(localAppData) / L"Tesselora" / L"tesselora_debug.log";
    std::error_code ignored;
    std::filesystem::remove(fallback, ignored);

    {
        AppProcess app(L"--silent", Exe().wstring());
        ASSERT_TRUE(app.Started());
        ASSERT_TRUE(WaitUntil(
            [&] { return testing_support::ReadBytes(fallback).find(kStartupCompleteLine) != std::string::npos; },
            20s))
            << "no start-up log at " << fallback.string();
        EXPECT_TRUE(app.RequestClose());
        EXPECT_TRUE(app.WaitForExit(20s));
    }
    const std::string log = testing_support::ReadBytes(fallback);
    EXPECT_NE(log.find("Tesselora started"), std::string::npos);
    EXPECT_NE(log.find("App message loop ended"), std::string::npos);
    std::filesystem::remove(fallback, ignored);
}

}  // namespace
}  // namespace tesselora::e2e
