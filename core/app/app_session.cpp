#include "core/app/app_session.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "core/base/texts.h"
#include "core/settings/setting_rules.h"

namespace korvan {

AppSession::AppSession(SessionPorts sessionPorts, SessionOptions options)
    : ports(sessionPorts),
      rowFilter(hostList),
      store(ports.platform.files, std::move(options.databasePath)),
      builder(sessionSettings, ports.platform.files, ports.platform.places, ports.platform.registry,
              ports.platform.protection, ports.platform.counter),
      profileCleanup(ports.platform.files, ports.platform.places),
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
      locator(hostList, ports.controls, &rowFilter),
      sortCommands(hostList, ports.dialogs, ports.controls, &rowFilter),
      batchCommands(hostList, cellColours, ports.dialogs),
      transferCommands(
          {ports.picker, ports.platform.files, ports.dialogs, ports.platform.protection}, hostList,
          cellColours, schedule, sessionSettings),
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
    transferCommands.setDatabaseKey([this] { return store.fileKey(); });
    store.setCopyKeyRequest(
        [this](std::string_view sealed) { return protection.keyForCopy(sealed); });
    rowFilter.setObserver(this);
    onlineChecker.setListener({{}, {}, [this] { this->ports.window.checkBatchApplied(); }});
    // Registered before any view, so that the colours have followed their
    // rows by the time a view repaints them.
    hostList.addObserver(&cellColours);
    connect.followClients(ports.gui, profileCleanup);
}

AppSession::~AppSession() {
    hostList.removeObserver(&cellColours);
    rowFilter.setObserver(nullptr);
    onlineChecker.stop();
    // The clients started a minute ago or earlier have read their profiles;
    // the others' go at a later start.
    profileCleanup.removeReadProfiles();
}

StartupOutcome AppSession::setUp() {
    StartupOutcome outcome = appShell.setUp();
    if (outcome == StartupOutcome::Ready) {
        // Profiles of earlier runs: their clients have long read them.
        profileCleanup.removeStaleProfiles();
        protection.showMarks();
        applyCheckSettings();
    }
    return outcome;
}

void AppSession::applyCheckSettings() {
    useCheckSettings();
    ports.window.setMenuItemChecked(Command::CheckRdp, checkAsksRdp(sessionSettings));
}

void AppSession::useCheckSettings() {
    CheckerOptions options = onlineChecker.currentOptions();
    options.startsPerSecond = checkRate(sessionSettings);
    options.askRdp = checkAsksRdp(sessionSettings);
    onlineChecker.setOptions(options);
}

// Kept in the settings and saved with them; the next sweep asks (or stops
// asking), a running one finishes as it began.
void AppSession::toggleRdpQuestion() {
    sessionSettings.checkRdp = checkRdpSetting(!checkAsksRdp(sessionSettings));
    applyCheckSettings();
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
            connectAll();
            break;
        case Command::CloseAll:
            closer.CloseAllSessions();
            break;
        case Command::Import:
            importCommand.ImportHosts();
            break;
        case Command::DeleteAll:
            deleteAll();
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
        case Command::BatchEdit:
            if (auto form = batchCommands.BatchEdit()) ports.window.openBatchEditDialog(*form);
            break;
        case Command::ImportOtherTools:
            if (auto preview = transferCommands.ImportOtherTools())
                ports.window.openImportPreviewDialog(*preview);
            break;
        case Command::Export:
            ports.window.openExportDialog();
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
        case Command::HelpFeatures:
            showHelp(TextId::HelpFeatures);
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
            // Changes are saved first, as the close box saves them; the
            // checker is not waited for. A batch connect that is waiting
            // between two hosts starts no further client once the window is
            // gone.
            if (appShell.confirmExit()) {
                leaving = true;
                connect.abandonBatches();
                ports.window.destroyWindow();
            }
            break;
        case Command::CheckRdp:
            toggleRdpQuestion();
            break;
        case Command::QuickLocate:
            locator.QuickLocate(ports.window.searchText());
            break;
        case Command::Count_:
            break;
    }
}

