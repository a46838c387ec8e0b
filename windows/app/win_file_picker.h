#pragma once

#include <windows.h>

#include <deque>
#include <filesystem>
#include <vector>

#include "core/ports/file_picker.h"

namespace korvan {

// The system's open-file dialog. It starts in `firstFolder` and afterwards
// in the folder of the file chosen last. GUI thread only.
class WinFilePicker final : public FilePicker {
public:
    explicit WinFilePicker(std::filesystem::path firstFolder) : folder(std::move(firstFolder)) {}
    void setOwner(HWND window) { owner = window; }

    std::optional<std::filesystem::path> chooseFileToOpen(std::string_view title,
                                                          std::string_view pattern) override;
    std::vector<std::filesystem::path> chooseFilesToImport(std::string_view title,
                                                           std::string_view pattern) override;
    std::optional<std::filesystem::path> chooseExportTarget(std::string_view title,
                                                            std::string_view pattern,
                                                            bool folder) override;

    // Answers for the import's and the export's dialogs, queued in advance by
    // window tests: a queued answer is taken instead of showing the dialog.
    std::deque<std::vector<std::filesystem::path>> nextImports;
    std::deque<std::optional<std::filesystem::path>> nextExportTargets;

private:
    HWND owner = nullptr;
    std::filesystem::path folder;
};

}  // namespace korvan
