#include "windows/app/win_file_picker.h"

#include <commdlg.h>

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

}  // namespace korvan
