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
};

}  // namespace korvan::testing
