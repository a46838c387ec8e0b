#pragma once

#include <string_view>

#include "core/forms/startup_password_dialog_layout.h"
#include "core/ports/dialogs.h"
#include "core/store/session_settings.h"

namespace korvan {

// The values of `skin`: the classic system look, or the skin. Any other
// value, the empty default included, also keeps the skin.
const std::string& ClassicSkinName();  // "经典", GBK
inline constexpr std::string_view kWin8SkinName = "Win8";
// True when the next start keeps the skin.
bool SkinIsOn(const SessionSettings& settings);

// "启动密码" and "皮肤设置": each changes SessionSettings in memory only
// and says so; the choice takes effect at the next start, once saved. GUI
// thread only; the references must outlive the commands.
class SettingsCommands {
public:
    SettingsCommands(SessionSettings& settings, Dialogs& dialogs);

    // The dialog's button: an empty password is noted but accepted; the
    // start-up check is turned on with the typed text. The dialog closes.
    void SetStartupPassword(std::string_view typed);
    // "取消密码启动": turns the check off and keeps the old password, or
    // says that there is nothing to cancel.
    void CancelStartupPassword();
    // "找回启动密码": where to send Remote.db.
    void ShowPasswordRecovery();
    // "经典" and "Win8".
    void ChooseClassicSkin();
    void ChooseWin8Skin();

private:
    void notice(TextId id);

    SessionSettings& settings;
    Dialogs& dialogs;
};

}  // namespace korvan
