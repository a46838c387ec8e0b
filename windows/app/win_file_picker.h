#pragma once

#include <windows.h>

#include <filesystem>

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

private:
    HWND owner = nullptr;
    std::filesystem::path folder;
};

}  // namespace korvan
