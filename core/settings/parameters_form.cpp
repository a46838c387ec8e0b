#include "core/settings/parameters_form.h"

#include "core/store/text_rules.h"

namespace korvan {
namespace {

using K = ControlKind;

constexpr ControlLayout kParametersControls[] = {
    {kParamBanner, K::Picture, kNoText, 3, 8, 445, 88},
    {kParamResolutionGroup, K::GroupBox, TextId::ParamResolutionGroup, 0, 97, 445, 56},
    {kParamWidthLabel, K::Label, TextId::ParamWidthLabel, 9, 121, 47, 24},
    {kParamWidth, K::Edit, kNoText, 50, 121, 55, 25, 4, true},
    {kParamHeightLabel, K::Label, TextId::ParamHeightLabel, 115, 121, 48, 24},
    {kParamHeight, K::Edit, kNoText, 156, 121, 55, 25, 4, true},
    {kParamFullScreen, K::CheckBox, TextId::ParamFullScreen, 232, 122, 164, 24},
    {kParamSessionGroup, K::GroupBox, TextId::ParamSessionGroup, 0, 160, 445, 56},
    {kParamConsole, K::Radio, TextId::ParamSessionConsole, 8, 184, 160, 24, 0, false, true},
    {kParamAdmin, K::Radio, TextId::ParamSessionAdmin, 232, 184, 160, 24},
    {kParamDepthGroup, K::GroupBox, TextId::ParamDepthGroup, 0, 224, 445, 56},
    {kParamDepth15, K::Radio, TextId::ParamDepth15, 8, 246, 100, 24, 0, false, true},
    {kParamDepth16, K::Radio, TextId::ParamDepth16, 123, 246, 100, 24},
    {kParamDepth24, K::Radio, TextId::ParamDepth24, 232, 246, 100, 24},
    {kParamDepth32, K::Radio, TextId::ParamDepth32, 339, 246, 100, 24},
    {kParamKeysGroup, K::GroupBox, TextId::ParamKeysGroup, 0, 288, 445, 56},
    {kParamKeysLocal, K::Radio, TextId::ParamLocalComputer, 8, 309, 100, 24, 0, false, true},
    {kParamKeysRemote, K::Radio, TextId::ParamRemoteServer, 123, 309, 100, 24},
    {kParamKeysFullScreen, K::Radio, TextId::ParamKeysFullScreen, 232, 309, 100, 24},
    {kParamAudioGroup, K::GroupBox, TextId::ParamAudioGroup, 0, 352, 445, 56},
    {kParamAudioLocal, K::Radio, TextId::ParamLocalComputer, 8, 376, 100, 24, 0, false, true},
    {kParamAudioRemote, K::Radio, TextId::ParamRemoteServer, 123, 376, 100, 24},
    {kParamAudioNone, K::Radio, TextId::ParamAudioNone, 232, 376, 100, 24},
    {kParamDrivesGroup, K::GroupBox, TextId::ParamDrivesGroup, -1, 416, 445, 56},
    {kParamDrivesOn, K::Radio, TextId::ParamDrivesOn, 7, 437, 100, 24, 0, false, true},
    {kParamDrivesOff, K::Radio, TextId::ParamDrivesOff, 122, 437, 100, 24},
    {kParamDrivesNote, K::Label, TextId::ParamDrivesNote, 241, 431, 200, 36},
    {kParamSave, K::Button, TextId::ParamSaveButton, 167, 478, 128, 32},
};

constexpr FormLayout kParametersLayout{TextId::MenuParameterSettings, 452, 545, kParametersControls,
                                       kParamWidth};

using S = SessionSettings;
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

bool blankOrEmpty(std::string_view text) { return text.empty() || text == " "; }

}  // namespace

const FormLayout& ParametersDialogLayout() { return kParametersLayout; }

std::span<const ParameterChoice> parameterChoices() { return kChoices; }

std::optional<TextId> refuseResolution(std::string_view width, std::string_view height) {
    if (blankOrEmpty(width) || blankOrEmpty(height)) return TextId::ResolutionIncomplete;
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
    settings.screenMode = std::string(checked ? kScreenModeFull : kScreenModeWindow);
    return !checked;
}

void ParametersForm::RadioClicked(int control) {
    for (const auto& choice : kChoices) {
        if (choice.control == control) {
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
    settings.desktopWidth = std::string(width);
    settings.desktopHeight = std::string(height);
    return true;
}

}  // namespace korvan
