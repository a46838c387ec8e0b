/*
 * Implements the parameters dialog over one table of radio choices. Opening reads each choice's
 * field through its member pointer to decide which buttons start checked, and a click writes that
 * choice's stored value through the same pointer. The full-screen box writes screenMode straight
 * into the shared SessionSettings. Saving runs refuseResolution first and shows any refusal
 * through Dialogs.
 */
#include "core/settings/parameters_form.h"

#include "core/store/text_rules.h"

namespace korvan {
namespace {

using S = SessionSettings;
// Each row names its control, the field it writes, the value a click stores and up to two values
// that check it on opening. Unused checkedWhen slots stay empty and are skipped. The session rows
// accept a lowercase or capitalised value on opening, but a click writes the capitalised one.
const ParameterChoice kChoices[] = {
    {kParamConsole, &S::sessionSwitch, "Console", {"console", "Console"}},
    {kParamAdmin, &S::sessionSwitch, "Admin", {"admin", "Admin"}},
    {kParamDepth15, &S::colourDepth, "15", {"15"}},
    {kParamDepth16, &S::colourDepth, "16", {"16"}},
    {kParamDepth24, &S::colourDepth, "24", {"24"}},
    {kParamDepth32, &S::colourDepth, "32", {"32"}},
    {kParamKeysLocal, &S::keyboardMode, "0", {"0"}},
    {kParamKeysRemote, &S::keyboardMode, "1", {"1"}},
    {kParamKeysFullScreen, &S::keyboardMode, "2", {"2"}},
    {kParamAudioLocal, &S::audioMode, "0", {"0"}},
    {kParamAudioRemote, &S::audioMode, "1", {"1"}},
    {kParamAudioNone, &S::audioMode, "2", {"2"}},
    {kParamDrivesOn, &S::driveMapping, "*", {"*"}},
    {kParamDrivesOff, &S::driveMapping, "0", {"0"}},
};

// Only the empty text and a single blank count here; two blanks go on to the numeric check.
bool blankOrEmpty(std::string_view text) { return text.empty() || text == " "; }

}  // namespace

std::span<const ParameterChoice> parameterChoices() { return kChoices; }

std::optional<TextId> refuseResolution(std::string_view width, std::string_view height) {
    if (blankOrEmpty(width) || blankOrEmpty(height)) return TextId::ResolutionIncomplete;
    // With the tolerance, 640 passes and 639.99999999 (less than 1e-7 below) passes too, while
    // 639.9 is refused.
    constexpr double kTolerance = 1e-7;
    if (textToNumber(width) < 640 - kTolerance || textToNumber(height) < 480 - kTolerance)
        return TextId::ResolutionTooSmall;
    return std::nullopt;
}

ParametersForm::ParametersForm(SessionSettings& sessionSettings, Dialogs& dialogsPort)
    : settings(sessionSettings), dialogs(dialogsPort) {}

ParametersOpening ParametersForm::Open() const {
    ParametersOpening opening;
    opening.width = settings.desktopWidth;
    opening.height = settings.desktopHeight;
    opening.fullScreen = settings.screenMode == kScreenModeFull;
    // A field that matches none of a row's values leaves its button unchecked; the break keeps a
    // row from adding its control twice.
    for (const auto& choice : kChoices) {
        const std::string& value = settings.*(choice.field);
        for (std::string_view when : choice.checkedWhen) {
            if (!when.empty() && value == when) {
                opening.checked.push_back(choice.control);
                break;
            }
        }
    }
    return opening;
}

bool ParametersForm::FullScreenClicked(bool checked) {
    // Returns the negation because a checked full-screen box disables both resolution boxes.
    settings.screenMode = std::string(checked ? kScreenModeFull : kScreenModeWindow);
    return !checked;
}

void ParametersForm::RadioClicked(int control) {
    for (const auto& choice : kChoices) {
        if (choice.control == control) {
            // The first row with this id wins; an unknown id falls through and changes nothing.
            settings.*(choice.field) = std::string(choice.storedValue);
            return;
        }
    }
}

bool ParametersForm::SaveParameters(std::string_view width, std::string_view height) {
    if (auto refusal = refuseResolution(width, height)) {
        dialogs.messageBox(text(*refusal), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
        return false;
    }
    // The typed text is stored, not the parsed number.
    settings.desktopWidth = std::string(width);
    settings.desktopHeight = std::string(height);
    return true;
}

}  // namespace korvan
