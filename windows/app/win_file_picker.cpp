#include "windows/app/win_file_picker.h"

#include <commdlg.h>

#include <cwchar>
#include <string>

#include "windows/app/wide_text.h"

namespace korvan {

std::optional<std::filesystem::path> WinFilePicker::chooseFileToOpen(std::string_view title,
                                                                     std::string_view pattern) {
    std::wstring caption = wideFromGbk(title);
    std::wstring wildcard = wideFromGbk(pattern);
    // The filter is pairs of zero-terminated texts, ended by an empty one:
    // the pattern shown and the pattern applied are the same here.
    std::wstring filter = wildcard + L'\0' + wildcard + L'\0' + L'\0';
    std::wstring file(32768, L'\0');
    wildcard.copy(file.data(), wildcard.size());
    std::wstring start = folder.wstring();

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    dialog.lpstrTitle = caption.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetOpenFileNameW(&dialog)) return std::nullopt;
    std::filesystem::path chosen(file.c_str());
    folder = chosen.parent_path();
    return chosen;
}

std::vector<std::filesystem::path> WinFilePicker::chooseFilesToImport(std::string_view title,
                                                                      std::string_view pattern) {
    std::vector<std::filesystem::path> chosen;
    if (!nextImports.empty()) {
        chosen = nextImports.front();
        nextImports.pop_front();
        return chosen;
    }
    std::wstring caption = wideFromGbk(title);
    std::wstring wildcard = wideFromGbk(pattern);
    std::wstring filter = wildcard + L'\0' + wildcard + L'\0' + L'\0';
    std::wstring buffer(65536, L'\0');
    std::wstring start = folder.wstring();
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    dialog.lpstrTitle = caption.c_str();
    dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                   OFN_ALLOWMULTISELECT | OFN_EXPLORER;
    if (!GetOpenFileNameW(&dialog)) return chosen;
    // One file comes back as its full path; several as the folder, then
    // each name, every part ended by a zero and the list by two.
    const wchar_t* part = buffer.c_str();
    std::filesystem::path first(part);
    part += wcslen(part) + 1;
    if (*part == L'\0') {
        chosen.push_back(first);
    } else {
        for (; *part != L'\0'; part += wcslen(part) + 1) chosen.push_back(first / part);
    }
    folder = chosen.front().parent_path();
    return chosen;
}

std::optional<std::filesystem::path> WinFilePicker::chooseExportTarget(std::string_view title,
                                                                       std::string_view pattern,
                                                                       bool wantFolder) {
    if (!nextExportTargets.empty()) {
        auto chosen = nextExportTargets.front();
        nextExportTargets.pop_front();
        return chosen;
    }
    std::wstring caption = wideFromGbk(title);
    std::wstring wildcard = wideFromGbk(pattern);
    std::wstring filter = wildcard + L'\0' + wildcard + L'\0' + L'\0';
    std::wstring file(32768, L'\0');
    std::wstring start = folder.wstring();
    // The extension the save dialog adds to a bare name ("csv").
    std::wstring extension = wildcard.substr(wildcard.find_last_of(L'.') + 1);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // A folder is typed as a new name, which the export then makes.
    dialog.lpstrFilter = wantFolder ? nullptr : filter.c_str();
    dialog.lpstrDefExt = wantFolder ? nullptr : extension.c_str();
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
    dialog.lpstrTitle = caption.c_str();
    dialog.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                   (wantFolder ? 0 : OFN_OVERWRITEPROMPT);
    if (!GetSaveFileNameW(&dialog)) return std::nullopt;
    return std::filesystem::path(file.c_str());
}

}  // namespace korvan
