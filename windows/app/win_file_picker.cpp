#include "windows/app/win_file_picker.h"

#include <commdlg.h>

#include <cwchar>
#include <string>

#include "windows/app/wide_text.h"

namespace korvan {

namespace {

// What the three dialogs share: the texts the dialog's fields point into,
// which live as long as it does, and the fields set alike for all of them.
struct FileDialog {
    FileDialog(HWND owner, const std::filesystem::path& folder, std::string_view title,
               std::string_view pattern, std::size_t room)
        : caption(wideFromGbk(title)),
          wildcard(wideFromGbk(pattern)),
          // Pairs of zero-terminated texts, ended by an empty one: the
          // pattern shown and the pattern applied are the same here.
          filter(wildcard + L'\0' + wildcard + L'\0' + L'\0'),
          file(room, L'\0'),
          start(folder.wstring()) {
        fields.lStructSize = sizeof fields;
        fields.hwndOwner = owner;
        fields.lpstrFilter = filter.c_str();
        fields.lpstrFile = file.data();
        fields.nMaxFile = static_cast<DWORD>(file.size());
        fields.lpstrInitialDir = start.empty() ? nullptr : start.c_str();
        fields.lpstrTitle = caption.c_str();
        fields.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    }
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    std::wstring caption, wildcard, filter, file, start;
    OPENFILENAMEW fields{};
};

}  // namespace

std::optional<std::filesystem::path> WinFilePicker::chooseFileToOpen(std::string_view title,
                                                                     std::string_view pattern) {
    FileDialog dialog(owner, folder, title, pattern, 32768);
    dialog.wildcard.copy(dialog.file.data(), dialog.wildcard.size());
    dialog.fields.Flags |= OFN_FILEMUSTEXIST;
    if (!GetOpenFileNameW(&dialog.fields)) return std::nullopt;
    std::filesystem::path chosen(dialog.file.c_str());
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
    FileDialog dialog(owner, folder, title, pattern, 65536);
    dialog.fields.Flags |= OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT | OFN_EXPLORER;
    if (!GetOpenFileNameW(&dialog.fields)) return chosen;
    // One file comes back as its full path; several as the folder, then
    // each name, every part ended by a zero and the list by two.
    const wchar_t* part = dialog.file.c_str();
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
    FileDialog dialog(owner, folder, title, pattern, 32768);
    // The extension the save dialog adds to a bare name ("csv").
    std::wstring extension = dialog.wildcard.substr(dialog.wildcard.find_last_of(L'.') + 1);
    // A folder is typed as a new name, which the export then makes.
    if (wantFolder) {
        dialog.fields.lpstrFilter = nullptr;
    } else {
        dialog.fields.lpstrDefExt = extension.c_str();
        dialog.fields.Flags |= OFN_OVERWRITEPROMPT;
    }
    if (!GetSaveFileNameW(&dialog.fields)) return std::nullopt;
    return std::filesystem::path(dialog.file.c_str());
}

}  // namespace korvan
