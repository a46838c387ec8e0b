#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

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

    // Shows a modal dialog titled `title` (GBK) in which the user picks one
    // or several files to import; `pattern` as above, several patterns
    // joined by ";". The chosen paths, or none when the user cancelled. A
    // path may also name a folder, whose files the caller looks through.
    // Remembers the folder as chooseFileToOpen does.
    virtual std::vector<std::filesystem::path> chooseFilesToImport(std::string_view title,
                                                                   std::string_view pattern) = 0;

    // Shows a modal save dialog titled `title` (GBK) offering files named by
    // `pattern` (such as "*.csv"), which asks before an existing file is
    // replaced; with `folder` it picks a folder instead (made when missing
    // is up to the caller). The path, or nullopt when the user cancelled.
    virtual std::optional<std::filesystem::path> chooseExportTarget(std::string_view title,
                                                                    std::string_view pattern,
                                                                    bool folder) = 0;
};

}  // namespace korvan