// With the filter empty these are the commands of old; with a filter they
// act on the rows shown, and their questions say so.
void AppSession::connectAll() {
    if (!rowFilter.active()) {
        connect.connectAllChosen();
        return;
    }
    ports.dialogs.waitProcessingEvents(10);
    if (ports.dialogs.messageBox(
            text(TextId::AskConnectFilteredPrefix) + std::to_string(rowFilter.visibleCount()) +
                text(TextId::AskConnectFilteredSuffix),
            Dialogs::Icon::Information, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return;
    connect.ConnectRows(rowFilter.visibleRows());
}

void AppSession::deleteAll() {
    if (rowFilter.active()) {
        hostCommands.DeleteVisibleHosts(rowFilter);
    } else {
        hostCommands.DeleteAllHosts();
    }
}

bool AppSession::applyImportPreview(ImportPreview preview) {
    if (transferCommands.ApplyImport(std::move(preview)) > 0) appShell.saveChanges();
    return true;
}

bool AppSession::exportHosts(const ExportChoice& choice) {
    std::vector<int> rows = rowFilter.visibleRows();
    return transferCommands.ExportHosts(choice, rows, store.isProtected());
}

void AppSession::filterChanged(std::string_view text) {
    // Sort mode locks the box; a text that still arrives must not hide
    // rows while they are being moved.
    if (hostList.sortMode()) return;
    rowFilter.setText(text);
}

void AppSession::filterEscape() {
    ports.window.clearFilterBox();
    rowFilter.setText({});
}

void AppSession::visibleRowsChanged() {
    ports.window.visibleRowsChanged();
    ports.window.showFilterCount(filterCountText());
}

std::string AppSession::filterCountText() const {
    if (!rowFilter.active()) return {};
    return text(TextId::FilterCountPrefix) + std::to_string(rowFilter.visibleCount()) +
           text(TextId::FilterCountMiddle) + std::to_string(hostList.rowCount()) +
           text(TextId::FilterCountSuffix);
}

std::string AppSession::exportCountText() const {
    std::string line = text(TextId::ExportCountPrefix) + std::to_string(rowFilter.visibleCount()) +
                       text(TextId::ExportCountSuffix);
    if (rowFilter.active()) line += text(TextId::ExportCountFiltered);
    return line;
}

std::vector<std::string> AppSession::groupsInUse() const {
    std::vector<std::string> groups;
    for (int row = 0; row < hostList.rowCount(); ++row) {
        const auto& group = hostList.cellText(row, kColumnGroup);
        if (!group.empty()) groups.push_back(group);
    }
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

int AppSession::groupColumnWidth() const {
    const auto& kept = sessionSettings.groupColumnWidth;
    int pixels = 0;
    auto [end, ec] = std::from_chars(kept.data(), kept.data() + kept.size(), pixels);
    if (kept.empty() || ec != std::errc() || end != kept.data() + kept.size() || pixels < 0 ||
        pixels > kMostColumnWidth)
        return hostListColumns()[kColumnGroup].width;
    return pixels;
}

void AppSession::setGroupColumnWidth(int pixels) {
    pixels = std::clamp(pixels, 0, kMostColumnWidth);
    // The default is kept as no setting at all, so that a file whose
    // column was never touched is saved as it always was.
    sessionSettings.groupColumnWidth =
        pixels == hostListColumns()[kColumnGroup].width ? std::string() : std::to_string(pixels);
}

AppSession::WindowSize AppSession::mainWindowSize() const {
    const FormLayout& layout = MainWindowLayout();
    const std::string& kept = sessionSettings.windowSize;
    const char* end = kept.data() + kept.size();
    WindowSize size{0, 0};
    auto [comma, widthError] = std::from_chars(kept.data(), end, size.width);
    if (kept.empty() || widthError != std::errc() || comma == end || *comma != ',')
        return {layout.width, layout.height};
    auto [last, heightError] = std::from_chars(comma + 1, end, size.height);
    if (heightError != std::errc() || last != end || size.width < kMainMinWidth ||
        size.height < kMainMinHeight || size.width > kMostWindowSize ||
        size.height > kMostWindowSize)
        return {layout.width, layout.height};
    return size;
}

void AppSession::setMainWindowSize(int width, int height) {
    width = std::clamp(width, kMainMinWidth, kMostWindowSize);
    height = std::clamp(height, kMainMinHeight, kMostWindowSize);
    const FormLayout& layout = MainWindowLayout();
    // The default is no setting at all, as for the group column.
    sessionSettings.windowSize = width == layout.width && height == layout.height
                                     ? std::string()
                                     : std::to_string(width) + "," + std::to_string(height);
}

bool AppSession::submitBatchEdit(const BatchEditForm& form, const BatchFields& typed) {
    return batchCommands.SubmitBatchEdit(form, typed);
}

std::optional<std::string> AppSession::verifyBatchCredentials(const BatchEditForm& form,
                                                              const BatchFields& typed,
                                                              std::function<void()> ended) {
    if (!credentials) return std::nullopt;
    return batchCommands.VerifyCredentials(form, typed, *credentials, std::move(ended));
}

bool AppSession::credentialCheckAvailable() const {
    return credentials && credentials->available();
}

bool AppSession::mayClose() { return appShell.mayClose(); }

void AppSession::sessionEnding() { appShell.sessionEnding(); }

void AppSession::onlineCheckTick() {
    if (!hostList.sortMode()) ports.platform.processes.trimWorkingSet();
    // Every sweep starts here, so each one runs with the settings as they
    // are now, whatever changed them since the last.
    useCheckSettings();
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
