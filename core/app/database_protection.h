#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/app_shell.h"
#include "core/forms/main_window_layout.h"
#include "core/ports/dialogs.h"
#include "core/ports/key_vault.h"
#include "core/ports/processes.h"
#include "core/store/config_store.h"
#include "core/store/host_list.h"
#include "core/store/sealed_envelope.h"
#include "core/store/session_settings.h"

namespace korvan {

// The protected Remote.db as the window shows it: the password asked at
// start-up (or the key this computer keeps), "加密数据库" on and off,
// "在本机记住密码", and what the three start-up password items do while
// the file is protected. For an unprotected file the start-up password
// items keep their own behaviour: the session asks handles*() first.
// GUI thread only; every reference must outlive it.
class DatabaseProtection {
public:
    struct Ports {
        Dialogs& dialogs;
        KeyVault& vault;
        Processes& processes;
        // Shows or clears a menu item's check mark.
        std::function<void(Command, bool)> markItem;
        // The file is no longer protected: what was kept in memory on the
        // strength of its password (the accounts' cached passwords) goes.
        std::function<void()> protectionRemoved = {};
    };

    // `params`: the key derivation a newly protected file asks for.
    DatabaseProtection(Ports ports, ConfigStore& store, AppShell& shell, SessionSettings& settings,
                       HostList& hosts, KdfParams params);

    // The store's key request at start-up: the key this computer keeps for
    // the file when it opens it, else the password asked in the start-up
    // password's box (WrongPassword when cancelled or wrong). An unreadable
    // header is refused before anything is asked.
    Result<FileKey> keyAtStart(std::string_view sealed);

    // The store's key request for a file another program protected while
    // the window had it open (or protected anew): the key this computer
    // keeps for it when that opens it, else its password asked in a masked
    // box that says why. WrongPassword when cancelled or wrong.
    Result<FileKey> keyForCopy(std::string_view sealed);

    // Both check marks as they are now.
    void showMarks();

    // "加密数据库": protects (password twice, one warning, saved at once) or,
    // when protected, offers to remove the protection (the password again,
    // then saved in the old format).
    void ProtectDatabase();
    // "在本机记住密码": keeps the file key on this computer, or forgets it.
    void RememberOnThisComputer();

    // Whether the start-up password items are this class's now: while the
    // file is protected.
    bool handlesPasswordItems() const { return store.isProtected(); }
    // "设置密码"'s button while protected: the typed text becomes the
    // password (asked once more to confirm), saved at once.
    void ChangePassword(std::string_view typed);
    // "取消密码启动" and "找回启动密码" while protected.
    void CancelStartupPassword();
    void ShowPasswordRecovery();

    bool remembered() const { return keptHere; }

private:
    // The key this computer keeps for the file when it opens it.
    std::optional<FileKey> keptKeyFor(std::string_view sealed, const std::string& id);
    void notice(TextId id, Dialogs::Icon icon = Dialogs::Icon::Information);
    // Asks for a new password twice; false (after saying why) when it was
    // cancelled, refused (refuseProtectionPassword()) or not the same
    // twice. `typed` holds it.
    bool askNewPassword(std::string& typed);
    bool acceptable(std::string_view password);
    void protect();
    void removeProtection();

    Ports ports;
    ConfigStore& store;
    AppShell& shell;
    SessionSettings& settings;
    HostList& hosts;
    KdfParams kdf;
    // This computer keeps the key of the file as it is now.
    bool keptHere = false;
};

}  // namespace korvan
