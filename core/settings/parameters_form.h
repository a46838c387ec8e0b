#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/forms/parameters_dialog_layout.h"
#include "core/ports/dialogs.h"
#include "core/store/session_settings.h"

namespace korvan {

// One radio button of the parameters dialog and the setting behind it.
// The same row drives opening the dialog (the button is checked when the
// field holds one of `checkedWhen`) and the click (the field gets
// `storedValue`).
struct ParameterChoice {
    int control;
    std::string SessionSettings::*field;
    std::string_view storedValue;
    std::string_view checkedWhen[2];
};
std::span<const ParameterChoice> parameterChoices();

// The full-screen check box stores "2" when checked and "1" when not.
inline constexpr std::string_view kScreenModeWindow = "1";
inline constexpr std::string_view kScreenModeFull = "2";

// What the dialog shows when it opens.
struct ParametersOpening {
    std::string width;         // the width box's text (GBK)
    std::string height;        // the height box's text
    bool fullScreen = false;   // check box checked, and both boxes disabled
    std::vector<int> checked;  // the radio buttons to check; at most one a group
};

// The refusal for a typed resolution, or nullopt when it may be stored:
// either text empty or exactly one blank, then a width below 640 or a
// height below 480 (their leading decimal numbers, with a tolerance of
// 1e-7, so 640 and 480 pass).
std::optional<TextId> refuseResolution(std::string_view width, std::string_view height);

// The parameters dialog's logic: every click stores at once, the button
// stores only the resolution. GUI thread only; the references must outlive
// the form.
class ParametersForm {
public:
    ParametersForm(SessionSettings& settings, Dialogs& dialogs);

    ParametersOpening Open() const;

    // The check box was clicked into `checked`; returns whether the two
    // resolution boxes are enabled now.
    bool FullScreenClicked(bool checked);

    // A radio button was clicked: its field gets its value. An id that is
    // no radio button changes nothing.
    void RadioClicked(int control);

    // The button "保存主机连接参数". A refused resolution shows its message
    // and returns false (the dialog stays open); otherwise both texts are
    // stored exactly as typed and true tells the dialog to close.
    bool SaveParameters(std::string_view width, std::string_view height);

private:
    SessionSettings& settings;
    Dialogs& dialogs;
};

}  // namespace korvan
