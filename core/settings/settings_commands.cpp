/*
 * Carries out the start-up password and skin menu commands: each writes SessionSettings, then
 * reports through one information box. The classic skin name is converted to GBK once and shared,
 * and SkinIsOn compares against it, so any other value keeps the skin.
 */
#include "core/settings/settings_commands.h"

#include "core/base/gbk.h"

namespace korvan {
namespace {

constexpr std::string_view kAuthOn = "1";
constexpr std::string_view kAuthOff = "0";

}  // namespace

const std::string& ClassicSkinName() {
    // Static local, converted on first use; later calls return the same string.
    static const std::string name = gbk("经典");
    return name;
}

bool SkinIsOn(const SessionSettings& settings) { return settings.skin != ClassicSkinName(); }

SettingsCommands::SettingsCommands(SessionSettings& sessionSettings, Dialogs& dialogsPort)
    : settings(sessionSettings), dialogs(dialogsPort) {}

void SettingsCommands::notice(TextId id) {
    dialogs.messageBox(text(id), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

void SettingsCommands::SetStartupPassword(std::string_view typed) {
    // An empty password only adds a notice before the confirmation; it is still stored and turns
    // the check on.
    if (typed.empty()) notice(TextId::PasswordEmptyNotice);
    settings.startupAuth = std::string(kAuthOn);
    settings.startupPassword = std::string(typed);
    notice(TextId::PasswordSet);
}

void SettingsCommands::CancelStartupPassword() {
    // Only exactly "1" counts as on; turning the check off leaves startupPassword as it is.
    if (settings.startupAuth != kAuthOn) {
        notice(TextId::PasswordNotSet);
        return;
    }
    settings.startupAuth = std::string(kAuthOff);
    notice(TextId::PasswordCancelled);
}

void SettingsCommands::ShowPasswordRecovery() { notice(TextId::PasswordRecovery); }

void SettingsCommands::ChooseClassicSkin() {
    settings.skin = ClassicSkinName();
    notice(TextId::SkinClassicChosen);
}

void SettingsCommands::ChooseWin8Skin() {
    settings.skin = std::string(kWin8SkinName);
    notice(TextId::SkinWin8Chosen);
}

}  // namespace korvan
