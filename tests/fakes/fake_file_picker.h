#pragma once

#include <deque>
#include <string>
#include <vector>

#include "core/ports/file_picker.h"

namespace korvan::testing {

// An open-file dialog whose choices are queued in advance; an empty queue
// is a cancelled dialog.
class FakeFilePicker : public FilePicker {
public:
    struct Call {
        std::string title;
        std::string pattern;
    };
    std::deque<std::optional<std::filesystem::path>> choices;
    std::vector<Call> calls;

    std::optional<std::filesystem::path> chooseFileToOpen(std::string_view title,
                                                          std::string_view pattern) override {
        calls.push_back({std::string(title), std::string(pattern)});
        if (choices.empty()) return std::nullopt;
        auto choice = choices.front();
        choices.pop_front();
        return choice;
    }

    // The import's choices (an empty list is a cancelled dialog) and the
    // export's targets, each queue answering its own dialog.
    std::deque<std::vector<std::filesystem::path>> importChoices;
    std::deque<std::optional<std::filesystem::path>> exportTargets;
    std::vector<bool> exportAskedFolder;

    std::vector<std::filesystem::path> chooseFilesToImport(std::string_view title,
                                                           std::string_view pattern) override {
        calls.push_back({std::string(title), std::string(pattern)});
        if (importChoices.empty()) return {};
        auto choice = importChoices.front();
        importChoices.pop_front();
        return choice;
    }

    std::optional<std::filesystem::path> chooseExportTarget(std::string_view title,
                                                            std::string_view pattern,
                                                            bool folder) override {
        calls.push_back({std::string(title), std::string(pattern)});
        exportAskedFolder.push_back(folder);
        if (exportTargets.empty()) return std::nullopt;
        auto target = exportTargets.front();
        exportTargets.pop_front();
        return target;
    }
};

}  // namespace korvan::testing
