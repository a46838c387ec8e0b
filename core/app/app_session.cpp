#include "core/app/app_session.h"

#include <utility>

#include "core/base/texts.h"

namespace korvan {

AppSession::AppSession(SessionPorts sessionPorts, SessionOptions options)
    : ports(sessionPorts),
      store(ports.platform.files, std::move(options.databasePath)),
      builder(sessionSettings, ports.platform.files, ports.platform.places, ports.platform.registry,
              ports.platform.protection, ports.platform.counter),
      connect(hostList, sessionSettings, builder, ports.dialogs, ports.platform.processes),
      closer(ports.dialogs, ports.platform.processes),
      onlineChecker(hostList, cellColours, ports.timers, ports.gui, ports.platform.connector),
      schedule(onlineChecker),
      appShell(AppShell::Ports{ports.dialogs, ports.timers, ports.platform.processes, ports.window,
                               *this},
               store, sessionSettings, hostList, std::move(options.executableName),
               std::move(options.importFolder)),
      hostCommands(hostList, cellColours, ports.dialogs, schedule),
      importCommand(hostList, cellColours, ports.picker, ports.platform.files, schedule,
                    options.importLineEnds),
      locator(hostList, ports.controls),
      sortCommands(hostList, ports.dialogs, ports.controls),
      parametersForm(sessionSettings, ports.dialogs),
      settingsCommands(sessionSettings, ports.dialogs),
      protection(DatabaseProtection::Ports{ports.dialogs, ports.platform.keyVault,
                                           ports.platform.processes,
                                           [this](Command command, bool checked) {
                                               this->ports.window.setMenuItemChecked(command,
                                                                                     checked);
                                           }},
                 store, appShell, sessionSettings, hostList, options.kdf) {
    appShell.setKeyRequest(
        [this](std::string_view sealed) { return protection.keyAtStart(sealed); });
}

AppSession::~AppSession() { onlineChecker.stop(); }

StartupOutcome AppSession::setUp() {
    StartupOutcome outcome = appShell.setUp();
    if (outcome == StartupOutcome::Ready) protection.showMarks();
    return outcome;
}

void AppSession::showHelp(TextId help) {
    ports.dialogs.messageBox(text(help), Dialogs::Icon::Information, Dialogs::Buttons::Ok);
}

void AppSession::run(Command command) {
    if (leaving) return;
    switch (command) {
        case Command::Connect:
            connect.connectHostChosen();
            break;
        case Command::AddHost:
            ports.window.openHostDialog(AddHostForm());
            break;
        case Command::EditHost:
            if (auto form = hostCommands.EditHost()) ports.window.openHostDialog(*form);
            break;
        case Command::DeleteHost:
            hostCommands.DeleteHost();
            break;
        case Command::ConnectAll:
            connect.connectAllChosen();
            break;
        case Command::CloseAll:
            closer.CloseAllSessions();
            break;
        case Command::Import:
            importCommand.ImportHosts();
            break;
        case Command::DeleteAll:
            hostCommands.DeleteAllHosts();
            break;
        case Command::Refresh:
            hostCommands.RefreshList();
            break;
        case Command::SaveNow:
            appShell.saveNow();
            break;
        case Command::Parameters:
            ports.window.openParametersDialog();
            break;
        case Command::SortStart:
            sortCommands.EnterSortMode();
            break;
        case Command::SortEnd:
            sortCommands.LeaveSortMode();
            break;
        case Command::SetPassword:
            ports.window.openStartupPasswordDialog();
            break;
        case Command::CancelPassword:
            if (protection.handlesPasswordItems()) {
                protection.CancelStartupPassword();
            } else {
                settingsCommands.CancelStartupPassword();
            }
            break;
        case Command::RecoverPassword:
            if (protection.handlesPasswordItems()) {
                protection.ShowPasswordRecovery();
            } else {
                settingsCommands.ShowPasswordRecovery();
            }
            break;
        case Command::ProtectDatabase:
            protection.ProtectDatabase();
            break;
        case Command::RememberOnThisComputer:
            protection.RememberOnThisComputer();
            break;
        case Command::HelpUsage:
            showHelp(TextId::HelpUsage);
            break;
        case Command::HelpImport:
            showHelp(TextId::HelpImport);
            break;
        case Command::HelpAbout:
            showHelp(TextId::HelpAbout);
            break;
        case Command::SkinClassic:
            settingsCommands.ChooseClassicSkin();
            break;
        case Command::SkinWin8:
            settingsCommands.ChooseWin8Skin();
            break;
        case Command::TrayShow:
            appShell.showProgram();
            break;
        case Command::TrayExit:
            // No save and no closing sequence: the close box is the way out
            // that keeps changes. A batch connect that is waiting between two
            // hosts starts no further client once the window is gone.
            if (appShell.confirmExit()) {
                leaving = true;
                connect.abandonBatches();
                ports.window.destroyWindow();
            }
            break;
        case Command::QuickLocate:
            locator.QuickLocate(ports.window.searchText());
            break;
        case Command::Count_:
            break;
    }
}

bool AppSession::mayClose() { return appShell.mayClose(); }

void AppSession::sessionEnding() { appShell.sessionEnding(); }

void AppSession::onlineCheckTick() {
    if (!hostList.sortMode()) ports.platform.processes.trimWorkingSet();
    onlineChecker.tick();
}

void AppSession::windowStateTick() { appShell.windowStateTick(); }

void AppSession::positionChanged() { appShell.positionChanged(); }

void AppSession::listDoubleClicked() { connect.listDoubleClicked(); }

void AppSession::listRightClicked() {
    if (!hostList.sortMode()) ports.window.popUpMenu(MenuId::Hosts);
}

bool AppSession::listKeyDown(int virtualKey) {
    bool used = hostList.sortMode() && (virtualKey == kKeyUp || virtualKey == kKeyDown);
    sortCommands.keyDown(virtualKey);
    return used;
}

void AppSession::trayLeftReleased() { appShell.restoreFromTray(); }

void AppSession::trayRightReleased() { ports.window.popUpMenu(MenuId::Tray); }

void AppSession::keyReported(int keyCode) {
    if (leaving) return;
    locator.keyReported(keyCode, ports.window.searchText());
}

std::optional<WindowPosition> AppSession::searchBoxFocused(const WindowRect& mainWindow) {
    return locator.searchBoxFocused(mainWindow);
}

bool AppSession::submitHost(const HostForm& form, const HostFields& typed) {
    return hostCommands.SubmitHost(form, typed);
}

void AppSession::setStartupPassword(std::string_view typed) {
    if (protection.handlesPasswordItems()) {
        protection.ChangePassword(typed);
    } else {
        settingsCommands.SetStartupPassword(typed);
    }
}

void AppSession::colourLoadedNote(int row) {
    cellColours.setCellColour(row, kColumnNote, kColourBlue, kColourWhite);
}

void AppSession::markCheckerIdle() { onlineChecker.arm(); }

void AppSession::stopChecker() { onlineChecker.stop(); }

}  // namespace korvan
