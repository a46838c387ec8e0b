#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace korvan {

// The open-file dialog of the main window. GUI thread only.
class FilePicker {
public:
    virtual ~FilePicker() = default;

    // Shows a modal open-file dialog titled `title` (GBK) whose file-name box
    // and filter both hold `pattern` (such as "*.txt"). It starts in the
    // folder the previous dialog ended in, the user's desktop the first
    // time. The chosen file's full path, or nullopt when the user cancelled.
    virtual std::optional<std::filesystem::path> chooseFileToOpen(std::string_view title,
                                                                  std::string_view pattern) = 0;
};

}  // namespace korvan
